#include "phantom/DicomVoxelWriter.hh"

#include <algorithm>
#include <utility>

#include "DicomPixelTable.hh"
#include "calibration/DicomDensityCalibration.hh"
#include "calibration/DicomMaterialBounds.hh"
#include "io/DicomFilePlace.hh"
#include "io/DicomNumberFormat.hh"
#include "io/DicomOutputBuffer.hh"
#include "phantom/DicomVoxelKernels.hh"
#include "phantom/DicomVoxelSource.hh"

namespace
{
using DicomOutputFile::OutputBuffer;

// The most bytes one voxel's output may take: a number text of at most
// DicomNumberFormat::kMaxNumberChars, its blank and a line break.
constexpr std::size_t kMaxVoxelBytes = 32;
// Voxels written per reservation of the buffer, so that rows of any length fit.
constexpr std::size_t kChunkVoxels = 4096;
static_assert(DicomNumberFormat::kMaxNumberChars + 2 <= kMaxVoxelBytes,
              "a number, its blank and a line break fit a voxel's room");
static_assert(kChunkVoxels * kMaxVoxelBytes <= DicomOutputFile::kMaxReserve,
              "a chunk of voxels fits one reservation");

// Writes `count` voxels in chunks: put(cursor, begin, end) writes voxels
// begin to end - 1 at cursor, which has room for kMaxVoxelBytes each, and
// returns the end of what it wrote.
template <class Sink, class PutChunk>
void WriteInChunks(OutputBuffer<Sink>& out, std::size_t count, PutChunk put)
{
  for (std::size_t begin = 0; begin < count; begin += kChunkVoxels) {
    const std::size_t end = std::min(count, begin + kChunkVoxels);
    out.Commit(put(out.Reserve((end - begin) * kMaxVoxelBytes), begin, end));
  }
}

// The same for several outputs at once: put(cursors, begin, end) writes
// voxels begin to end - 1 at every cursor (each with room for kMaxVoxelBytes
// a voxel) and moves each to the end of what it wrote there.
template <class Sink, std::size_t N, class PutChunk>
void WriteInChunksTogether(const std::array<OutputBuffer<Sink>*, N>& outputs, std::size_t count,
                           PutChunk put)
{
  for (std::size_t begin = 0; begin < count; begin += kChunkVoxels) {
    const std::size_t end = std::min(count, begin + kChunkVoxels);
    std::array<char*, N> cursors;
    for (std::size_t k = 0; k < N; ++k) {
      cursors[k] = outputs[k]->Reserve((end - begin) * kMaxVoxelBytes);
    }
    put(cursors, begin, end);
    for (std::size_t k = 0; k < N; ++k) {
      outputs[k]->Commit(cursors[k]);
    }
  }
}

using DicomVoxelWriting::VoxelSource;
using VoxelForms = DicomVoxelWriting::Forms<VoxelSource>;

// Two bytes a voxel and a line break after every row block, a partial last
// one included.
std::uint64_t OneDigitIndexTextSize(const DicomSliceGrid& grid)
{
  const G4int c = grid.compression;
  const auto voxelsPerRow = static_cast<std::uint64_t>(std::max(grid.columns / c, 0));
  const auto wholeRowBlocks = static_cast<std::uint64_t>(grid.rows / c);
  const auto rowBlocks = static_cast<std::uint64_t>((grid.rows + c - 1) / c);
  return 2 * voxelsPerRow * wholeRowBlocks + rowBlocks;
}

std::uint64_t BinaryIndexBlockSize(const DicomSliceGrid& grid)
{
  return sizeof(std::uint32_t) *
         static_cast<std::uint64_t>(std::max<G4long>(grid.VoxelsPerTable(), 0));
}

G4bool CanWrite(const DicomSliceGrid& grid)
{
  return grid.compression >= 1 && grid.rows > 0;
}
}  // namespace

// Where one of the blocks written in one pass goes.
struct DicomVoxelWriter::BlockPlace
{
  int descriptor;
  std::uint64_t offset;
  // The block's size when another block follows it, else 0 (not checked).
  std::uint64_t size;
  // A line break after every row block (text material indices).
  G4bool lineBreakPerRow;
};

DicomVoxelWriter::DicomVoxelWriter(const DicomDensityCalibration& calibrationOf,
                                   const DicomMaterialBounds& materialsOf)
    : calibration(calibrationOf), materials(materialsOf)
{
}

void DicomVoxelWriter::ObserveTables(std::function<void(std::uint64_t)> observer)
{
  tableObserver = std::move(observer);
  formsObserved = 0;
}

void DicomVoxelWriter::TableWritten(const DicomSliceGrid& grid, std::size_t forms)
{
  if (!tableObserver) {
    return;
  }
  formsObserved += static_cast<std::uint64_t>(std::max<G4long>(grid.VoxelsPerTable(), 0)) * forms;
  tableObserver(formsObserved);
}

template <class Write>
void DicomVoxelWriter::Counting(Write write)
{
  counter.Begin();
  write();
  unusable.Add(counter.Finish(table));
}

namespace
{
// Whether a pixel of the table may be outside the field of view, where
// blocks are averaged: known from its range when recorded (a range that
// does not reach the mark holds no padding), else looked for.
G4bool MayHoldPadding(const DicomVoxelWriter::Pixels& pixels, const DicomSliceGrid& grid)
{
  constexpr G4int mark = DicomPixelTable::kOutsideFieldOfView;
  if (grid.compression <= 1) {
    return false;
  }
  if (pixels.range) {
    return pixels.range->lowest <= mark && mark <= pixels.range->highest;
  }
  const auto columns = static_cast<std::size_t>(std::max<G4int>(grid.columns, 0));
  for (G4int r = 0; r < grid.rows; ++r) {
    if (std::find(pixels.rows[r], pixels.rows[r] + columns, mark) != pixels.rows[r] + columns) {
      return true;
    }
  }
  return false;
}
}  // namespace

// Averages of whole blocks lie between the lowest and the highest pixel, so
// the range of the pixels covers every voxel value.
G4bool DicomVoxelWriter::Hold(const Pixels& pixels, const DicomSliceGrid& grid)
{
  DicomValueRange range;
  if (pixels.range) {
    range = *pixels.range;
  }
  else {
    for (G4int r = 0; r < grid.rows; ++r) {
      range.Extend(pixels.rows[r], static_cast<std::size_t>(std::max<G4int>(grid.columns, 0)));
    }
  }
  const VoxelSource source(calibration, materials);
  return table.Hold(
      range.lowest, range.highest, [&source](G4int value) { return source.Make(value); },
      materials.Count());
}

// Blocks in one pass need the first block's size beforehand: known for the
// binary blocks (4 bytes a voxel) and for text indices of one digit each.
DicomVoxelWriter::Plan DicomVoxelWriter::ChoosePlan(const PixelsList& pixels,
                                                    const DicomSliceGrid& grid)
{
  if (!CanWrite(grid)) {
    return Plan::kBlockAfterBlock;
  }
  for (const Pixels& each : pixels) {
    if (!Hold(each, grid)) {
      return Plan::kBlockAfterBlock;
    }
  }
  if (table.HoldsOutOfRange()) {
    return Plan::kBlockAfterBlock;
  }
  return table.HoldsOneDigitIndices() ? Plan::kFourFormsInOnePass : Plan::kBinaryBlocksInOnePass;
}

template <class Sink, class PutRun>
void DicomVoxelWriter::WriteBlock(Sink sink, const Pixels& pixels, const DicomSliceGrid& grid,
                                  G4bool lineBreakPerRow, PutRun putRun,
                                  DicomVoxelWriting::UnusableCounter* counter)
{
  if (!CanWrite(grid)) {
    return;
  }
  const G4bool held = Hold(pixels, grid);
  if (counter != nullptr) {
    counter->Cover(table, materials.Count(), calibration);
  }
  OutputBuffer<Sink> out(sink, outputStorage);
  const VoxelSource source(calibration, materials);
  const VoxelForms forms(table, source);
  DicomBlockAveraging::ForEachVoxelRow(
      pixels.rows, grid,
      [&](const G4int* values, std::size_t count) {
        if (counter != nullptr && held) {
          counter->CountHeld(values, count);
        }
        else if (counter != nullptr) {
          counter->CountFresh(
              values, count, [&source](G4int value) { return source.Make(value); },
              materials.Count(), calibration);
        }
        WriteInChunks(out, count, [&](char* cursor, std::size_t begin, std::size_t end) {
          return putRun(forms, held, cursor, values + begin, end - begin, begin);
        });
      },
      [&] {
        if (lineBreakPerRow) {
          out.Put('\n');
        }
      },
      MayHoldPadding(pixels, grid));
  TableWritten(grid, 1);
}

void DicomVoxelWriter::WriteIndexTexts(std::ostream& fout, const Pixels& pixels,
                                       const DicomSliceGrid& grid)
{
  WriteIndexTextBlock(fout, pixels, grid, nullptr);
}

void DicomVoxelWriter::WriteIndexTextBlock(std::ostream& fout, const Pixels& pixels,
                                           const DicomSliceGrid& grid,
                                           DicomVoxelWriting::UnusableCounter* counting)
{
  WriteBlock(
      DicomOutputFile::StreamSink{&fout}, pixels, grid, true,
      [](const VoxelForms& forms, G4bool held, char* cursor, const G4int* values, std::size_t count,
         std::size_t) {
        return held ? forms.HeldIndexTexts(cursor, values, count)
                    : forms.FreshIndexTexts(cursor, values, count);
      },
      counting);
}

void DicomVoxelWriter::WriteDensityTexts(std::ostream& fout, const Pixels& pixels,
                                         const DicomSliceGrid& grid)
{
  WriteBlock(DicomOutputFile::StreamSink{&fout}, pixels, grid, false,
             [](const VoxelForms& forms, G4bool held, char* cursor, const G4int* values,
                std::size_t count, std::size_t firstColumn) {
               return held ? forms.HeldDensityTexts(cursor, values, count, firstColumn)
                           : forms.FreshDensityTexts(cursor, values, count, firstColumn);
             });
}

void DicomVoxelWriter::WriteIndices(FILE* fout, const Pixels& pixels, const DicomSliceGrid& grid)
{
  WriteBlock(DicomOutputFile::FileSink{fout}, pixels, grid, false,
             [](const VoxelForms& forms, G4bool held, char* cursor, const G4int* values,
                std::size_t count, std::size_t) {
               return held ? forms.HeldIndices(cursor, values, count)
                           : forms.FreshIndices(cursor, values, count);
             });
}

void DicomVoxelWriter::WriteDensities(FILE* fout, const Pixels& pixels, const DicomSliceGrid& grid)
{
  WriteBlock(DicomOutputFile::FileSink{fout}, pixels, grid, false,
             [](const VoxelForms& forms, G4bool held, char* cursor, const G4int* values,
                std::size_t count, std::size_t) {
               return held ? forms.HeldDensities(cursor, values, count)
                           : forms.FreshDensities(cursor, values, count);
             });
}

template <std::size_t N, class PutRun>
G4bool DicomVoxelWriter::WriteInOnePass(const std::array<BlockPlace, N>& places,
                                        const PixelsList& pixels, const DicomSliceGrid& grid,
                                        PutRun putRun, std::array<std::uint64_t, N>& ends,
                                        DicomVoxelWriting::UnusableCounter* counting)
{
  using DicomOutputFile::PlacedSink;
  bool failed = false;
  if (placedStorage.size() < N) {
    placedStorage.resize(N);
  }
  std::array<std::optional<OutputBuffer<PlacedSink>>, N> buffers;
  std::array<OutputBuffer<PlacedSink>*, N> outputs;
  for (std::size_t k = 0; k < N; ++k) {
    // Blocks of known size were allocated with their file's head; the
    // others are allocated write by write.
    const BlockPlace& place = places[k];
    buffers[k].emplace(PlacedSink{place.descriptor, place.offset, &failed, place.size == 0},
                       placedStorage[k]);
    outputs[k] = &*buffers[k];
  }
  // Every table is held: the plan of a write in one pass needs them all.
  if (counting != nullptr) {
    counting->Cover(table, materials.Count(), calibration);
  }
  const VoxelSource source(calibration, materials);
  const VoxelForms forms(table, source);
  for (const Pixels& each : pixels) {
    DicomBlockAveraging::ForEachVoxelRow(
        each.rows, grid,
        [&](const G4int* values, std::size_t count) {
          if (counting != nullptr) {
            counting->CountHeld(values, count);
          }
          WriteInChunksTogether(
              outputs, count,
              [&](std::array<char*, N>& cursors, std::size_t begin, std::size_t end) {
                putRun(forms, cursors, values + begin, end - begin, begin);
              });
        },
        [&] {
          for (std::size_t k = 0; k < N; ++k) {
            if (places[k].lineBreakPerRow) {
              outputs[k]->Put('\n');
            }
          }
        },
        MayHoldPadding(each, grid));
    TableWritten(grid, N);
  }
  G4bool fits = true;
  for (std::size_t k = 0; k < N; ++k) {
    outputs[k]->Flush();
    ends[k] = outputs[k]->End();
    // A block of another size than announced would overlap the next one.
    fits = fits && (places[k].size == 0 || ends[k] == places[k].offset + places[k].size);
  }
  return !failed && fits;
}

G4bool DicomVoxelWriter::WriteTextInOnePass(std::ostream& fout, const PixelsList& pixels,
                                            const DicomSliceGrid& grid)
{
  DicomOutputFile::FileStreamBuf* file = nullptr;
  DicomFilePlace::Place place;
  const std::uint64_t indexSize = OneDigitIndexTextSize(grid) * pixels.size();
  if (!DicomFilePlace::OfTextStream(fout, indexSize, file, place)) {
    return false;
  }
  std::array<std::uint64_t, 2> ends{};
  G4bool written = false;
  Counting([&] {
    written = WriteInOnePass<2>(
        {{{place.descriptor, place.offset, indexSize, true},
          {place.descriptor, place.offset + indexSize, 0, false}}},
        pixels, grid,
        [](const VoxelForms& forms, std::array<char*, 2>& cursors, const G4int* values,
           std::size_t count, std::size_t firstColumn) {
          forms.HeldOneDigitIndexAndDensityTexts(cursors[0], cursors[1], values, count,
                                                 firstColumn);
        },
        ends, &counter);
  });
  DicomFilePlace::ContinueTextStream(fout, *file, written, ends[1]);
  return true;
}

G4bool DicomVoxelWriter::WriteBinaryInOnePass(FILE* fout, const PixelsList& pixels,
                                              const DicomSliceGrid& grid)
{
  DicomFilePlace::Place place;
  const std::uint64_t indexSize = BinaryIndexBlockSize(grid) * pixels.size();
  if (!DicomFilePlace::OfBinaryFile(fout, 2 * indexSize, place)) {
    return false;
  }
  std::array<std::uint64_t, 2> ends{};
  WriteInOnePass<2>(
      {{{place.descriptor, place.offset, indexSize, false},
        {place.descriptor, place.offset + indexSize, indexSize, false}}},
      pixels, grid,
      [](const VoxelForms& forms, std::array<char*, 2>& cursors, const G4int* values,
         std::size_t count,
         std::size_t) { forms.HeldIndicesAndDensities(cursors[0], cursors[1], values, count); },
      ends, nullptr);
  DicomFilePlace::ContinueBinaryFile(fout, ends[1]);
  return true;
}

template <class At>
G4bool DicomVoxelWriter::WriteFourForms(const std::array<At, 4>& at, std::uint64_t indexTextSize,
                                        std::uint64_t indexSize, const PixelsList& pixels,
                                        const DicomSliceGrid& grid,
                                        std::array<std::uint64_t, 4>& ends)
{
  using namespace DicomVoxelWriting;
  std::array<BlockPlace, 4> places{};
  places[kIndexText] = {at[kIndexText].descriptor, at[kIndexText].offset, indexTextSize, true};
  places[kDensityText] = {at[kDensityText].descriptor, at[kDensityText].offset, 0, false};
  places[kIndex] = {at[kIndex].descriptor, at[kIndex].offset, indexSize, false};
  places[kDensity] = {at[kDensity].descriptor, at[kDensity].offset, indexSize, false};
  G4bool written = false;
  Counting([&] {
    written = WriteInOnePass<4>(
        places, pixels, grid,
        [](const VoxelForms& forms, std::array<char*, 4>& cursors, const G4int* values,
           std::size_t count,
           std::size_t firstColumn) { forms.HeldFourForms(cursors, values, count, firstColumn); },
        ends, &counter);
  });
  return written;
}

G4bool DicomVoxelWriter::WriteFourFormsInOnePass(std::ostream& text, FILE* binary,
                                                 const PixelsList& pixels,
                                                 const DicomSliceGrid& grid)
{
  using namespace DicomVoxelWriting;
  DicomOutputFile::FileStreamBuf* file = nullptr;
  DicomFilePlace::Place textPlace;
  DicomFilePlace::Place binaryPlace;
  const std::uint64_t indexTextSize = OneDigitIndexTextSize(grid) * pixels.size();
  const std::uint64_t indexSize = BinaryIndexBlockSize(grid) * pixels.size();
  if (!DicomFilePlace::OfTextStream(text, indexTextSize, file, textPlace) ||
      !DicomFilePlace::OfBinaryFile(binary, 2 * indexSize, binaryPlace)) {
    return false;
  }
  std::array<DicomFilePlace::Place, 4> at{};
  at[kIndexText] = textPlace;
  at[kDensityText] = {textPlace.descriptor, textPlace.offset + indexTextSize};
  at[kIndex] = binaryPlace;
  at[kDensity] = {binaryPlace.descriptor, binaryPlace.offset + indexSize};
  std::array<std::uint64_t, 4> ends{};
  const G4bool written = WriteFourForms(at, indexTextSize, indexSize, pixels, grid, ends);
  DicomFilePlace::ContinueTextStream(text, *file, written, ends[kDensityText]);
  DicomFilePlace::ContinueBinaryFile(binary, ends[kDensity]);
  return true;
}

void DicomVoxelWriter::WriteText(std::ostream& fout, const PixelsList& pixels,
                                 const DicomSliceGrid& grid, Plan plan)
{
  if (plan == Plan::kFourFormsInOnePass && WriteTextInOnePass(fout, pixels, grid)) {
    return;
  }
  Counting([&] {
    for (const Pixels& each : pixels) {
      WriteIndexTextBlock(fout, each, grid, &counter);
    }
  });
  for (const Pixels& each : pixels) {
    WriteDensityTexts(fout, each, grid);
  }
}

void DicomVoxelWriter::WriteBinary(FILE* fout, const PixelsList& pixels, const DicomSliceGrid& grid,
                                   Plan plan)
{
  if (plan != Plan::kBlockAfterBlock && WriteBinaryInOnePass(fout, pixels, grid)) {
    return;
  }
  for (const Pixels& each : pixels) {
    WriteIndices(fout, each, grid);
  }
  for (const Pixels& each : pixels) {
    WriteDensities(fout, each, grid);
  }
}

void DicomVoxelWriter::WriteBinaryBlocks(FILE* fout, const PixelsList& pixels,
                                         const DicomSliceGrid& grid)
{
  WriteBinary(fout, pixels, grid, ChoosePlan(pixels, grid));
}

void DicomVoxelWriter::WriteBothFiles(std::ostream& text, FILE* binary, const PixelsList& pixels,
                                      const DicomSliceGrid& grid)
{
  const Plan plan = ChoosePlan(pixels, grid);
  if (plan == Plan::kFourFormsInOnePass && binary != nullptr &&
      WriteFourFormsInOnePass(text, binary, pixels, grid)) {
    return;
  }
  WriteText(text, pixels, grid, plan);
  if (binary != nullptr) {
    WriteBinary(binary, pixels, grid, plan);
  }
}

// Each block at its own file's place: a failure to find one (a stream that
// is not one of the converter's files) leaves the files where they were.
G4bool DicomVoxelWriter::WriteFourFormsApart(const BlockFiles& files, const PixelsList& pixels,
                                             const DicomSliceGrid& grid)
{
  using namespace DicomVoxelWriting;
  std::array<DicomOutputFile::FileStreamBuf*, 2> texts{};
  std::array<DicomFilePlace::Place, 4> at{};
  const std::uint64_t indexTextSize = OneDigitIndexTextSize(grid);
  const std::uint64_t indexSize = BinaryIndexBlockSize(grid);
  if (!DicomFilePlace::OfTextStream(files.indexText, indexTextSize, texts[0], at[kIndexText])) {
    return false;
  }
  if (!DicomFilePlace::OfTextStream(files.densityText, 0, texts[1], at[kDensityText]) ||
      !DicomFilePlace::OfBinaryFile(files.indices, indexSize, at[kIndex]) ||
      !DicomFilePlace::OfBinaryFile(files.densities, indexSize, at[kDensity])) {
    DicomFilePlace::ContinueTextStream(files.indexText, *texts[0], true, at[kIndexText].offset);
    return false;
  }
  std::array<std::uint64_t, 4> ends{};
  const G4bool written = WriteFourForms(at, indexTextSize, indexSize, pixels, grid, ends);
  DicomFilePlace::ContinueTextStream(files.indexText, *texts[0], written, ends[kIndexText]);
  DicomFilePlace::ContinueTextStream(files.densityText, *texts[1], written, ends[kDensityText]);
  DicomFilePlace::ContinueBinaryFile(files.indices, ends[kIndex]);
  DicomFilePlace::ContinueBinaryFile(files.densities, ends[kDensity]);
  return true;
}

G4bool DicomVoxelWriter::WriteBinaryApart(const BlockFiles& files, const PixelsList& pixels,
                                          const DicomSliceGrid& grid)
{
  std::array<DicomFilePlace::Place, 2> at{};
  const std::uint64_t indexSize = BinaryIndexBlockSize(grid);
  if (!DicomFilePlace::OfBinaryFile(files.indices, indexSize, at[0]) ||
      !DicomFilePlace::OfBinaryFile(files.densities, indexSize, at[1])) {
    return false;
  }
  std::array<std::uint64_t, 2> ends{};
  WriteInOnePass<2>(
      {{{at[0].descriptor, at[0].offset, indexSize, false},
        {at[1].descriptor, at[1].offset, indexSize, false}}},
      pixels, grid,
      [](const VoxelForms& forms, std::array<char*, 2>& cursors, const G4int* values,
         std::size_t count,
         std::size_t) { forms.HeldIndicesAndDensities(cursors[0], cursors[1], values, count); },
      ends, nullptr);
  DicomFilePlace::ContinueBinaryFile(files.indices, ends[0]);
  DicomFilePlace::ContinueBinaryFile(files.densities, ends[1]);
  return true;
}

std::uint64_t DicomVoxelWriter::OneDigitIndexTextBytes(const DicomSliceGrid& grid)
{
  return OneDigitIndexTextSize(grid);
}

std::uint64_t DicomVoxelWriter::BinaryBlockBytes(const DicomSliceGrid& grid)
{
  return BinaryIndexBlockSize(grid);
}

G4bool DicomVoxelWriter::WriteBlocksAt(const std::array<BlockAt, 4>& at, const Pixels& pixels,
                                       const DicomSliceGrid& grid,
                                       std::array<std::uint64_t, 4>& ends, G4bool& written)
{
  using namespace DicomVoxelWriting;
  const PixelsList list{pixels};
  if (ChoosePlan(list, grid) != Plan::kFourFormsInOnePass) {
    return false;
  }
  written =
      WriteFourForms(at, OneDigitIndexTextSize(grid), BinaryIndexBlockSize(grid), list, grid, ends);
  return true;
}

void DicomVoxelWriter::WriteBlocksApart(const BlockFiles& files, const Pixels& pixels,
                                        const DicomSliceGrid& grid)
{
  const PixelsList list{pixels};
  const Plan plan = ChoosePlan(list, grid);
  const G4bool binary = files.indices != nullptr && files.densities != nullptr;
  if (plan == Plan::kFourFormsInOnePass && binary && WriteFourFormsApart(files, list, grid)) {
    return;
  }
  Counting([&] { WriteIndexTextBlock(files.indexText, pixels, grid, &counter); });
  WriteDensityTexts(files.densityText, pixels, grid);
  if (!binary || (plan != Plan::kBlockAfterBlock && WriteBinaryApart(files, list, grid))) {
    return;
  }
  WriteIndices(files.indices, pixels, grid);
  WriteDensities(files.densities, pixels, grid);
}

DicomVoxelWriting::UnusableVoxels DicomVoxelWriter::TakeUnusable()
{
  const DicomVoxelWriting::UnusableVoxels taken = unusable;
  unusable = DicomVoxelWriting::UnusableVoxels{};
  return taken;
}
