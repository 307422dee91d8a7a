#include "convert/DicomStackedBlocks.hh"

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/DicomFilePlace.hh"
#include "io/DicomFolder.hh"

namespace
{
enum Block : std::size_t
{
  kIndexText,
  kDensityText,
  kIndices,
  kDensities
};

std::string ReasonOr(const std::string& reason)
{
  return reason.empty() ? std::string(std::strerror(EIO)) : reason;
}

std::string TextFileFault(DicomOutputFile::TextFile& file, G4bool lost)
{
  if (!file.IsOpen()) {
    return ReasonOr(file.Reason());
  }
  file.Stream().flush();
  if (!file.Stream() || lost || !file.Reason().empty()) {
    return ReasonOr(file.Reason());
  }
  return {};
}

std::string BinaryFileFault(DicomOutputFile::BinaryFile& file, G4bool lost)
{
  FILE* const binary = file.Get();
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

void DicomStackedBlocks::Add(const DicomVoxelWriter::Pixels& pixels, const DicomSliceGrid& grid)
{
  if (!indexText) {
    Create();
  }
  const G4bool binary = indices->Get() != nullptr && densities->Get() != nullptr;
  const std::array<std::int64_t, kBlocks> before = Positions();
  voxels.WriteBlocksApart({indexText->Stream(), densityText->Stream(),
                           binary ? indices->Get() : nullptr, binary ? densities->Get() : nullptr},
                          pixels, grid);
  // Each slice's bytes reach the files with it (the run's progress counts them).
  indexText->Stream().flush();
  densityText->Stream().flush();
  for (FILE* const file : {indices->Get(), densities->Get()}) {
    if (file != nullptr) {
      std::fflush(file);
    }
  }
  const std::array<std::int64_t, kBlocks> after = Positions();
  Part part;
  for (std::size_t k = 0; k < kBlocks; ++k) {
    lost[k] = lost[k] || before[k] < 0 || after[k] < before[k];
    part.begin[k] = lost[k] ? 0 : static_cast<std::uint64_t>(before[k]);
    part.end[k] = lost[k] ? 0 : static_cast<std::uint64_t>(after[k]);
  }
  parts.push_back(part);
}

std::string DicomStackedBlocks::TextFault()
{
  if (!indexText) {
    return {};
  }
  std::string fault = TextFileFault(*indexText, lost[kIndexText]);
  return fault.empty() ? TextFileFault(*densityText, lost[kDensityText]) : fault;
}

std::string DicomStackedBlocks::BinaryFault()
{
  if (!indices) {
    return {};
  }
  std::string fault = BinaryFileFault(*indices, lost[kIndices]);
  return fault.empty() ? BinaryFileFault(*densities, lost[kDensities]) : fault;
}

int DicomStackedBlocks::DescriptorOf(std::size_t block) const
{
  if (block == kIndices || block == kDensities) {
    return fileno((block == kIndices ? indices : densities)->Get());
  }
  const auto* buffer = dynamic_cast<const DicomOutputFile::FileStreamBuf*>(
      (block == kIndexText ? indexText : densityText)->Stream().rdbuf());
  return buffer == nullptr ? -1 : buffer->Descriptor();
}

std::uint64_t DicomStackedBlocks::BytesOf(std::size_t block,
                                          const std::vector<std::size_t>& order) const
{
  std::uint64_t bytes = 0;
  for (const std::size_t slice : order) {
    bytes += parts[slice].end[block] - parts[slice].begin[block];
  }
  return bytes;
}

G4bool DicomStackedBlocks::CopyBlocks(std::size_t block, const std::vector<std::size_t>& order,
                                      int to, std::uint64_t& offset)
{
  const int from = DescriptorOf(block);
  for (const std::size_t slice : order) {
    const Part& part = parts[slice];
    const std::uint64_t bytes = part.end[block] - part.begin[block];
    if (!DicomOutputFile::CopyFullyAt(from, part.begin[block], to, offset, bytes)) {
      return false;
    }
    offset += bytes;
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
  if (!indexText || !DicomFilePlace::OfTextStream(text, bytes, file, place)) {
    return false;
  }
  std::uint64_t offset = place.offset;
  const G4bool copiedAll = CopyBlocks(kIndexText, order, place.descriptor, offset) &&
                           CopyBlocks(kDensityText, order, place.descriptor, offset);
  DicomFilePlace::ContinueTextStream(text, *file, copiedAll, offset);
  return copiedAll;
}

G4bool DicomStackedBlocks::CopyBinaryTo(FILE* binary, const std::vector<std::size_t>& order)
{
  DicomFilePlace::Place place;
  const std::uint64_t bytes = BytesOf(kIndices, order) + BytesOf(kDensities, order);
  if (!indices || !DicomFilePlace::OfBinaryFile(binary, bytes, place)) {
    return false;
  }
  std::uint64_t offset = place.offset;
  const G4bool copiedAll = CopyBlocks(kIndices, order, place.descriptor, offset) &&
                           CopyBlocks(kDensities, order, place.descriptor, offset);
  DicomFilePlace::ContinueBinaryFile(binary, offset);
  return copiedAll;
}

void DicomStackedBlocks::ObserveCopies(std::function<void(std::uint64_t)> observer)
{
  copyObserver = std::move(observer);
  copied = 0;
}

void DicomStackedBlocks::Clear()
{
  indexText.reset();
  densityText.reset();
  indices.reset();
  densities.reset();
  lost = {};
  parts.clear();
}
