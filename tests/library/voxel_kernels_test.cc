// The voxel writers' SSE2 kernels against the plain kernels beside them (the
// same bytes at every cursor, the same cursor ends, for runs of every length
// around a few groups of four and every first column of a text line), the
// one-pass kernels against the block-by-block ones, and the write plan a
// writer chooses for what its per-value tables hold.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/DicomDensityCalibration.hh"
#include "calibration/DicomMaterialBounds.hh"
#include "phantom/DicomVoxelKernels.hh"
#include "phantom/DicomVoxelWriter.hh"

namespace
{
using namespace DicomVoxelWriting;

constexpr G4int kLow = -300;
constexpr G4int kHigh = 300;
constexpr std::size_t kMaterials = 10;
constexpr std::size_t kLongestRun = 21;
constexpr std::size_t kRoom = 32 * kLongestRun + 64;

// The held kernels never form a value afresh; Forms needs a source all the same.
struct HeldValuesOnly
{
  std::size_t MaterialCount() const { return kMaterials; }
  void WarnDensity(G4float) const { ADD_FAILURE() << "no density lies beyond the bounds"; }
  char* PutIndexTextOf(char* cursor, G4int) const { return cursor; }
  char* PutDensityTextOf(char* cursor, G4int) const { return cursor; }
  char* PutIndexOf(char* cursor, G4int) const { return cursor; }
  char* PutDensityOf(char* cursor, G4int) const { return cursor; }
};

// Four outputs, each with its start kept, and what was written to each.
struct Outputs
{
  std::array<std::vector<char>, 4> storage;
  std::array<char*, 4> cursors{};

  Outputs()
  {
    for (std::size_t k = 0; k < 4; ++k) {
      storage[k].assign(kRoom, '\0');
      cursors[k] = storage[k].data();
    }
  }
  std::string Written(std::size_t k) const
  {
    return std::string(storage[k].data(), static_cast<std::size_t>(cursors[k] - storage[k].data()));
  }
};

class VoxelKernelTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    // Densities whose texts differ in length; indices of one digit.
    const auto make = [](G4int value) {
      return VoxelValue{static_cast<G4float>(1. + value * 0.00337),
                        static_cast<std::uint32_t>((value - kLow) % kMaterials)};
    };
    ASSERT_TRUE(table.Hold(kLow, kHigh, make, kMaterials));
    ASSERT_TRUE(table.HoldsOneDigitIndices());
    for (std::size_t i = 0; i < kLongestRun; ++i) {
      values.push_back(kLow + static_cast<G4int>((i * 97) % (kHigh - kLow + 1)));
    }
  }

  ValueTable table;
  HeldValuesOnly source;
  std::vector<G4int> values;
};

TEST_F(VoxelKernelTest, PairsEqualThePlainKernel)
{
  for (std::size_t count = 0; count <= kLongestRun; ++count) {
    SCOPED_TRACE("count " + std::to_string(count));
    Outputs fast;
    PutGatheredPairs(fast.cursors[0], fast.cursors[1], values.data(), count,
                     table.VoxelValuesByValue());
    Outputs plain;
    PutPairsPlain(plain.cursors[0], plain.cursors[1], values.data(), count,
                  table.VoxelValuesByValue());
    EXPECT_EQ(fast.Written(0), plain.Written(0));
    EXPECT_EQ(fast.Written(1), plain.Written(1));
    EXPECT_EQ(fast.Written(0).size(), 4 * count);
  }
}

// Every first column: the SSE2 kernel serves runs that start at a multiple
// of four and leaves the others (and a run's last voxels) to the plain one.
TEST_F(VoxelKernelTest, FourFormsEqualThePlainKernelAndTheBlockKernels)
{
  const Forms<HeldValuesOnly> forms(table, source);
  for (std::size_t firstColumn = 0; firstColumn < 12; ++firstColumn) {
    for (std::size_t count = 0; count <= kLongestRun; ++count) {
      SCOPED_TRACE("first column " + std::to_string(firstColumn) + ", count " +
                   std::to_string(count));
      Outputs fast;
      forms.HeldFourForms(fast.cursors, values.data(), count, firstColumn);
      Outputs plain;
      PutFourFormsPlain(plain.cursors, values.data(), count, firstColumn, table.FormsByValue());
      Outputs blocks;
      blocks.cursors[kIndexText] =
          forms.HeldIndexTexts(blocks.cursors[kIndexText], values.data(), count);
      blocks.cursors[kDensityText] =
          forms.HeldDensityTexts(blocks.cursors[kDensityText], values.data(), count, firstColumn);
      blocks.cursors[kIndex] = forms.HeldIndices(blocks.cursors[kIndex], values.data(), count);
      blocks.cursors[kDensity] =
          forms.HeldDensities(blocks.cursors[kDensity], values.data(), count);
      for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE("form " + std::to_string(k));
        EXPECT_EQ(fast.Written(k), plain.Written(k));
        EXPECT_EQ(fast.Written(k), blocks.Written(k));
      }
    }
  }
}

TEST_F(VoxelKernelTest, BothTextFormsInOnePassEqualTheBlockKernels)
{
  const Forms<HeldValuesOnly> forms(table, source);
  for (std::size_t firstColumn = 0; firstColumn < 12; ++firstColumn) {
    for (std::size_t count = 0; count <= kLongestRun; ++count) {
      SCOPED_TRACE("first column " + std::to_string(firstColumn) + ", count " +
                   std::to_string(count));
      Outputs together;
      forms.HeldOneDigitIndexAndDensityTexts(together.cursors[0], together.cursors[1],
                                             values.data(), count, firstColumn);
      Outputs blocks;
      blocks.cursors[0] = forms.HeldIndexTexts(blocks.cursors[0], values.data(), count);
      blocks.cursors[1] =
          forms.HeldDensityTexts(blocks.cursors[1], values.data(), count, firstColumn);
      EXPECT_EQ(together.Written(0), blocks.Written(0));
      EXPECT_EQ(together.Written(1), blocks.Written(1));
    }
  }
}

struct PlanCase
{
  const char* label;
  std::size_t materials;
  // The pixels, one row; the calibration is density = 1 + CT / 1000.
  std::vector<G4int> pixels;
  DicomVoxelWriter::Plan plan;
};

void PrintTo(const PlanCase& c, std::ostream* out)
{
  *out << c.label;
}

class WritePlanTest : public ::testing::TestWithParam<PlanCase>
{
};

// Bounds 1.1, 1.2, ...: a density of 1 + n / 10 or more is beyond n bounds.
TEST_P(WritePlanTest, PlanFollowsWhatTheTablesHold)
{
  const PlanCase& c = GetParam();
  DicomDensityCalibration calibration;
  calibration.Add(-100000, -99.);
  calibration.Add(100000, 101.);
  DicomMaterialBounds materials;
  for (std::size_t i = 0; i < c.materials; ++i) {
    materials.Add(static_cast<G4float>(1.1 + 0.1 * static_cast<G4double>(i)),
                  "M" + std::to_string(i));
  }
  DicomVoxelWriter writer(calibration, materials);
  const G4int* rows[] = {c.pixels.data()};
  const DicomSliceGrid grid{1, static_cast<G4int>(c.pixels.size()), 1};
  EXPECT_EQ(writer.ChoosePlan({{rows, std::nullopt}}, grid), c.plan);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, WritePlanTest,
    ::testing::Values(
        PlanCase{"OneDigitIndices", 9, {0, 50, 300}, DicomVoxelWriter::Plan::kFourFormsInOnePass},
        PlanCase{
            "TwoDigitIndices", 12, {0, 50, 1050}, DicomVoxelWriter::Plan::kBinaryBlocksInOnePass},
        PlanCase{
            "DensityBeyondTheLastBound", 3, {0, 50, 900}, DicomVoxelWriter::Plan::kBlockAfterBlock},
        PlanCase{"ValuesBeyondTheTables", 9, {0, 90000}, DicomVoxelWriter::Plan::kBlockAfterBlock}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.label); });
}  // namespace
