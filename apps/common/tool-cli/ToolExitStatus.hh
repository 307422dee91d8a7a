// The exit statuses of every tool, by name (in the manner of dcm2niix). Each
// tool keeps its own numbers, which its --help and the README list; all share
// 0 for success and 2 for a command line they can't use.
#ifndef TOOLEXITSTATUS_HH
#define TOOLEXITSTATUS_HH

#include <string>
#include <type_traits>
#include <vector>

constexpr int kSuccessStatus = 0;
// Exit status of every tool for a command line it can't use.
constexpr int kUsageErrorStatus = 2;

enum class DicomConvertExit : int
{
  Success = kSuccessStatus,
  DriverFileMissing = 1,           // "Data.dat" missing (CheckFileFormat's status for it)
  UsageError = kUsageErrorStatus,  // unknown option, too many arguments
  DirectoryUnusable = 3,           // DIR does not exist or can't be entered
  FatalReport = 4,                 // a fatal G4Exception stopped the conversion
  SlicesSkipped = 5,               // listed slices not converted (missing, unreadable, left out)
  IndexNotWritten = 6,             // --index: Data.dat not written (it exists, or no usable slice)
  PreviewNotWritten = 7,           // --preview: an image could not be made or written
  CalibrationUnusable = 8,         // "CT2Density.dat" missing or unusable
  OutputNotWritten = 9,            // a phantom file could not be written
  DensityOutsideCalibration = 10,  // voxels of density -1 (CT numbers outside the calibration)
  MaterialPastSection = 11,        // voxels whose density is at or above the last material bound
  StructuresUnusable = 12,  // --structures: no structure set, ROI or material density to use,
                            // or a phantom file the overrides could not rewrite
  DicomFramingError = 246   // a broken DICOM file (CheckFileFormat's exit(-10))
};

enum class DicomIndexExit : int
{
  Success = kSuccessStatus,
  UsageError = kUsageErrorStatus,
  NoSuchFolder = 3,
  DataFileExists = 4,  // "Data.dat" is there and --force was not given
  BadMaterialFile = 5,
  NoReadableSlice = 6,
  WriteFailed = 7,
  SeveralSeries = 8,    // no series chosen (several, or none CT): listed, nothing written
  NoSuchSeries = 9,     // --series names none of the folder's series
  BadCalibration = 10,  // --calibration: no such shipped curve, or a file the converter can't use
  NoSuchStructureSet = 11  // --structures names no structure set of the series that can be used
};

enum class DicomIntersectExit : int
{
  Success = kSuccessStatus,
  UsageError = kUsageErrorStatus,  // unknown option, no PHANTOM.tvox, an option's value missing
  PhantomUnusable = 3,       // the phantom file can't be read or doesn't describe a usable phantom
  PlacementFailed = 4,       // a --place solid could not be made or placed
  MacroUnreadable = 5,       // the -m file can't be read
  CommandFailed = 6,         // a command was unknown, refused, or made a fatal report
  SubPhantomNotWritten = 7,  // a command could not create or write phantom.tvoxp
  StructureUnusable = 8      // --structure: no such ROI, or a structure set that can't be used
};

enum class DicomSampleExit : int
{
  Success = kSuccessStatus,
  WriteFailed = 1,
  UsageError = kUsageErrorStatus
};

enum class PhantomInfoExit : int
{
  Success = kSuccessStatus,
  UsageError = kUsageErrorStatus,
  UnreadablePhantom = 3,  // unreadable or malformed phantom file
  StructuresUnusable = 4  // --structures: a structure set that can't be read or used
};

enum class PhantomGeantinoExit : int
{
  Success = kSuccessStatus,
  UsageError = kUsageErrorStatus,  // unknown option, no PHANTOM, no --rays or --random
  PhantomUnusable = 3,  // the phantom can't be read, or holds voxels a geometry can't use
  GeometryFailed = 4,   // a material not found, no patient frame for --frame patient
  RaysUnreadable = 5    // the --rays file can't be read or holds a malformed line
};

enum class PhantomPreviewExit : int
{
  Success = kSuccessStatus,
  UsageError = kUsageErrorStatus,
  UnreadablePhantom = 3,  // unreadable or malformed phantom file
  NoSuchSlice = 4,
  ImageNotWritten = 5,
  StructuresUnusable = 6  // --structures: a structure set that can't be read or used
};

enum class PhantomExportExit : int
{
  Success = kSuccessStatus,
  UsageError = kUsageErrorStatus,
  UnreadablePhantom = 3,    // unreadable or malformed phantom
  CalibrationUnusable = 4,  // --quantity ct: no usable calibration table
  StructureUnusable = 5,    // --quantity structure:NAME: no such ROI, or a set that can't be used
  VolumeNotWritten = 6      // the volume (or the material names beside it) could not be written
};

enum class PhantomDoseExit : int
{
  Success = kSuccessStatus,
  UsageError = kUsageErrorStatus,  // unknown option, a malformed value, no PHANTOM, -o or --events
  PhantomUnusable = 3,  // the phantom can't be read, or holds voxels a geometry can't use
  GeometryFailed = 4,   // a material not found, no patient frame for --frame patient
  DoseNotWritten = 5    // the RT Dose or the volume file could not be written
};

enum class PhantomDoseSumExit : int
{
  Success = kSuccessStatus,
  UsageError = kUsageErrorStatus,
  UnreadableDose = 3,  // a batch is no RT Dose that can be read
  GridsDiffer = 4,     // the batches are not on one grid and frame of reference
  DoseNotWritten = 5   // the sum could not be written
};

// The number a tool ends with for one of its statuses.
template <typename Exit>
constexpr int ExitCode(Exit status)
{
  static_assert(std::is_enum_v<Exit>, "an exit status of this header");
  return static_cast<int>(status);
}

// A status with the short meaning that a tool's --help gives it.
template <typename Exit>
struct ExitStatusMeaning
{
  Exit status;
  const char* meaning;
};

// The lines "  <number>  <meaning>" of a --help text, in the table's order.
template <typename Exit>
std::vector<std::string> ExitStatusLines(const std::vector<ExitStatusMeaning<Exit>>& table)
{
  std::vector<std::string> lines;
  for (const ExitStatusMeaning<Exit>& entry : table) {
    lines.push_back("  " + std::to_string(ExitCode(entry.status)) + "  " + entry.meaning);
  }
  return lines;
}

#endif
