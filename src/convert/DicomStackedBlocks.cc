/*
 * Stores each slice as four blocks (index text, density text, binary indices, binary densities)
 * whose final layout puts the indices of the whole stack before its densities. Begin lays out one
 * text and one binary file for a listed number of slices, and Add writes straight into them while
 * slices arrive in ascending z. From the first slice that doesn't fit this, Add appends to four
 * separate files instead. Either way parts records the descriptor and byte range of each block, so
 * CopyTextTo and CopyBinaryTo can join blocks from both kinds of file in a given order. InPlace
 * tells whether the laid-out files already have that order, and Clear drops it all.
 */
#include "convert/DicomStackedBlocks.hh"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

#include "io/DicomFilePlace.hh"
#include "io/DicomFolder.hh"

namespace
{
// These values index the arrays of kBlocks entries, so their order must match the brace lists in
// Positions and AddInPlace.
enum Block : std::size_t
{
  kIndexText,
  kDensityText,
  kIndices,
  kDensities
};

// An empty string means "no fault" to the callers, so a failure without a reason of its own gets
// the text of EIO.
std::string ReasonOr(const std::string& reason)
{
  return reason.empty() ? std::string(std::strerror(EIO)) : reason;
}

std::string TextFileFault(DicomOutputFile::TextFile& file, G4bool lost)
{
  if (!file.IsOpen()) {
    return ReasonOr(file.Reason());
  }
  // Buffered output may fail only when it is written out, so the stream is flushed before its
  // state is judged.
  file.Stream().flush();
  if (!file.Stream() || lost || !file.Reason().empty()) {
    return ReasonOr(file.Reason());
  }
  return {};
}

// The length is found by writing the head to memory, so it is exact for this head's values.
std::uint64_t TextBytesOf(const DicomPhantomHead& head)
{
  std::ostringstream text;
  head.WriteText(text);
  return text.str().size();
}

std::uint64_t BinaryBytesOf(const DicomPhantomHead& head)
{
  return head.Binary().size();
}

// Gives -1 when the stream's buffer is not a FileStreamBuf.
int TextDescriptorOf(DicomOutputFile::TextFile& file)
{
  const auto* buffer = dynamic_cast<const DicomOutputFile::FileStreamBuf*>(file.Stream().rdbuf());
  return buffer == nullptr ? -1 : buffer->Descriptor();
}

std::string BinaryFileFault(DicomOutputFile::BinaryFile& file, G4bool lost)
{
  FILE* const binary = file.Get();
  // The null test must stay first: it keeps fflush and ferror off a file that did not open.
  if (binary == nullptr || std::fflush(binary) != 0 || std::ferror(binary) != 0 || lost ||
      !file.Reason().empty()) {
    return ReasonOr(file.Reason());
  }
  return {};
}
}  // namespace

DicomStackedBlocks::DicomStackedBlocks(std::string blockFolder, std::string phantomName,
                                       DicomVoxelWriter& writer)
    : folder(std::move(blockFolder)), name(std::move(phantomName)), voxels(writer)
{
}

DicomStackedBlocks::~DicomStackedBlocks() = default;

void DicomStackedBlocks::Create()
{
  const std::string text = DicomPathIn(folder, name + ".tvox");
  const std::string binary = DicomPathIn(folder, name + ".tvoxb");
  indexText = std::make_unique<DicomOutputFile::TextFile>(text);
  densityText = std::make_unique<DicomOutputFile::TextFile>(text);
  indices = std::make_unique<DicomOutputFile::BinaryFile>(binary);
  densities = std::make_unique<DicomOutputFile::BinaryFile>(binary);
}

// Where each file's output has got to; -1 for a file that failed.
std::array<std::int64_t, DicomStackedBlocks::kBlocks> DicomStackedBlocks::Positions()
{
  const auto told = [](std::ostream& text) { return static_cast<std::int64_t>(text.tellp()); };
  const auto at = [](FILE* binary) {
    return binary == nullptr ? std::int64_t{-1} : static_cast<std::int64_t>(std::ftell(binary));
  };
  return {told(indexText->Stream()), told(densityText->Stream()), at(indices->Get()),
          at(densities->Get())};
}

// Leaves parts alone, while AddInPlace takes the slice number from parts.size() and parts may name
// descriptors of the files replaced here. Clear must therefore come before a second Begin.
void DicomStackedBlocks::Begin(const DicomPhantomHead& textHead, const DicomPhantomHead& binaryHead,
                               std::size_t listed, const DicomSliceGrid& grid)
{
  placed = Placed{};
  placed.text = std::make_unique<DicomOutputFile::TextFile>(DicomPathIn(folder, name + ".tvox"));
  placed.binary =
      std::make_unique<DicomOutputFile::BinaryFile>(DicomPathIn(folder, name + ".tvoxb"));
  placed.textHead = TextBytesOf(textHead);
  placed.binaryHead = BinaryBytesOf(binaryHead);
  if (!placed.text->IsOpen() || placed.binary->Get() == nullptr) {
    placed = Placed{};
    return;
  }
  placed.listed = listed;
  placed.indexTextBytes = DicomVoxelWriter::OneDigitIndexTextBytes(grid);
  placed.blockBytes = DicomVoxelWriter::BinaryBlockBytes(grid);
  // Index text has a fixed size per slice, so the density text can start before any slice is
  // known. With a head of 200 bytes and 3 slices of 60, it starts at byte 380.
  placed.densityTextEnd = placed.textHead + listed * placed.indexTextBytes;
  // Only the head and index text are allocated ahead: the length of density text is known once it
  // is written.
  DicomOutputFile::AllocateAhead(TextDescriptorOf(*placed.text), 0,
                                 static_cast<std::size_t>(placed.densityTextEnd));
  DicomOutputFile::AllocateAhead(
      fileno(placed.binary->Get()), 0,
      static_cast<std::size_t>(placed.binaryHead + 2 * listed * placed.blockBytes));
  // Set last, when both files are open and their offsets are worked out.
  placed.intact = true;
}

void DicomStackedBlocks::Add(const DicomVoxelWriter::Pixels& pixels, const DicomSliceGrid& grid,
                             G4double z)
{
  // Equal z counts as ascending. For z of 10, 12, 11, 15 the third slice goes to the separate
  // files, and so does the fourth, because intact stays false from then on.
  const G4bool ascending = parts.empty() || z >= lastZ;
  lastZ = z;
  if (placed.intact && ascending && parts.size() < placed.listed && AddInPlace(pixels, grid)) {
    return;
  }
  placed.intact = false;
  AddAtEnds(pixels, grid);
}

// Slice k's index blocks lie k slices into theirs, its density text right
// after the slice before it.
G4bool DicomStackedBlocks::AddInPlace(const DicomVoxelWriter::Pixels& pixels,
                                      const DicomSliceGrid& grid)
{
  const std::uint64_t k = parts.size();
  const int text = TextDescriptorOf(*placed.text);
  const int binary = fileno(placed.binary->Get());
  // With a binary head of 50 bytes, 3 listed slices and blocks of 100, slice 1 has its indices at
  // 50 + 100 = 150 and its densities at 50 + (3 + 1) * 100 = 450.
  const std::array<DicomVoxelWriter::BlockAt, kBlocks> at{
      {{text, placed.textHead + k * placed.indexTextBytes},
       {text, placed.densityTextEnd},
       {binary, placed.binaryHead + k * placed.blockBytes},
       {binary, placed.binaryHead + (placed.listed + k) * placed.blockBytes}}};
  std::array<std::uint64_t, kBlocks> ends{};
  G4bool written = false;
  // On false nothing is recorded here, and Add writes the same slice to the separate files.
  if (!voxels.WriteBlocksAt(at, pixels, grid, ends, written)) {
    return false;
  }
  Part part;
  for (std::size_t b = 0; b < kBlocks; ++b) {
    part.file[b] = at[b].descriptor;
    part.begin[b] = at[b].offset;
    part.end[b] = ends[b];
  }
  parts.push_back(part);
  // Density text varies in length, so the next slice starts where this one ended (entry 1 is
  // kDensityText).
  placed.densityTextEnd = ends[1];
  // A failed write still counts as a placed slice. The flag is kept for TextFault and BinaryFault,
  // which both report it.
  placed.failed = placed.failed || !written;
  ++placed.slices;
  return true;
}

void DicomStackedBlocks::AddAtEnds(const DicomVoxelWriter::Pixels& pixels,
                                   const DicomSliceGrid& grid)
{
  // The four separate files are created only when the first slice needs them.
  if (!indexText) {
    Create();
  }
  // If either binary file is missing, neither is written, so indices never go in without their
  // densities.
  const G4bool binary = indices->Get() != nullptr && densities->Get() != nullptr;
  const std::array<std::int64_t, kBlocks> before = Positions();
  voxels.WriteBlocksApart({indexText->Stream(), densityText->Stream(),
                           binary ? indices->Get() : nullptr, binary ? densities->Get() : nullptr},
                          pixels, grid);
  // Each slice's bytes reach the files with it (the run's progress counts them).
  indexText->Stream().flush();
  densityText->Stream().flush();
  // CopyBlocks reads by descriptor, which does not see bytes still held in a FILE buffer.
  for (FILE* const file : {indices->Get(), densities->Get()}) {
    if (file != nullptr) {
      std::fflush(file);
    }
  }
  const std::array<std::int64_t, kBlocks> after = Positions();
  Part part;
  for (std::size_t k = 0; k < kBlocks; ++k) {
    // A block's file is lost once a position is -1 or moves backwards, and stays so for later
    // slices. Going from 1000 to 1800 records that range; going from 1000 to -1 records the empty
    // range 0 to 0, and the fault methods report the loss.
    lost[k] = lost[k] || before[k] < 0 || after[k] < before[k];
    part.file[k] = DescriptorOf(k);
    part.begin[k] = lost[k] ? 0 : static_cast<std::uint64_t>(before[k]);
    part.end[k] = lost[k] ? 0 : static_cast<std::uint64_t>(after[k]);
  }
  parts.push_back(part);
}

G4bool DicomStackedBlocks::InPlace(const std::vector<std::size_t>& order,
                                   const DicomPhantomHead& textHead,
                                   const DicomPhantomHead& binaryHead) const
{
  // Head lengths must match because each block's offset was counted from them: a head one byte
  // longer would run into the first block. Only lengths are compared, not contents.
  if (!placed.intact || parts.size() != placed.listed || order.size() != parts.size() ||
      TextBytesOf(textHead) != placed.textHead || BinaryBytesOf(binaryHead) != placed.binaryHead) {
    return false;
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (order[k] != k) {
      return false;
    }
  }
  return true;
}

// The faults of every file that holds a part.
std::string DicomStackedBlocks::TextFault()
{
  std::string fault;
  // Files laid out by Begin that took no slice are not judged. The first fault found is returned,
  // and empty means none.
  if (placed.slices > 0) {
    fault = TextFileFault(*placed.text, placed.failed);
  }
  if (fault.empty() && indexText) {
    fault = TextFileFault(*indexText, lost[kIndexText]);
  }
  return fault.empty() && densityText ? TextFileFault(*densityText, lost[kDensityText]) : fault;
}

std::string DicomStackedBlocks::BinaryFault()
{
  std::string fault;
  if (placed.slices > 0) {
    fault = BinaryFileFault(*placed.binary, placed.failed);
  }
  if (fault.empty() && indices) {
    fault = BinaryFileFault(*indices, lost[kIndices]);
  }
  return fault.empty() && densities ? BinaryFileFault(*densities, lost[kDensities]) : fault;
}

// Needs Create to have run, since the file pointers are followed unchecked.
int DicomStackedBlocks::DescriptorOf(std::size_t block) const
{
  if (block == kIndices || block == kDensities) {
    FILE* const file = (block == kIndices ? indices : densities)->Get();
    return file == nullptr ? -1 : fileno(file);
  }
  return TextDescriptorOf(*(block == kIndexText ? indexText : densityText));
}

// Each entry of order must be a valid index into parts. Slices left out add nothing, and lost
// blocks count as 0 bytes.
std::uint64_t DicomStackedBlocks::BytesOf(std::size_t block,
                                          const std::vector<std::size_t>& order) const
{
  std::uint64_t bytes = 0;
  for (const std::size_t slice : order) {
    bytes += parts[slice].end[block] - parts[slice].begin[block];
  }
  return bytes;
}

// Moves offset past each block copied, so a second call carries on where the first ended. On
// failure offset stays at the end of the last complete block.
G4bool DicomStackedBlocks::CopyBlocks(std::size_t block, const std::vector<std::size_t>& order,
                                      int to, std::uint64_t& offset)
{
  for (const std::size_t slice : order) {
    const Part& part = parts[slice];
    const std::uint64_t bytes = part.end[block] - part.begin[block];
    if (!DicomOutputFile::CopyFullyAt(part.file[block], part.begin[block], to, offset, bytes)) {
      return false;
    }
    offset += bytes;
    // Counts blocks, not bytes: joining 3 slices as text and then as binary takes the observer
    // from 1 to 12.
    ++copied;
    if (copyObserver) {
      copyObserver(copied);
    }
  }
  return true;
}

G4bool DicomStackedBlocks::CopyTextTo(std::ostream& text, const std::vector<std::size_t>& order)
{
  DicomOutputFile::FileStreamBuf* file = nullptr;
  DicomFilePlace::Place place;
  const std::uint64_t bytes = BytesOf(kIndexText, order) + BytesOf(kDensityText, order);
  if (parts.empty() || !DicomFilePlace::OfTextStream(text, bytes, file, place)) {
    return false;
  }
  std::uint64_t offset = place.offset;
  // The && keeps densities from being copied after the indices have failed.
  const G4bool copiedAll = CopyBlocks(kIndexText, order, place.descriptor, offset) &&
                           CopyBlocks(kDensityText, order, place.descriptor, offset);
  // The bytes went in through the descriptor, so the stream has to be told the offset reached,
  // after a failed copy too.
  DicomFilePlace::ContinueTextStream(text, *file, copiedAll, offset);
  return copiedAll;
}

G4bool DicomStackedBlocks::CopyBinaryTo(FILE* binary, const std::vector<std::size_t>& order)
{
  DicomFilePlace::Place place;
  const std::uint64_t bytes = BytesOf(kIndices, order) + BytesOf(kDensities, order);
  if (parts.empty() || !DicomFilePlace::OfBinaryFile(binary, bytes, place)) {
    return false;
  }
  std::uint64_t offset = place.offset;
  const G4bool copiedAll = CopyBlocks(kIndices, order, place.descriptor, offset) &&
                           CopyBlocks(kDensities, order, place.descriptor, offset);
  DicomFilePlace::ContinueBinaryFile(binary, offset);
  return copiedAll;
}

// Restarts the count at 0 for the new observer.
void DicomStackedBlocks::ObserveCopies(std::function<void(std::uint64_t)> observer)
{
  copyObserver = std::move(observer);
  copied = 0;
}

// The recorded parts name descriptors of the files released here, so they must go together. The
// copy observer and its count are kept.
void DicomStackedBlocks::Clear()
{
  placed = Placed{};
  lastZ = 0.;
  indexText.reset();
  densityText.reset();
  indices.reset();
  densities.reset();
  lost = {};
  parts.clear();
}
