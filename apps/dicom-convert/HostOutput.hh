// What dicom-convert says on its own behalf: the line prefix that sets its
// lines apart from the library's log, and the meanings of its exit statuses
// (DicomConvertExit, in ToolExitStatus.hh). Two of the statuses are those
// that the library's CheckFileFormat ends the process with; the host returns
// them when the report of its run says that it stopped there.
#ifndef HOSTOUTPUT_HH
#define HOSTOUTPUT_HH

#include <vector>

#include "ToolExitStatus.hh"

constexpr const char* kHostName = "dicom-convert";
// Every line the host writes itself starts with this text.
constexpr const char* kHostPrefix = "dicom-convert: ";

// The statuses with a short meaning each, in ascending order (for --help).
const std::vector<ExitStatusMeaning<DicomConvertExit>>& ExitStatusTable();

#endif
