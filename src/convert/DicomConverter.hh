// What a DicomHandler holds, behind its public header: the calibration and
// the material bounds with the voxel writer that forms the phantom blocks
// from them, the slice being read, the merge stack, the phantom-file writer,
// the numbers of "Data.dat" and the counts of what was written. The
// conversion run (DicomConversionRun) and the step API both work on it, and
// both write through WriteSliceFiles and WriteMergedFiles.
#ifndef DicomConverter_h
#define DicomConverter_h 1

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DicomConversion.hh"
#include "DicomPhantomZSliceHeader.hh"
#include "calibration/DicomDensityCalibration.hh"
#include "calibration/DicomMaterialBounds.hh"
#include "convert/DicomMergeStack.hh"
#include "convert/DicomPhantomFileWriter.hh"
#include "convert/DicomSliceSource.hh"
#include "convert/DicomStackedBlocks.hh"
#include "convert/DicomZResampler.hh"
#include "globals.hh"
#include "phantom/DicomUnusableVoxels.hh"
#include "phantom/DicomVoxelWriter.hh"

class DicomConverter
{
 public:
  // Which files of a pair a write is to produce.
  enum class Pair
  {
    TextOnly,
    BinaryOnly,
    Both
  };

  // Reads and writes in `folder` (empty: the current directory); the
  // calibration is loaded from there.
  explicit DicomConverter(std::string folder);
  // A converter for the next run in the same folder: the calibration loaded
  // anew, no material section, no slice and no kept table, as a new one has;
  // only the counts of what `before` wrote carry over.
  static std::unique_ptr<DicomConverter> ForNextRun(DicomConverter& before);

  // "CT2Density.dat" loaded (again); a material section read from the stream.
  void LoadCalibration();
  void ReadMaterialSection(std::istream& section);
  // The value tables hold forms made with the calibration and the bounds.
  void ForgetVoxelValues() { voxelWriter.ForgetValues(); }
  // Clamps the calibration's ends or not; the value tables are made anew
  // when that changes.
  void ClampCalibration(G4bool clamp)
  {
    if (calibration.Clamped() != clamp) {
      calibration.SetClamped(clamp);
      ForgetVoxelValues();
    }
  }

  // The pair of the slice just read ("NAME.tvox", "NAME.tvoxb"), or one
  // file of it, and the merged pair from the stack's tables in the merged
  // header's grid. Nothing is written, and nothing listed, when there is no
  // usable compression factor or (per slice) no pixel table: that is
  // reported under the step-API writer's name. The counts take in what was
  // written.
  DicomFilesWritten WriteSliceFiles(const G4String& sliceName, Pair pair);
  DicomFilesWritten WriteMergedFiles(const DicomPhantomZSliceHeader& merged, Pair pair);
  // A run's merged pair: the slice just read, kept by the stack, has its
  // blocks written (its table is then no longer needed); once the last
  // slice is read, the pair is made of the merged header's heads and the
  // blocks of the slices in the stack's order.
  void WriteStackedBlocks();
  // A table of the slice's size at `z` (a resampled layer) in its place.
  void WriteStackedTable(const DicomPixelTable& table, G4double z);
  DicomFilesWritten WriteStackedFiles(const DicomPhantomZSliceHeader& merged,
                                      const std::vector<std::size_t>& order);
  // "NAME.json" beside a phantom of `header`, from its slices; `layers` says
  // how a merged phantom's layers were made (DicomSidecar::Phantom).
  struct Layers
  {
    std::optional<G4double> sliceSpacing;
    std::optional<G4double> resampledSpacing;
    std::optional<G4double> firstLayerZ;
  };
  DicomFilesWritten WriteSidecar(const G4String& phantomName,
                                 const DicomPhantomZSliceHeader& header,
                                 std::vector<DicomSidecar::Slice> slices,
                                 const Layers& layers = {});

  // The header of the slice just read: pixel counts, the extents its voxels
  // cover once compressed, one slice thick around its Z.
  DicomPhantomZSliceHeader SliceHeader() const;
  DicomSliceGrid SliceGrid() const { return source.Image().Grid(compression); }
  // The pixels a step-API block writer was given: one of the converter's
  // own tables (the slice's or a kept one), whose range is known, or any
  // other. Nothing, reported under `origin`, for null pixels and for one of
  // the converter's tables whose size is not the slice's.
  std::optional<DicomVoxelWriter::Pixels> PixelsAmong(const char* origin,
                                                      const G4int* const* pixels) const;

  // The folder, the numbers of "Data.dat" and the run's choices.
  std::string folder;
  short compression = 0;
  G4int sliceCount = 0;
  G4bool mergeZSlices = false;
  // The collaborators, in the order they are made: the voxel writer keeps
  // the calibration and the bounds, the stack's tables live in the slice
  // source's pixel memory.
  DicomDensityCalibration calibration;
  DicomMaterialBounds materials;
  DicomVoxelWriter voxelWriter;
  DicomSliceSource source;
  DicomMergeStack stack;
  // Set when a merged run resamples its stack along Z.
  std::optional<DicomZResampler> resampler;
  DicomStackedBlocks stacked;
  DicomPhantomFileWriter files;
  // How "CT2Density.dat" loaded, for the reports of the runs.
  DicomCalibrationState calibrationState = DicomCalibrationState::Usable;
  G4String calibrationText;
  // What was written: slices converted, text voxels and their unusable
  // part, the phantom files written and those that failed.
  G4int slicesConverted = 0;
  G4long voxelsWritten = 0;
  DicomVoxelWriting::UnusableVoxels unusableWritten;
  std::vector<std::string> writtenPaths;
  std::vector<DicomOutputFailure> unwrittenOutputs;

 private:
  // Writers called outside a run must still find what a run guarantees: a
  // usable compression factor, and (per slice) a pixel table of the size
  // the slice's attributes give or (merged) kept tables that the merged
  // header's counts describe.
  G4bool CanWrite(const char* origin) const;
  G4bool CanWriteSlice(const char* origin) const;
  G4bool FitsTheSlice(const char* origin, const DicomPixelTable& table) const;
  G4bool CanWriteMerged(const char* origin, const DicomPhantomZSliceHeader& merged) const;
  DicomFilesWritten Count(DicomFilesWritten written);
  // The merged pair "ALL" in the merged header's grid, from these heads.
  DicomPhantomFileWriter::Files MergedFiles(const DicomPhantomZSliceHeader& merged,
                                            const DicomPhantomHead* textHead,
                                            const DicomPhantomHead* binaryHead) const;
};

#endif
