#include "HostOutput.hh"

const std::vector<ExitStatusMeaning<DicomConvertExit>>& ExitStatusTable()
{
  static const std::vector<ExitStatusMeaning<DicomConvertExit>> table = {
      {DicomConvertExit::Success, "conversion finished"},
      {DicomConvertExit::DriverFileMissing, "Data.dat missing in DIR"},
      {DicomConvertExit::UsageError, "wrong command line"},
      {DicomConvertExit::DirectoryUnusable, "DIR can't be entered"},
      {DicomConvertExit::FatalReport, "a fatal error report stopped the conversion"},
      {DicomConvertExit::SlicesSkipped, "some listed slices were not converted (files missing)"},
      {DicomConvertExit::IndexNotWritten, "--index wrote no Data.dat (nothing converted)"},
      {DicomConvertExit::PreviewNotWritten, "--preview could not write an image"},
      {DicomConvertExit::DicomFramingError, "a DICOM file could not be framed"}};
  return table;
}
