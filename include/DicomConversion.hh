// The types a conversion run is given and gives back: its options, the
// progress its callback is told, and its report (the slices, the files
// written and not written, the reports made, the calibration and the
// voxels a Geant4 host can't use). DicomHandler::Convert takes the first
// and returns the last; hosts and tools read them without the converter.
#ifndef DicomConversion_h
#define DicomConversion_h 1

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "globals.hh"

// How far a conversion run has got, as its progress callback is told.
struct DicomConversionProgress
{
  enum class Stage
  {
    Slices,      // slices read (and, per slice, their phantom files written)
    MergedWrite  // merged: ALL.tvox and ALL.tvoxb being written from the kept slices
  };
  Stage stage = Stage::Slices;
  // Slices: the slices the run has come to (converted or skipped) out of
  // those listed (the frames of a multi-frame file count once the file is
  // read). MergedWrite: the layers' worth of voxels written out of the
  // merged phantom's layers (the kept slices, or the resampled layers); the
  // last call, once both files are written, has them all.
  G4int slicesDone = 0;
  G4int slicesTotal = 0;
  // Bytes the run has handed to its output files so far.
  std::uint64_t bytesWritten = 0;
};

// What a conversion run is to do.
struct DicomConversionOptions
{
  // Where "Data.dat", "CT2Density.dat" and the slices are read and the
  // phantom files written; empty: the current directory. Reports and log
  // lines name files by their names in the folder.
  std::string folder;
  // Merged output (ALL.tvox, ALL.tvoxb) or a pair of files per slice; unset:
  // merged when DICOM_MERGE_ZSLICES is "1".
  std::optional<bool> merge;
  // Pixels per voxel side in place of the compression factor of "Data.dat":
  // 1 to kLargestCompression, and above 1 smaller than the Rows and Columns
  // of every slice.
  std::optional<G4int> compression;
  // The largest compression factor: "Data.dat" keeps it as a 16-bit number.
  static constexpr G4int kLargestCompression = 32767;
  // Converts slices whose Modality is not CT (MR, PT...) with the CT
  // calibration all the same; by default they are refused.
  G4bool anyModality = false;
  // CT numbers below the first point of "CT2Density.dat" or at or above its
  // last take that point's density (counted in clampedToCalibration) where
  // they would have density -1.
  G4bool clampCalibration = false;
  // Merged only: the stack resampled along Z to layers this many mm apart
  // (kSmallestZSpacing to kLargestZSpacing), from the first slice listed towards the last, each
  // layer's CT numbers interpolated linearly between the two slices around
  // it before the calibration; the listing must run one way in Z. Unset:
  // the layers are the slices, which must then be evenly spaced.
  std::optional<G4double> zSpacing;
  // The spacings a layer may have: the sizes a slice thickness may have.
  static constexpr G4double kSmallestZSpacing = 0.001;
  static constexpr G4double kLargestZSpacing = 1000.;
  // Where the progress lines go (" ReadFile NAME", "### Writing of ...",
  // the material lines); null: G4cout. Reports still go to the exception
  // handler, the lines that end a run to G4cerr.
  std::ostream* log = nullptr;
  // Called after every slice the run comes to and while the merged files
  // are written (after each kept slice's voxels and once both are
  // written); none: the run keeps no count for it.
  std::function<void(const DicomConversionProgress&)> progress;
};

enum class DicomSliceOutcome
{
  Converted,       // its phantom data were written (its own files, or the merged ones)
  FileMissing,     // NAME.dcm can't be opened
  Unreadable,      // the file was opened but its pixels could not be read
  LeftOutOfMerge,  // its image size differs from the merged phantom's
  NotWritten       // read, but its phantom files (or the merged ones) were not written
};

struct DicomSliceResult
{
  G4String name;  // as "Data.dat" lists it; frame K of a multi-frame file NAME: NAME_fK
  DicomSliceOutcome outcome;
  G4String reason;  // why the slice was skipped; empty when converted
};

// Why a run stopped before its end.
enum class DicomConversionFailure
{
  None,
  DriverFileMissing,   // "Data.dat" can't be opened: nothing is read or written
  DriverFileUnusable,  // its numbers or slice names are broken, or its compression is unusable
  BadOption,           // the compression option is out of range (nothing is read) or does
                       // not fit a slice's image (the run stopped at that slice), or the
                       // Z spacing is out of range or given without merging
  DicomFraming,        // a slice's elements can't be framed: the run stopped at that slice
  MergeRefused,        // a slice does not fit the merged phantom (other X-Y extents, not
                       // axial), the slices are not evenly spaced, or a resampled listing
                       // does not run one way in Z: nothing is written
  OutOfMemory          // an allocation failed (reported as "Out of memory", naming what was
                       // being done): the run stopped there, the file in progress not written
};

// The reports of one code and severity that a run made (G4Exception):
// its warnings, and the fatal reports that the exception handler let the
// run go on after.
struct DicomReportCount
{
  G4String code;
  G4ExceptionSeverity severity;
  G4int count;
};

// How the calibration of "CT2Density.dat" stood for the run.
enum class DicomCalibrationState
{
  Usable,   // read: at least two points, CT numbers never decreasing
  Missing,  // the file can't be opened
  Unusable  // unreadable, fewer than two points, or points out of order
};

// Voxels that a Geant4 host can't use, and the values that gave them: the
// (block-averaged) CT numbers and the densities of those voxels.
struct DicomUnusableVoxels
{
  G4long voxels = 0;
  G4int lowestCTNumber = 0;
  G4int highestCTNumber = 0;
  G4double lowestDensity = 0.;
  G4double highestDensity = 0.;
};

// An output file that was not written, and the system's reason.
struct DicomOutputFailure
{
  std::string file;  // its path in the folder
  G4String reason;
};

struct DicomConversionReport
{
  // The slice count of "Data.dat" (0 when it was not read), plus the frames
  // beyond the first of each multi-frame file read (each frame is a slice).
  G4int slicesListed = 0;
  // The slices the run came to, in the order of "Data.dat".
  std::vector<DicomSliceResult> slices;
  G4int slicesConverted = 0;
  // Voxels written to the text phantom files.
  G4long voxelsWritten = 0;
  // Every phantom file written (its path in the folder), in the order created.
  std::vector<std::string> filesWritten;
  // Every sidecar written ("NAME.json" beside a phantom pair, "ALL.json"
  // merged; its path in the folder), in the order written. Kept apart from
  // filesWritten, which hosts count as two phantom files per slice.
  std::vector<std::string> sidecarsWritten;
  G4bool merged = false;
  // In the order first reported.
  std::vector<DicomReportCount> reportsByKind;
  DicomConversionFailure failure = DicomConversionFailure::None;
  G4String failureText;  // empty without a failure
  // The calibration the densities came from; the text says what was wrong
  // with it (naming the line), empty when usable.
  DicomCalibrationState calibration = DicomCalibrationState::Usable;
  G4String calibrationText;
  // Voxels written with density -1 (their CT number lies outside the
  // calibration), and voxels whose material index is past the material
  // section (their density is at or above its largest bound).
  DicomUnusableVoxels outsideCalibration;
  DicomUnusableVoxels pastMaterials;
  // Voxels outside the field of view (the slices' Pixel Padding Value and
  // Range Limit mark them), written as the first material at the
  // calibration's lowest density: usable, but not the patient. Their CT
  // numbers are DicomPixelTable::kOutsideFieldOfView.
  DicomUnusableVoxels outsideFieldOfView;
  // Voxels whose CT number lies beyond the calibration's ends and took the
  // density of the nearest end (clampCalibration).
  DicomUnusableVoxels clampedToCalibration;
  // The largest bound of the material section, which the densities of
  // pastMaterials reach; unset when the section lists no material.
  std::optional<G4float> largestMaterialBound;
  // Output files that could not be written (created, written or closed);
  // the final name keeps what it held before.
  std::vector<DicomOutputFailure> outputsNotWritten;
};

#endif
