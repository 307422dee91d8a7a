#include "HostOutput.hh"

const std::vector<ExitStatusInfo>& ExitStatusTable()
{
  static const std::vector<ExitStatusInfo> table = {
      {ExitStatus::Success, "conversion finished"},
      {ExitStatus::DriverFileMissing, "Data.dat missing in DIR"},
      {ExitStatus::UsageError, "wrong command line"},
      {ExitStatus::DirectoryUnusable, "DIR can't be entered"},
      {ExitStatus::FatalReport, "a fatal error report stopped the conversion"},
      {ExitStatus::SlicesSkipped, "some listed slices were not converted (files missing)"},
      {ExitStatus::IndexNotWritten, "--index wrote no Data.dat (nothing converted)"},
      {ExitStatus::PreviewNotWritten, "--preview could not write an image"},
      {ExitStatus::DicomFramingError, "a DICOM file could not be framed"}};
  return table;
}

int ExitCode(ExitStatus status)
{
  return static_cast<int>(status);
}
