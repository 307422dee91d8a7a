// What dicom-intersect says on its own behalf: the prefix of its lines and
// the meanings of its exit statuses (DicomIntersectExit, in ToolExitStatus.hh).
#ifndef INTERSECTHOST_HH
#define INTERSECTHOST_HH

#include <vector>

#include "ToolExitStatus.hh"

constexpr const char* kHostName = "dicom-intersect";
// Every line the host writes itself starts with this text.
constexpr const char* kHostPrefix = "dicom-intersect: ";

// The statuses with a short meaning each, in ascending order (for --help).
const std::vector<ExitStatusMeaning<DicomIntersectExit>>& ExitStatusTable();

#endif
