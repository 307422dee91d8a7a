#include "HostOutput.hh"

const std::vector<ExitStatusMeaning<DicomConvertExit>>& ExitStatusTable()
{
  static const std::vector<ExitStatusMeaning<DicomConvertExit>> table = {
      {DicomConvertExit::Success, "conversion finished"},
      {DicomConvertExit::DriverFileMissing, "Data.dat missing in DIR"},
      {DicomConvertExit::UsageError, "wrong command line"},
      {DicomConvertExit::DirectoryUnusable, "DIR can't be entered"},
      {DicomConvertExit::FatalReport, "a fatal error report stopped the conversion"},
      {DicomConvertExit::SlicesSkipped,
       "some listed slices were not converted (missing, unreadable or left out of the merge)"},
      {DicomConvertExit::IndexNotWritten, "--index wrote no Data.dat (nothing converted)"},
      {DicomConvertExit::PreviewNotWritten, "--preview could not write an image"},
      {DicomConvertExit::CalibrationUnusable,
       "CT2Density.dat missing or unusable (--index: --calibration refused)"},
      {DicomConvertExit::OutputNotWritten, "a phantom file could not be written"},
      {DicomConvertExit::DensityOutsideCalibration,
       "voxels of density -1: CT numbers outside the calibration"},
      {DicomConvertExit::MaterialPastSection,
       "voxels of density at or above the last material bound of Data.dat"},
      {DicomConvertExit::StructuresUnusable,
       "--structures: no structure set, ROI or material density to use (nothing converted), "
       "or the overrides not written"},
      {DicomConvertExit::DicomFramingError, "a DICOM file could not be framed"}};
  return table;
}
