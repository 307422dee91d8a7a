// dicom-convert --structures with --override and --outside on the sample
// (its couch under the body, its structures.dcm): every voxel an override
// takes carries its material and density in both files of every phantom,
// per slice and merged, compressed and not; every other voxel is as a run
// without structures wrote it; and the command lines and structure sets
// that can't be used are refused before anything is converted.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DicomStructureSet.hh"
#include "DicomVoxelPhantom.hh"
#include "ProgramRun.hh"
#include "TempDir.hh"

namespace
{
namespace fs = std::filesystem;
const std::string kBin = DICOM_BIN_DIR;

// The sample's nominal air of Geant4's NIST table, and the test's implant.
constexpr float kAirDensity = 0.00120479f;
constexpr float kImplantDensity = 4.5f;
constexpr float kWaterDensity = 1.f;

struct Layout
{
  bool merged;
  int compression;
};

std::string ModeOf(const Layout& layout) { return layout.merged ? "--merge " : ""; }

// The sample, indexed with the compression, in `dir`.
void MakeSample(const fs::path& dir, int compression)
{
  ASSERT_EQ(RunCommandLine(dir, kBin + "/dicom-sample --slices 4 --rows 40 --columns 40 .").status,
            0);
  ASSERT_EQ(RunCommandLine(dir, kBin + "/dicom-index --force --compression " +
                                    std::to_string(compression) + " .")
                .status,
            0);
}

std::vector<std::string> PhantomNames(const Layout& layout)
{
  if (layout.merged) {
    return {"ALL"};
  }
  return {"slice001", "slice002", "slice003", "slice004"};
}

std::vector<std::uint8_t> MaskOf(const DicomStructureSet& set, const std::string& roi,
                                 const DicomStructureGrid& grid)
{
  DicomStructureSet one = set;
  one.rois = {*set.Find(roi)};
  return RasterizeDicomStructures(one, grid).front().Voxels(grid);
}

class StructureOverrideTest : public ::testing::TestWithParam<Layout>
{
};

TEST_P(StructureOverrideTest, OverriddenVoxelsCarryTheirMaterialInBothFiles)
{
  const Layout layout = GetParam();
  const TempDir plain("dicomphantom-override-plain-");
  const TempDir overridden("dicomphantom-override-");
  MakeSample(plain.Path(), layout.compression);
  MakeSample(overridden.Path(), layout.compression);
  ASSERT_EQ(RunCommandLine(plain.Path(), kBin + "/dicom-convert " + ModeOf(layout) + ".").status, 0);
  // Spine inside BODY, Lungs inside BODY: BODY's air first, then the two.
  const ProgramRun run = RunCommandLine(
      overridden.Path(), kBin + "/dicom-convert " + ModeOf(layout) +
                             "--structures auto --outside BODY=G4_AIR "
                             "--override Spine=Implant:4.5 --override Lungs=G4_WATER .");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("voxels overridden by structures"), std::string::npos) << run.out;

  const DicomStructureSetReading reading = ReadDicomStructureSet(
      (overridden.Path() / "structures.dcm").string(), "structures.dcm");
  ASSERT_TRUE(reading.set) << reading.problem;
  std::uint64_t outsideBodyBefore = 0, notAirBefore = 0;
  for (const std::string& name : PhantomNames(layout)) {
    const std::optional<DicomVoxelPhantom> before =
        ReadDicomVoxelPhantom((plain.Path() / (name + ".tvox")).string());
    ASSERT_TRUE(before && before->patientFrame) << name;
    const DicomStructureGrid grid = *DicomStructureGridOf(*before);
    const std::vector<std::uint8_t> body = MaskOf(*reading.set, "BODY", grid);
    const std::vector<std::uint8_t> spine = MaskOf(*reading.set, "Spine", grid);
    const std::vector<std::uint8_t> lungs = MaskOf(*reading.set, "Lungs", grid);
    const std::size_t implant = before->MaterialCount();
    const auto water = static_cast<std::uint16_t>(
        std::find(before->materialNames.begin(), before->materialNames.end(), "G4_WATER") -
        before->materialNames.begin());
    for (const char* extension : {".tvox", ".tvoxb"}) {
      // The binary file's densities have more digits than the text's.
      const std::optional<DicomVoxelPhantom> plainFile =
          ReadDicomVoxelPhantom((plain.Path() / (name + extension)).string());
      ASSERT_TRUE(plainFile) << name << extension;
      const std::optional<DicomVoxelPhantom> after =
          ReadDicomVoxelPhantom((overridden.Path() / (name + extension)).string());
      ASSERT_TRUE(after) << name << extension;
      std::vector<G4String> names = before->materialNames;
      names.push_back("Implant");
      ASSERT_EQ(after->materialNames, names) << name << extension;
      ASSERT_EQ(after->VoxelCount(), before->VoxelCount());
      for (std::size_t v = 0; v < after->VoxelCount(); ++v) {
        std::optional<std::pair<std::uint16_t, float>> expected;
        if (body[v] == 0) {
          expected = {0, kAirDensity};
          outsideBodyBefore += extension[5] == '\0' ? 1 : 0;
          notAirBefore += extension[5] == '\0' && before->materialIndices[v] != 0 ? 1 : 0;
        }
        if (spine[v] != 0) {
          expected = {static_cast<std::uint16_t>(implant), kImplantDensity};
        }
        if (lungs[v] != 0) {
          expected = {water, kWaterDensity};
        }
        const std::pair<std::uint16_t, float> got{after->materialIndices[v], after->densities[v]};
        const std::pair<std::uint16_t, float> plainValue{plainFile->materialIndices[v],
                                                         plainFile->densities[v]};
        if (expected) {
          EXPECT_EQ(got.first, expected->first) << name << extension << " voxel " << v;
          EXPECT_NEAR(got.second, expected->second, expected->second * 1e-5)
              << name << extension << " voxel " << v;
        }
        else {
          EXPECT_EQ(got, plainValue) << name << extension << " voxel " << v;
        }
      }
    }
  }
  // The couch (and some air) lay outside BODY: there were voxels to clear.
  EXPECT_GT(outsideBodyBefore, 0u);
  EXPECT_GT(notAirBefore, 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StructureOverrideTest,
                         ::testing::Values(Layout{false, 1}, Layout{true, 1}, Layout{false, 2},
                                           Layout{true, 2}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param.merged ? "Merged" : "PerSlice") +
                                  "Compression" + std::to_string(info.param.compression);
                         });

struct RefusedCase
{
  const char* name;
  const char* options;
  int status;
  const char* message;
};

class StructureOverrideRefusalTest : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(StructureOverrideRefusalTest, IsRefusedBeforeAnythingIsWritten)
{
  const RefusedCase& refused = GetParam();
  const TempDir dir("dicomphantom-override-refused-");
  MakeSample(dir.Path(), 1);
  const ProgramRun run =
      RunCommandLine(dir.Path(), kBin + "/dicom-convert --merge " + refused.options + " .");
  EXPECT_EQ(run.status, refused.status) << run.out << run.err;
  EXPECT_NE(run.err.find(refused.message), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.Path() / "ALL.tvox"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StructureOverrideRefusalTest,
    ::testing::Values(
        RefusedCase{"NoStructures", "--override Spine=G4_WATER", 2, "--structures FILE|auto"},
        RefusedCase{"NoEquals", "--structures auto --override Spine", 2,
                    "'Spine' is not ROI=MATERIAL[:DENSITY]"},
        RefusedCase{"ZeroDensity", "--structures auto --override Spine=G4_WATER:0", 2,
                    "'Spine=G4_WATER:0' is not"},
        RefusedCase{"NoSuchFile", "--structures nothing.dcm --override Spine=G4_WATER", 12,
                    "nothing.dcm is no structure set of the folder"},
        RefusedCase{"NoSuchRoi", "--structures auto --override Heart=G4_WATER", 12,
                    "holds no ROI named 'Heart'"},
        RefusedCase{"UnknownDensity", "--structures auto --override Spine=Steel", 12,
                    "the density of Steel is not known"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });
}  // namespace
