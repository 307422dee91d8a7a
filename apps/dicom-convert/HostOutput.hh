// What dicom-convert says on its own behalf: the line prefix that sets its
// lines apart from the library's log, and the exit statuses it ends with.
#ifndef HOSTOUTPUT_HH
#define HOSTOUTPUT_HH

#include <vector>

constexpr const char* kHostName = "dicom-convert";
// Every line the host writes itself starts with this text.
constexpr const char* kHostPrefix = "dicom-convert: ";

// Exit statuses, named in the manner of dcm2niix. Two of them are set by the
// library itself, which ends the process on its own in those cases.
enum class ExitStatus : int
{
  Success = 0,
  DriverFileMissing = 1,   // "Data.dat" missing: DicomHandler ends the process
  UsageError = 2,          // unknown option, too many arguments
  DirectoryUnusable = 3,   // DIR does not exist or can't be entered
  FatalReport = 4,         // a fatal G4Exception stopped the conversion
  SlicesSkipped = 5,       // listed slices whose files are missing
  IndexNotWritten = 6,     // --index: Data.dat not written (it exists, or no usable slice)
  PreviewNotWritten = 7,   // --preview: an image could not be made or written
  DicomFramingError = 246  // DicomHandler's exit(-10) on a broken DICOM file
};

struct ExitStatusInfo
{
  ExitStatus status;
  const char* meaning;
};

// The statuses with a short meaning each, in ascending order (for --help).
const std::vector<ExitStatusInfo>& ExitStatusTable();

int ExitCode(ExitStatus status);

#endif
