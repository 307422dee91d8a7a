// The voxel blocks of the phantom files, at the speed of the file system.
//
// A phantom file holds two blocks after its head: the material index of
// every voxel, then its density (layouts in docs/file-formats.md). Every
// voxel's forms are copied from the per-value tables (DicomValueTable.hh),
// which this writer keeps from one block to the next. How the blocks of one
// write go out, its plan, is chosen once, before the first of them:
//   - all four forms of a text and a binary file in one pass over the voxels,
//     each block to its own place in its file (a file alone: its two blocks
//     in one pass);
//   - the binary file's two blocks in one pass, the text file's block after
//     block (indices of several digits: the size of the text index block is
//     not known beforehand);
//   - every block on its own, block after block (values the tables can't
//     hold, or densities at or above the last material bound, whose warnings
//     come voxel by voxel).
// A file that can't be written at a place of its own (a stream that is not
// one of the converter's files) falls back to the next plan.
#ifndef DicomVoxelWriter_h
#define DicomVoxelWriter_h 1

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "dicom/DicomValueRange.hh"
#include "globals.hh"
#include "phantom/DicomBlockAveraging.hh"
#include "phantom/DicomUnusableVoxels.hh"
#include "phantom/DicomValueTable.hh"

class DicomDensityCalibration;
class DicomMaterialBounds;

class DicomVoxelWriter
{
 public:
  // One pixel table of the grid's rows x columns: its rows, and the range of
  // its values when its filler recorded it (else the rows are looked through).
  struct Pixels
  {
    const G4int* const* rows;
    std::optional<DicomValueRange> range;
  };
  using PixelsList = std::vector<Pixels>;

  enum class Plan
  {
    kFourFormsInOnePass,
    kBinaryBlocksInOnePass,
    kBlockAfterBlock
  };

  // The densities and material indices come from these, which the writer's
  // owner keeps (and tells of changes with ForgetValues).
  DicomVoxelWriter(const DicomDensityCalibration& calibration,
                   const DicomMaterialBounds& materials);

  // The calibration or the material bounds changed: the per-value tables
  // hold forms made with the old ones.
  void ForgetValues() { table.Clear(); }

  // Makes the per-value tables hold every value of the pixels (their
  // averages lie between the lowest and the highest) and chooses the plan.
  Plan ChoosePlan(const PixelsList& pixels, const DicomSliceGrid& grid);

  // One block of one pixel table.
  void WriteIndexTexts(std::ostream& fout, const Pixels& pixels, const DicomSliceGrid& grid);
  void WriteDensityTexts(std::ostream& fout, const Pixels& pixels, const DicomSliceGrid& grid);
  void WriteIndices(FILE* fout, const Pixels& pixels, const DicomSliceGrid& grid);
  void WriteDensities(FILE* fout, const Pixels& pixels, const DicomSliceGrid& grid);

  // A file's two blocks of every table, at the file's position: the index
  // blocks of all tables, then their density blocks.
  void WriteBinaryBlocks(FILE* fout, const PixelsList& pixels, const DicomSliceGrid& grid);
  // Both files' blocks. The binary file may be missing (it could not be
  // created): the text file's blocks are written all the same.
  void WriteBothFiles(std::ostream& text, FILE* binary, const PixelsList& pixels,
                      const DicomSliceGrid& grid);

  // The four blocks of one table, each at the position of a file of its
  // own (a stacked phantom's blocks, written slice by slice). The binary
  // files may be missing (null, both): the text blocks are written alone.
  struct BlockFiles
  {
    std::ostream& indexText;
    std::ostream& densityText;
    FILE* indices;
    FILE* densities;
  };
  void WriteBlocksApart(const BlockFiles& files, const Pixels& pixels, const DicomSliceGrid& grid);

  // The four blocks of one table (in the order of BlockFiles) each at a
  // place given, a descriptor and an offset, in one pass over the voxels:
  // false, with nothing written, when the table can't be written so (its
  // indices take more than one digit, its values are past the tables or its
  // densities past the bounds). `ends`: where each block ended; `written`:
  // false when a write failed.
  struct BlockAt
  {
    int descriptor;
    std::uint64_t offset;
  };
  G4bool WriteBlocksAt(const std::array<BlockAt, 4>& at, const Pixels& pixels,
                       const DicomSliceGrid& grid, std::array<std::uint64_t, 4>& ends,
                       G4bool& written);
  // The bytes of one table's text index block when each index takes one
  // digit, and of one of its binary blocks.
  static std::uint64_t OneDigitIndexTextBytes(const DicomSliceGrid& grid);
  static std::uint64_t BinaryBlockBytes(const DicomSliceGrid& grid);

  // Called after each pixel table's voxels were written in every form of a
  // pass (a voxel counts once per form it was put out in: index text,
  // density text, index, density), with the forms written since the
  // observer was set; an empty one stops the calls.
  void ObserveTables(std::function<void(std::uint64_t)> observer);

  // The voxels of the text files written since the last call (each voxel
  // once, from its material index block) whose density is -1 or whose
  // material index is past the material section; forgets them.
  DicomVoxelWriting::UnusableVoxels TakeUnusable();

 private:
  struct BlockPlace;

  G4bool Hold(const Pixels& pixels, const DicomSliceGrid& grid);
  void WriteText(std::ostream& fout, const PixelsList& pixels, const DicomSliceGrid& grid,
                 Plan plan);
  void WriteBinary(FILE* fout, const PixelsList& pixels, const DicomSliceGrid& grid, Plan plan);
  // The blocks in one pass; false, with nothing written, where the files
  // have no place of their own.
  G4bool WriteTextInOnePass(std::ostream& fout, const PixelsList& pixels,
                            const DicomSliceGrid& grid);
  G4bool WriteBinaryInOnePass(FILE* fout, const PixelsList& pixels, const DicomSliceGrid& grid);
  G4bool WriteFourFormsInOnePass(std::ostream& text, FILE* binary, const PixelsList& pixels,
                                 const DicomSliceGrid& grid);
  // The four forms of every voxel, each block starting where at says (a
  // descriptor and an offset), its unusable voxels counted: the text index
  // block of indexTextSize bytes, the density text of a size not known
  // beforehand, and the two binary blocks of indexSize bytes each.
  template <class At>
  G4bool WriteFourForms(const std::array<At, 4>& at, std::uint64_t indexTextSize,
                        std::uint64_t indexSize, const PixelsList& pixels,
                        const DicomSliceGrid& grid, std::array<std::uint64_t, 4>& ends);
  G4bool WriteFourFormsApart(const BlockFiles& files, const PixelsList& pixels,
                             const DicomSliceGrid& grid);
  G4bool WriteBinaryApart(const BlockFiles& files, const PixelsList& pixels,
                          const DicomSliceGrid& grid);
  void WriteIndexTextBlock(std::ostream& fout, const Pixels& pixels, const DicomSliceGrid& grid,
                           DicomVoxelWriting::UnusableCounter* counter);
  // Runs write() with the counter started, and keeps what it counted.
  template <class Write>
  void Counting(Write write);

  // One voxel block: putRun(forms, held, cursor, values, count,
  // firstColumn) puts out a run of a row's voxel values, from the value
  // tables when held is set, else forming each afresh; a line break ends
  // every row block when lineBreakPerRow is set. The counter, when given,
  // counts the block's unusable voxels.
  template <class Sink, class PutRun>
  void WriteBlock(Sink sink, const Pixels& pixels, const DicomSliceGrid& grid,
                  G4bool lineBreakPerRow, PutRun putRun,
                  DicomVoxelWriting::UnusableCounter* counter = nullptr);
  // Blocks written in one pass over the voxels of `pixels`: each goes to its
  // own place (a file and an offset; a size when another block follows it
  // there) and putRun(forms, cursors, values, count, firstColumn) puts out a
  // run of voxels at every cursor. False when a write failed; ends: where
  // each block ended. The counter, when given, counts the unusable voxels.
  template <std::size_t N, class PutRun>
  G4bool WriteInOnePass(const std::array<BlockPlace, N>& places, const PixelsList& pixels,
                        const DicomSliceGrid& grid, PutRun putRun,
                        std::array<std::uint64_t, N>& ends,
                        DicomVoxelWriting::UnusableCounter* counter);

  // A table's voxels were written in `forms` forms.
  void TableWritten(const DicomSliceGrid& grid, std::size_t forms);

  const DicomDensityCalibration& calibration;
  const DicomMaterialBounds& materials;
  std::function<void(std::uint64_t)> tableObserver;
  std::uint64_t formsObserved = 0;
  DicomVoxelWriting::ValueTable table;
  DicomVoxelWriting::UnusableCounter counter;
  DicomVoxelWriting::UnusableVoxels unusable;
  // The output buffers, kept from one block to the next (the others for
  // blocks written in one pass).
  std::vector<char> outputStorage;
  std::vector<std::vector<char>> placedStorage;
};

#endif
