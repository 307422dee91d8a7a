// The converter's fast paths: the value range that decoding records for each
// pixel table, and the voxel blocks written from the per-value tables (or,
// for values the tables can't hold, formed voxel by voxel), checked against
// a plain stream-formatted rendering of the same voxels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "ConverterTestSupport.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

using namespace converter_test;

namespace
{
// The CT number that raw x slope + intercept gives (every case's fits 32 bits).
int32_t Rescaled(int32_t raw, int32_t slope, int32_t intercept)
{
  return static_cast<int32_t>(int64_t{raw} * slope + intercept);
}

struct DecodeCase
{
  const char* label;
  int16_t bitsAllocated;
  DicomEncoding encoding;
  const char* slope;
  const char* intercept;
  std::vector<int32_t> raw;  // 8-bit values for 8 bits allocated
  std::vector<int32_t> expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out)
{
  *out << c.label;
}

class DecodedRangeTest : public WorkDirTest, public ::testing::WithParamInterface<DecodeCase>
{
};

std::string Name(const ::testing::TestParamInfo<DecodeCase>& info)
{
  return info.param.label;
}

// 13 columns: a row holds one run of eight pixels and a remainder.
CtSlice SliceOfRaw(const DecodeCase& c)
{
  CtSlice slice;
  slice.rows = 2;
  slice.columns = 13;
  slice.bitsAllocated = c.bitsAllocated;
  slice.rescaleSlope = c.slope;
  slice.rescaleIntercept = c.intercept;
  for (const int32_t raw : c.raw) {
    if (c.bitsAllocated == 8) {
      slice.pixels8.push_back(static_cast<uint8_t>(raw));
    }
    else {
      slice.pixels16.push_back(static_cast<int16_t>(raw));
    }
  }
  return slice;
}

std::vector<int32_t> RawRamp(int32_t first, int32_t step)
{
  std::vector<int32_t> raw;
  for (int32_t i = 0; i < 26; ++i) {
    raw.push_back(first + i * step);
  }
  return raw;
}

std::vector<int32_t> RescaledRamp(int32_t first, int32_t step, int32_t slope, int32_t intercept)
{
  std::vector<int32_t> values;
  for (const int32_t raw : RawRamp(first, step)) {
    values.push_back(Rescaled(raw, slope, intercept));
  }
  return values;
}

// Both ends of each ramp lie in the remainder of a row, where the eight-pixel
// runs do not reach.
TEST_P(DecodedRangeTest, TableHoldsTheRescaledPixelsAndKnowsTheirRange)
{
  const DecodeCase& c = GetParam();
  OutputCapture quiet;
  const RecordingExceptionHandler reports;
  DicomHandler handler;
  ASSERT_TRUE(ReadSliceBytes(handler, MakeCtSliceBytes(SliceOfRaw(c), c.encoding)));

  const DicomHandler::PixelTable* table = handler.GetPixelTable();
  ASSERT_NE(table, nullptr);
  std::vector<int32_t> values;
  for (int r = 0; r < 2; ++r) {
    values.insert(values.end(), (*table)[r], (*table)[r] + 13);
  }
  EXPECT_EQ(values, c.expected);
  ASSERT_TRUE(table->HasValueRange());
  EXPECT_EQ(table->GetLowestValue(), *std::min_element(values.begin(), values.end()));
  EXPECT_EQ(table->GetHighestValue(), *std::max_element(values.begin(), values.end()));
}

std::vector<int32_t> Halved(std::vector<int32_t> raw)
{
  // 0.5 x raw - 3.5, rounded half away from zero.
  for (int32_t& value : raw) {
    value = static_cast<int32_t>(std::lround(value * 0.5 - 3.5));
  }
  return raw;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodedRangeTest,
    ::testing::Values(DecodeCase{"Unsigned8Bit", 8, DicomEncoding::ExplicitLittle, "1", "-1024",
                                 RawRamp(255, -9), RescaledRamp(255, -9, 1, -1024)},
                      DecodeCase{"Signed16BitLittleEndian", 16, DicomEncoding::ExplicitLittle, "1",
                                 "-1024", RawRamp(-32768, 2600),
                                 RescaledRamp(-32768, 2600, 1, -1024)},
                      DecodeCase{"Signed16BitBigEndian", 16, DicomEncoding::ExplicitBig, "1", "7",
                                 RawRamp(32767, -2600), RescaledRamp(32767, -2600, 1, 7)},
                      DecodeCase{"WholeSlope", 16, DicomEncoding::ImplicitLittle, "2", "-1024",
                                 RawRamp(-1000, 150), RescaledRamp(-1000, 150, 2, -1024)},
                      DecodeCase{"NegativeSlopeTurnsTheRangeOver", 16,
                                 DicomEncoding::ExplicitLittle, "-3", "100", RawRamp(-2000, 170),
                                 RescaledRamp(-2000, 170, -3, 100)},
                      DecodeCase{"DecimalSlope", 16, DicomEncoding::ExplicitLittle, "0.5", "-3.5",
                                 RawRamp(-25, 3), Halved(RawRamp(-25, 3))}),
    Name);

// Every table read replaces the one before, so reading slice after slice
// (as a host that calls ReadData itself does) must not keep their memory:
// 2000 slices of 1 MiB would take 2 GiB.
class TableMemoryTest : public WorkDirTest
{
};

TEST_F(TableMemoryTest, ReadingSliceAfterSliceReusesTheTableMemory)
{
  OutputCapture quiet;
  DicomHandler handler;
  ASSERT_TRUE(ReadSliceBytes(
      handler, MakeCtSliceBytes(NumberedSlice(512, 512), DicomEncoding::ExplicitLittle)));
  const std::vector<uint8_t> pixels(512 * 512 * 2, 7);
  WriteBytesFile("pixels.raw", pixels);
  FilePtr file(std::fopen("pixels.raw", "rb"));
  ASSERT_TRUE(file);
  for (int slice = 0; slice < 2000; ++slice) {
    std::rewind(file.get());
    ASSERT_EQ(handler.ReadData(file.get()), 1);
  }
  EXPECT_EQ((*handler.GetPixelTable())[511][511], 7 * 256 + 7);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "peak resident memory in KiB";
}

// ---------------------------------------------------------------------------
// Voxel blocks

struct Material
{
  std::string name;
  float bound;
};

// The calibration spans the CT numbers of every case: densities from 0 at
// -2000 to 2.5 at 100000.
const char* const kCalibration = "3\n-2000 0\n0 1\n100000 2.5\n";

std::vector<Material> FewMaterials()
{
  return {{"Air", 0.5f}, {"Water", 1.2f}, {"Bone", 2.f}};
}

// Twelve materials: two-digit indices.
std::vector<Material> ManyMaterials()
{
  std::vector<Material> materials;
  for (int i = 1; i <= 12; ++i) {
    materials.push_back({"M" + std::to_string(i), 0.2f * i});
  }
  return materials;
}

// The voxel blocks as a plain rendering gives them: block averages with
// 32-bit wrapping, the index by counting bounds, numbers through a stream.
struct ExpectedBlocks
{
  std::string indexText;
  std::string densityText;
  std::vector<uint32_t> indices;
  std::vector<float> densities;
  std::size_t densitiesBeyondBounds = 0;
};

ExpectedBlocks Render(const DicomHandler& handler, const std::vector<int32_t>& values, int rows,
                      int columns, int c, const std::vector<Material>& materials)
{
  std::vector<float> bounds;
  for (const Material& material : materials) {
    bounds.push_back(material.bound);
  }
  std::sort(bounds.begin(), bounds.end());
  ExpectedBlocks blocks;
  std::ostringstream indexText;
  std::ostringstream densityText;
  const int nx = columns / c;
  for (int r0 = 0; r0 < rows; r0 += c) {
    for (int vx = 0; r0 + c <= rows && vx < nx; ++vx) {
      uint32_t sum = 0;
      for (int r = r0; r < r0 + c; ++r) {
        for (int x = vx * c; x < vx * c + c; ++x) {
          sum += static_cast<uint32_t>(values[static_cast<std::size_t>(r * columns + x)]);
        }
      }
      const float density = handler.Pixel2density(static_cast<int32_t>(sum) / (c * c));
      const auto index = static_cast<uint32_t>(
          std::upper_bound(bounds.begin(), bounds.end(), density) - bounds.begin());
      blocks.densitiesBeyondBounds += index == bounds.size() ? 1 : 0;
      blocks.indices.push_back(index);
      blocks.densities.push_back(density);
      indexText << index << ' ';
      densityText << static_cast<double>(density) << ' ';
      if (vx % 8 == 3) {
        densityText << '\n';
      }
    }
    indexText << '\n';
  }
  blocks.indexText = indexText.str();
  blocks.densityText = densityText.str();
  return blocks;
}

std::string BinaryBlock(DicomHandler& handler, bool indices, const G4int* const* pixels)
{
  FilePtr file(std::tmpfile());
  if (indices) {
    handler.WriteBinZSliceMaterialIndices(file.get(), pixels);
  }
  else {
    handler.WriteBinZSliceDensities(file.get(), pixels);
  }
  std::rewind(file.get());
  std::string bytes;
  for (int ch = std::fgetc(file.get()); ch != EOF; ch = std::fgetc(file.get())) {
    bytes.push_back(static_cast<char>(ch));
  }
  return bytes;
}

template <class Number>
std::string BytesOf(const std::vector<Number>& numbers)
{
  return std::string(reinterpret_cast<const char*>(numbers.data()),
                     numbers.size() * sizeof(Number));
}

struct BlockCase
{
  const char* label;
  int compression;
  std::vector<Material> materials;
  const char* slope;
  // Raw pixels of the slices read one after the other, each 6 rows x 21
  // columns; every slice's blocks are checked.
  std::vector<std::vector<int16_t>> slices;
};

std::vector<int16_t> Spread(int16_t low, int16_t high)
{
  std::vector<int16_t> raw;
  const int count = 6 * 21;
  for (int i = 0; i < count; ++i) {
    // A scatter rather than a ramp, so that neighbours differ.
    const int step = (i * 37) % count;
    raw.push_back(static_cast<int16_t>(low + (high - low) * step / (count - 1)));
  }
  return raw;
}

void PrintTo(const BlockCase& c, std::ostream* out)
{
  *out << c.label;
}

class VoxelBlockTest : public WorkDirTest, public ::testing::WithParamInterface<BlockCase>
{
};

std::string BlockName(const ::testing::TestParamInfo<BlockCase>& info)
{
  return info.param.label;
}

// Each slice's four blocks equal the plain rendering, whether the writers get
// the converter's own table or a copy of it, and each material-index block
// warns once for every voxel whose density is beyond the last bound.
TEST_P(VoxelBlockTest, BlocksEqualThePlainRendering)
{
  const BlockCase& c = GetParam();
  std::string materialSection = std::to_string(c.materials.size()) + "\n";
  for (const Material& material : c.materials) {
    std::ostringstream bound;
    bound << material.bound;
    materialSection += material.name + " " + bound.str() + "\n";
  }
  WriteTextFile("CT2Density.dat", kCalibration);
  WriteTextFile("Data.dat", std::to_string(c.compression) + "\n0\n" + materialSection);
  OutputCapture quiet;
  RecordingExceptionHandler reports;
  DicomHandler handler;
  handler.CheckFileFormat();

  for (std::size_t s = 0; s < c.slices.size(); ++s) {
    SCOPED_TRACE("slice " + std::to_string(s));
    CtSlice slice;
    slice.rows = 6;
    slice.columns = 21;
    slice.rescaleSlope = c.slope;
    slice.rescaleIntercept = "0";
    slice.pixels16 = c.slices[s];
    ASSERT_TRUE(ReadSliceBytes(handler, MakeCtSliceBytes(slice, DicomEncoding::ExplicitLittle)));
    const DicomHandler::PixelTable& own = *handler.GetPixelTable();
    std::vector<int32_t> values;
    for (int r = 0; r < 6; ++r) {
      values.insert(values.end(), own[r], own[r] + 21);
    }
    std::vector<const G4int*> copyRowPointers;
    for (int r = 0; r < 6; ++r) {
      copyRowPointers.push_back(values.data() + r * 21);
    }
    const G4int* const* copyRows = copyRowPointers.data();
    const ExpectedBlocks expected = Render(handler, values, 6, 21, c.compression, c.materials);

    for (const G4int* const* pixels : {own.RowPointers(), copyRows}) {
      SCOPED_TRACE(pixels == own.RowPointers() ? "own table" : "copy");
      reports.Clear();
      std::ostringstream indexText;
      handler.WriteTextZSliceMaterialIndices(indexText, pixels);
      std::ostringstream densityText;
      handler.WriteTextZSliceDensities(densityText, pixels);
      EXPECT_EQ(indexText.str(), expected.indexText);
      EXPECT_EQ(densityText.str(), expected.densityText);
      EXPECT_EQ(BinaryBlock(handler, true, pixels), BytesOf(expected.indices));
      EXPECT_EQ(BinaryBlock(handler, false, pixels), BytesOf(expected.densities));
      EXPECT_EQ(reports.CountFrom("DicomHandler::GetMaterialIndex"),
                2 * expected.densitiesBeyondBounds);
    }

    // Whole files, whose two blocks may be written in one pass: the same
    // blocks after the heads, the same warnings.
    reports.Clear();
    handler.WriteTextZSlice("whole");
    handler.WriteBinZSlice("whole");
    const std::string text = ReadFileText("whole.tvox");
    const std::string textBlocks = expected.indexText + expected.densityText;
    ASSERT_GE(text.size(), textBlocks.size());
    EXPECT_EQ(text.substr(text.size() - textBlocks.size()), textBlocks);
    const std::string textHead = text.substr(0, text.size() - textBlocks.size());
    EXPECT_EQ(std::count(textHead.begin(), textHead.end(), '\n'),
              static_cast<std::ptrdiff_t>(c.materials.size() + 5))
        << textHead;
    const std::string binary = ReadFileText("whole.tvoxb");
    const std::string binaryBlocks = BytesOf(expected.indices) + BytesOf(expected.densities);
    EXPECT_EQ(binary.size(), 4 + 40 * c.materials.size() + 12 + 24 + binaryBlocks.size());
    ASSERT_GE(binary.size(), binaryBlocks.size());
    EXPECT_EQ(binary.substr(binary.size() - binaryBlocks.size()), binaryBlocks);
    EXPECT_EQ(reports.CountFrom("DicomHandler::GetMaterialIndex"),
              2 * expected.densitiesBeyondBounds);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, VoxelBlockTest,
    ::testing::Values(
        BlockCase{"OneDigitIndices", 1, FewMaterials(), "1", {Spread(-1500, 3000)}},
        BlockCase{"TwoDigitIndices", 1, ManyMaterials(), "1", {Spread(-1500, 3000)}},
        BlockCase{"DensitiesBeyondTheLastBound", 1, FewMaterials(), "1", {Spread(-1500, 32000)}},
        // The second slice reaches far beyond what the first made the tables
        // hold; the third lies inside.
        BlockCase{"RangeGrowsFromSliceToSlice",
                  1,
                  FewMaterials(),
                  "1",
                  {Spread(-20, 20), Spread(-2000, 30000), Spread(-100, 100)}},
        // CT numbers up to 90000: beyond what the tables hold.
        BlockCase{"ValuesBeyondTheTables", 1, FewMaterials(), "3", {Spread(-600, 30000)}},
        BlockCase{"BlockAverages", 2, ManyMaterials(), "1", {Spread(-1500, 32000)}},
        BlockCase{"BlockAveragesBeyondTheTables", 3, FewMaterials(), "3", {Spread(-600, 30000)}}),
    BlockName);
}  // namespace
