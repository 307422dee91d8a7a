// Micro-benchmarks of the conversion's per-voxel paths: pixel decoding, CT
// number to density to material, the formatting of indices and densities,
// and the four voxel-block writers at compression 1 and 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <vector>

#include "BenchDirectory.hh"
#include "io/DicomNumberFormat.hh"

namespace
{
constexpr G4int kRows = 512;
constexpr G4int kColumns = 512;
constexpr G4int kPixels = kRows * kColumns;

struct FileCloser
{
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// An output stream buffer that drops what it gets and counts it.
class CountingBuffer : public std::streambuf
{
 public:
  std::int64_t Count() const { return count; }

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override
  {
    count += n;
    return n;
  }
  int_type overflow(int_type ch) override
  {
    ++count;
    return traits_type::not_eof(ch);
  }

 private:
  std::int64_t count = 0;
};

// The raw pixel bytes of the synthetic slice for 8 or 16 bits allocated.
std::vector<unsigned char> PixelBytes(G4int bits, G4bool littleEndian)
{
  std::vector<unsigned char> bytes;
  for (const G4int hu : SyntheticSlice(kRows, kColumns)) {
    const G4int raw = hu + 1024;
    if (bits == 8) {
      bytes.push_back(static_cast<unsigned char>(raw / 16));
      continue;
    }
    const auto low = static_cast<unsigned char>(raw & 0xFF);
    const auto high = static_cast<unsigned char>((raw >> 8) & 0xFF);
    bytes.push_back(littleEndian ? low : high);
    bytes.push_back(littleEndian ? high : low);
  }
  return bytes;
}

// ReadData on a whole 512 x 512 slice from a file: read, decode, rescale.
// Arguments: bits allocated, 1 for little-endian and 0 for big-endian, and
// bits stored (fewer than allocated: the bits above are masked away and the
// sign extended from the highest stored bit).
void BM_DecodePixels(benchmark::State& state)
{
  const auto bits = static_cast<G4int>(state.range(0));
  const G4bool little = state.range(1) != 0;
  BenchConverter converter(1, kRows, kColumns);
  DicomHandler& handler = converter.Handler();
  if (!little) {
    handler.GetInformation(kTransferSyntaxTag, "1.2.840.10008.1.2.2");
  }
  handler.GetInformation(kRowsTag, Binary16(kRows, little).c_str());
  handler.GetInformation(kColumnsTag, Binary16(kColumns, little).c_str());
  handler.GetInformation(kBitsAllocatedTag, Binary16(bits, little).c_str());
  handler.GetInformation(kBitsStoredTag,
                         Binary16(static_cast<G4int>(state.range(2)), little).c_str());
  handler.GetInformation(kRescaleSlopeTag, "1");
  handler.GetInformation(kRescaleInterceptTag, "-1024");

  const std::vector<unsigned char> bytes = PixelBytes(bits, little);
  const FilePtr file(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  for (auto _ : state) {
    std::rewind(file.get());
    benchmark::DoNotOptimize(handler.ReadData(file.get()));
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodePixels)
    ->Args({8, 1, 8})
    ->Args({16, 1, 16})
    ->Args({16, 0, 16})
    ->Args({16, 1, 12});

// Pixel2density then GetMaterialIndex, the conversion of one voxel value.
void BM_CtToDensityToMaterial(benchmark::State& state)
{
  BenchConverter converter(1, kRows, kColumns);
  const DicomHandler& handler = converter.Handler();
  const std::vector<G4int> slice = SyntheticSlice(kRows, kColumns);
  const std::vector<G4int> values(slice.begin(), slice.begin() + 4096);
  for (auto _ : state) {
    for (const G4int value : values) {
      const G4float density = handler.Pixel2density(value);
      benchmark::DoNotOptimize(handler.GetMaterialIndex(density));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_CtToDensityToMaterial);

// The text of densities as the phantom files hold it: the library's
// formatting, and a stream insertion in its default format for comparison.
std::vector<G4double> SliceDensities()
{
  BenchConverter converter(1, kRows, kColumns);
  const std::vector<G4int> slice = SyntheticSlice(kRows, kColumns);
  std::vector<G4double> densities;
  for (std::size_t i = 0; i < 4096; ++i) {
    densities.push_back(converter.Handler().Pixel2density(slice[i]));
  }
  return densities;
}

void BM_FormatDensity(benchmark::State& state)
{
  const std::vector<G4double> densities = SliceDensities();
  char text[DicomNumberFormat::kMaxNumberChars];
  for (auto _ : state) {
    for (const G4double density : densities) {
      benchmark::DoNotOptimize(DicomNumberFormat::FormatGeneral6(density, text));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(densities.size()));
}
BENCHMARK(BM_FormatDensity);

void BM_FormatDensityByStream(benchmark::State& state)
{
  const std::vector<G4double> densities = SliceDensities();
  std::ostringstream text;
  for (auto _ : state) {
    text.str("");
    for (const G4double density : densities) {
      text << density << ' ';
    }
    benchmark::DoNotOptimize(text.str().size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(densities.size()));
}
BENCHMARK(BM_FormatDensityByStream);

void BM_FormatIndex(benchmark::State& state)
{
  char text[DicomNumberFormat::kMaxNumberChars];
  for (auto _ : state) {
    for (std::uint32_t index = 0; index < 4096; ++index) {
      benchmark::DoNotOptimize(DicomNumberFormat::FormatUnsigned(index & 7u, text));
    }
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_FormatIndex);

enum class Block
{
  TextIndices,
  TextDensities,
  BinIndices,
  BinDensities
};

// One voxel block of the synthetic 512 x 512 slice, read into the
// converter's own table as a run reads it. Arguments: the block (see Block)
// and the compression factor.
void BM_WriteVoxelBlock(benchmark::State& state)
{
  const auto block = static_cast<Block>(state.range(0));
  const auto compression = static_cast<G4int>(state.range(1));
  BenchConverter converter(compression, kRows, kColumns);
  DicomHandler& handler = converter.Handler();
  const G4int* const* pixels = converter.ReadSlice(SyntheticSlice(kRows, kColumns));

  CountingBuffer counter;
  std::ostream text(&counter);
  const FilePtr binary(std::fopen("/dev/null", "wb"));
  for (auto _ : state) {
    switch (block) {
      case Block::TextIndices:
        handler.WriteTextZSliceMaterialIndices(text, pixels);
        break;
      case Block::TextDensities:
        handler.WriteTextZSliceDensities(text, pixels);
        break;
      case Block::BinIndices:
        handler.WriteBinZSliceMaterialIndices(binary.get(), pixels);
        break;
      case Block::BinDensities:
        handler.WriteBinZSliceDensities(binary.get(), pixels);
        break;
    }
  }
  const std::int64_t voxels = (kRows / compression) * (kColumns / compression);
  state.SetItemsProcessed(state.iterations() * voxels);
  const G4bool isText = block == Block::TextIndices || block == Block::TextDensities;
  state.SetBytesProcessed(isText ? counter.Count() : state.iterations() * voxels * 4);
}
BENCHMARK(BM_WriteVoxelBlock)->ArgNames({"block", "c"})->ArgsProduct({{0, 1, 2, 3}, {1, 2}});
}  // namespace
