// dicom-convert --structures with --override and --outside on the sample
// (its couch under the body, its structures.dcm): every voxel an override
// takes carries its material and density in both files of every phantom,
// per slice and merged, compressed and not; every other voxel is as a run
// without structures wrote it; and the command lines and structure sets
// that can't be used are refused before anything is converted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DicomStructureSet.hh"
#include "DicomVoxelPhantom.hh"
#include "ProgramRun.hh"
#include "TempDir.hh"

namespace
{
namespace fs = std::filesystem;
// DICOM_BIN_DIR comes from the build as a macro and has to expand to a string; the tools are run
// from there while the working directory is a temporary folder.
const std::string kBin = DICOM_BIN_DIR;

// The sample's nominal air of Geant4's NIST table, and the test's implant.
constexpr float kAirDensity = 0.00120479f;
// Has to agree with the 4.5 in --override Spine=Implant:4.5 below. No density is given for water
// or air on that command line, so for those the converter has to supply the figures expected here.
constexpr float kImplantDensity = 4.5f;
constexpr float kWaterDensity = 1.f;

// One way of laying out the phantoms. The two fields reach different tools: merged becomes an
// option of dicom-convert, compression one of dicom-index, so MakeSample must be told it before
// any conversion.
struct Layout
{
  bool merged;
  int compression;
};

// The trailing space is part of the result, so it can be spliced straight in front of the next
// option or the folder; per slice it is empty and adds nothing.
std::string ModeOf(const Layout& layout)
{
  return layout.merged ? "--merge " : "";
}

// The sample, indexed with the compression, in `dir`.
void MakeSample(const fs::path& dir, int compression)
{
  // ASSERT_EQ needs a void function and on failure leaves only this helper; the calling test runs
  // on. The 4 slices fix the names in PhantomNames, and the 40 x 40 pixels fix kNx and kNy in the
  // preview test.
  ASSERT_EQ(RunCommandLine(dir, kBin + "/dicom-sample --slices 4 --rows 40 --columns 40 .").status,
            0);
  ASSERT_EQ(RunCommandLine(dir, kBin + "/dicom-index --force --compression " +
                                    std::to_string(compression) + " .")
                .status,
            0);
}

// The sample converted merged with `options` (--structures ...), in `dir`.
void ConvertSample(const fs::path& dir, const std::string& options)
{
  // Compression 1 matters to the preview test, which indexes the masks as 40 x 40 voxels per
  // layer.
  MakeSample(dir, 1);
  ASSERT_EQ(RunCommandLine(dir, kBin + "/dicom-convert --merge --quiet " + options + " .").status,
            0);
}

// File names without extension: callers add .tvox, .tvoxb or .json. The per-slice list has to
// follow the --slices 4 of MakeSample.
std::vector<std::string> PhantomNames(const Layout& layout)
{
  if (layout.merged) {
    return {"ALL"};
  }
  return {"slice001", "slice002", "slice003", "slice004"};
}

// Rasterizes a copy of the set cut down to the one ROI, so the first mask returned is the one
// wanted. The result of Find is dereferenced unchecked: the ROI must be in the set. A voxel of the
// result is nonzero inside the ROI.
std::vector<std::uint8_t> MaskOf(const DicomStructureSet& set, const std::string& roi,
                                 const DicomStructureGrid& grid)
{
  DicomStructureSet one = set;
  one.rois = {*set.Find(roi)};
  return RasterizeDicomStructures(one, grid).front().Voxels(grid);
}

// Binary mode keeps the image bytes that follow the MetaImage and PPM headers unchanged. A file
// that can't be opened gives an empty string, not an error.
std::string ReadText(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The voxels of a MetaImage written with its data in the file.
std::vector<std::uint8_t> MetaImageVoxels(const fs::path& path)
{
  const std::string text = ReadText(path);
  // This entry closes a MetaImage header, so the voxels start at the byte after its newline and
  // run to the end of the file.
  const std::string end = "ElementDataFile = LOCAL\n";
  const std::size_t data = text.find(end);
  // Without the marker the result is empty, so a comparison with a real mask fails instead of
  // taking header bytes for voxels.
  if (data == std::string::npos) {
    return {};
  }
  return std::vector<std::uint8_t>(text.begin() + static_cast<std::ptrdiff_t>(data + end.size()),
                                   text.end());
}

// Each ROI's mask as the sidecar of phantom `name` records it, by ROI name.
std::map<std::string, std::vector<std::uint8_t>> RecordedMasks(const fs::path& dir,
                                                               const std::string& name)
{
  // parse and at() throw on a missing file or key, which GoogleTest reports as a failure of the
  // running test. The mask entries are file names relative to `dir`.
  const nlohmann::json sidecar = nlohmann::json::parse(ReadText(dir / (name + ".json")));
  std::map<std::string, std::vector<std::uint8_t>> masks;
  for (const nlohmann::json& roi : sidecar.at("structures").at("rois")) {
    masks[roi.at("name").get<std::string>()] =
        MetaImageVoxels(dir / roi.at("mask").get<std::string>());
  }
  return masks;
}

class StructureOverrideTest : public ::testing::TestWithParam<Layout>
{
};

// Converts two equal samples, one plain and one with overrides. The plain run supplies the values
// of untouched voxels; for the others the expected values are worked out from ROI masks rasterized
// here, independently of what the converter recorded.
TEST_P(StructureOverrideTest, OverriddenVoxelsCarryTheirMaterialInBothFiles)
{
  const Layout layout = GetParam();
  const TempDir plain("dicomphantom-override-plain-");
  const TempDir overridden("dicomphantom-override-");
  MakeSample(plain.Path(), layout.compression);
  MakeSample(overridden.Path(), layout.compression);
  ASSERT_EQ(RunCommandLine(plain.Path(), kBin + "/dicom-convert " + ModeOf(layout) + ".").status,
            0);
  // Spine inside BODY, Lungs inside BODY: BODY's air first, then the two.
  const ProgramRun run = RunCommandLine(
      overridden.Path(), kBin + "/dicom-convert " + ModeOf(layout) +
                             "--structures auto --outside BODY=G4_AIR "
                             "--override Spine=Implant:4.5 --override Lungs=G4_WATER .");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("voxels overridden by structures"), std::string::npos) << run.out;

  const DicomStructureSetReading reading =
      ReadDicomStructureSet((overridden.Path() / "structures.dcm").string(), "structures.dcm");
  ASSERT_TRUE(reading.set) << reading.problem;
  // Summed over all phantoms and checked at the end, so the test can't pass on a sample where
  // --outside had nothing to change.
  std::uint64_t outsideBodyBefore = 0, notAirBefore = 0;
  for (const std::string& name : PhantomNames(layout)) {
    const std::optional<DicomVoxelPhantom> before =
        ReadDicomVoxelPhantom((plain.Path() / (name + ".tvox")).string());
    // The frame is demanded first because the grid's optional is dereferenced unchecked on the
    // next line.
    ASSERT_TRUE(before && before->patientFrame) << name;
    const DicomStructureGrid grid = *DicomStructureGridOf(*before);
    const std::vector<std::uint8_t> body = MaskOf(*reading.set, "BODY", grid);
    const std::vector<std::uint8_t> spine = MaskOf(*reading.set, "Spine", grid);
    const std::vector<std::uint8_t> lungs = MaskOf(*reading.set, "Lungs", grid);
    // The masks beside the phantom are the rasterizer's on its grid.
    const std::map<std::string, std::vector<std::uint8_t>> recorded =
        RecordedMasks(overridden.Path(), name);
    // Couch appears in none of the options above, yet its mask is expected beside the phantom too.
    for (const char* roi : {"BODY", "Spine", "Lungs", "Couch"}) {
      EXPECT_EQ(recorded.at(roi), MaskOf(*reading.set, roi, grid)) << name << " " << roi;
    }
    // A new material goes to the end of the list, so its index is the old count: after materials 0
    // to 2 it would be 3.
    const std::size_t implant = before->MaterialCount();
    // Were G4_WATER not in the list, find would return the end and this would equal the implant's
    // index; the plain phantom has to contain water already.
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
      // Three materials are asked for but only one name is added, as G4_AIR and G4_WATER are
      // expected to be there already.
      std::vector<G4String> names = before->materialNames;
      names.push_back("Implant");
      ASSERT_EQ(after->materialNames, names) << name << extension;
      ASSERT_EQ(after->VoxelCount(), before->VoxelCount());
      for (std::size_t v = 0; v < after->VoxelCount(); ++v) {
        // Stays empty for a voxel no override takes. The three ifs follow the order of precedence,
        // each replacing the one before: a voxel in both Spine and Lungs would be expected as
        // water, because Lungs comes last on the command line.
        std::optional<std::pair<std::uint16_t, float>> expected;
        if (body[v] == 0) {
          // Index 0 is air here, so G4_AIR has to be the first material of the phantom.
          expected = {0, kAirDensity};
          // Character 5 is the terminating null in ".tvox" but 'b' in ".tvoxb", so each voxel is
          // counted for the text file alone and not twice.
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
          // Relative tolerance, 4.5e-5 for the implant's 4.5, which leaves room for the rounding
          // of densities in the text file.
          EXPECT_NEAR(got.second, expected->second, expected->second * 1e-5)
              << name << extension << " voxel " << v;
        }
        else {
          // Exact comparison works because both values were read from files of the same format and
          // so carry the same digits.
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
                           // GoogleTest wants unique names of letters, digits and underscores;
                           // this gives for example PerSliceCompression2.
                           return std::string(info.param.merged ? "Merged" : "PerSlice") +
                                  "Compression" + std::to_string(info.param.compression);
                         });

// phantom-info --structures on the overridden merged phantom: each ROI's
// voxels, volume and mass are those of its mask beside the phantom (read as
// the MetaImage it is) and of the phantom's own densities; the couch is air.
TEST(StructureFiguresTest, PhantomInfoFiguresMatchTheMasks)
{
  const TempDir dir("dicomphantom-structure-figures-");
  ConvertSample(dir.Path(), "--structures auto --outside BODY=G4_AIR");
  const ProgramRun info =
      RunCommandLine(dir.Path(), kBin + "/phantom-info ALL.tvox --structures structures.dcm");
  ASSERT_EQ(info.status, 0) << info.err;
  const std::optional<DicomVoxelPhantom> phantom =
      ReadDicomVoxelPhantom((dir.Path() / "ALL.tvox").string());
  ASSERT_TRUE(phantom);
  // The sides are in mm, Geant4's length unit, so their product is divided by 1000: 2 x 2 x 5 mm
  // would be 0.02 cm3.
  const G4ThreeVector size = phantom->VoxelSize();
  const double voxelCm3 = size.x() * size.y() * size.z() / 1000.;
  // Groups 1 to 4 are name, voxel count, volume and mass. The tail takes the rest of the line, so
  // that the Couch check below can look for its material in the whole match.
  const std::regex line(
      R"(phantom-info: ROI \d+ (\w+): (\d+) voxels, ([0-9.e+-]+) cm3, ([0-9.e+-]+) g[^\n]*)");
  // An smatch keeps iterators into info.out and not a copy of the text, so `info` must outlive
  // this map.
  std::map<std::string, std::smatch> printed;
  for (auto it = std::sregex_iterator(info.out.begin(), info.out.end(), line);
       it != std::sregex_iterator(); ++it) {
    printed[(*it)[1]] = *it;
  }
  for (const auto& [roi, mask] : RecordedMasks(dir.Path(), "ALL")) {
    ASSERT_EQ(printed.count(roi), 1u) << roi << "\n" << info.out;
    const std::smatch& figures = printed.at(roi);
    std::uint64_t voxels = 0;
    double mass = 0.;
    for (std::size_t v = 0; v < mask.size(); ++v) {
      // Adding the mask values counts voxels only because the masks hold 0 and 1.
      voxels += mask[v];
      mass += mask[v] != 0 ? phantom->densities[v] * voxelCm3 : 0.;
    }
    EXPECT_EQ(std::stoull(figures[2]), voxels) << roi;
    // Allows 1e-5 cm3 per voxel, so 1000 voxels may be off by 0.01 cm3. The mass below has a
    // relative tolerance plus a small floor for an ROI of zero mass.
    EXPECT_NEAR(std::stod(figures[3]), static_cast<double>(voxels) * voxelCm3, 1e-5 * voxels)
        << roi;
    EXPECT_NEAR(std::stod(figures[4]), mass, 1e-5 * mass + 1e-9) << roi;
  }
  EXPECT_NE(info.out.find("Couch: "), std::string::npos);
  EXPECT_NE(printed.at("Couch").str().find("; G4_AIR "), std::string::npos) << info.out;
}

// dicom-intersect --structure: the sub-phantom holds exactly the ROI's
// voxels (the mask dicom-convert wrote beside the phantom), each with the
// phantom's material index; an ROI the set lacks is refused.
TEST(StructureSubPhantomTest, HoldsTheRoiVoxels)
{
  const TempDir dir("dicomphantom-structure-subphantom-");
  ConvertSample(dir.Path(), "--structures auto");
  const std::optional<DicomVoxelPhantom> phantom =
      ReadDicomVoxelPhantom((dir.Path() / "ALL.tvox").string());
  ASSERT_TRUE(phantom);
  const std::map<std::string, std::vector<std::uint8_t>> masks = RecordedMasks(dir.Path(), "ALL");
  // Both rounds write roi.tvoxp, so each result must be read before the next run replaces it.
  for (const char* roi : {"Spine", "BODY"}) {
    const ProgramRun run = RunCommandLine(
        dir.Path(), kBin + "/dicom-intersect ALL.tvox --structures structures.dcm --structure " +
                        roi + " -o roi.tvoxp");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::optional<DicomVoxelPhantom> sub =
        ReadDicomVoxelPhantom((dir.Path() / "roi.tvoxp").string());
    ASSERT_TRUE(sub && sub->subPhantom) << roi;
    const std::vector<std::uint8_t>& mask = masks.at(roi);
    // The sub-phantom keeps the whole grid and marks what lies outside, so one index v means the
    // same voxel in the mask, the phantom and the sub-phantom.
    ASSERT_EQ(sub->VoxelCount(), mask.size());
    ASSERT_TRUE(sub->unplacedRows.empty()) << roi << ": the ROI is convex along X";
    std::uint64_t inside = 0;
    for (std::size_t v = 0; v < mask.size(); ++v) {
      const bool held = sub->materialIndices[v] != DicomVoxelPhantom::kOutsideSolid;
      // An ASSERT, so that a shifted mask stops at its first wrong voxel instead of reporting
      // thousands.
      ASSERT_EQ(held, mask[v] != 0) << roi << " voxel " << v;
      inside += held ? 1 : 0;
      if (held) {
        EXPECT_EQ(sub->materialIndices[v], phantom->materialIndices[v]) << roi << " voxel " << v;
      }
    }
    EXPECT_NE(run.out.find("inside the solid " + std::to_string(inside) + " voxels"),
              std::string::npos)
        << run.out;
  }
  const ProgramRun refused = RunCommandLine(
      dir.Path(), kBin + "/dicom-intersect ALL.tvox --structures structures.dcm --structure Heart");
  EXPECT_EQ(refused.status, 8);
  EXPECT_NE(refused.err.find("holds no ROI named 'Heart'"), std::string::npos) << refused.err;
}

// phantom-preview --structures: on both maps of an axial slice the pixels
// in the Spine's colour are exactly those on the boundary of its mask as
// the map shows it (a pixel showing a voxel of the mask beside one that
// doesn't, or at the map's edge), each pixel showing the voxel under its
// centre.
TEST(StructurePreviewTest, OutlinesSitOnTheMaskBoundaries)
{
  const TempDir dir("dicomphantom-structure-preview-");
  ConvertSample(dir.Path(), "--structures auto");
  const ProgramRun run =
      RunCommandLine(dir.Path(), kBin +
                                     "/phantom-preview ALL.tvox --structures structures.dcm "
                                     "--slice 2 --verbose -o spine.ppm");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::regex mapLine(R"((material|density) map at (\d+),(\d+) size (\d+)x(\d+))");
  const std::string ppm = ReadText(dir.Path() / "spine.ppm");
  std::istringstream head(ppm);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  head >> magic >> width >> height >> maximum;
  // Counted back from the end of the file, 3 bytes a pixel, so the exact length of the header
  // needn't be known. This relies on nothing following the pixels.
  const std::size_t pixels = ppm.size() - static_cast<std::size_t>(width) * height * 3;
  const auto colourAt = [&](int x, int y) {
    const std::size_t at = pixels + (static_cast<std::size_t>(y) * width + x) * 3;
    // char may be signed, in which case 255 would read as -1 and never match the colour; hence the
    // cast.
    return std::array<int, 3>{static_cast<unsigned char>(ppm[at]),
                              static_cast<unsigned char>(ppm[at + 1]),
                              static_cast<unsigned char>(ppm[at + 2])};
  };
  const std::vector<std::uint8_t> spine = RecordedMasks(dir.Path(), "ALL").at("Spine");
  const std::array<int, 3> spineColour{255, 255, 0};  // the sample's Spine
  // kLayer is the --slice 2 of the command line, counted from 0: its voxels start at 2 * 40 * 40 =
  // 3200 in the mask.
  constexpr int kNx = 40, kNy = 40, kLayer = 2;
  int maps = 0;
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), mapLine);
       it != std::sregex_iterator(); ++it, ++maps) {
    const int x0 = std::stoi((*it)[2]), y0 = std::stoi((*it)[3]);
    const int w = std::stoi((*it)[4]), h = std::stoi((*it)[5]);
    const auto inside = [&](int px, int py) {
      // Anything off the map counts as outside, which turns mask pixels at the map's border into
      // outline.
      if (px < 0 || py < 0 || px >= w || py >= h) {
        return false;
      }
      // In a map 400 pixels wide, pixel 15 has its centre at 15.5 * 40 / 400 = 1.55 and shows
      // voxel 1. The min keeps rounding from reaching voxel 40.
      const int vx = std::min(kNx - 1, static_cast<int>((px + 0.5) * kNx / w));
      const int vy = std::min(kNy - 1, static_cast<int>((py + 0.5) * kNy / h));
      return spine[(static_cast<std::size_t>(kLayer) * kNy + vy) * kNx + vx] != 0;
    };
    int outline = 0;
    for (int py = 0; py < h; ++py) {
      for (int px = 0; px < w; ++px) {
        // Only the four direct neighbours count; a pixel whose sole outside neighbour is diagonal
        // is not outline.
        const bool edge = inside(px, py) && !(inside(px - 1, py) && inside(px + 1, py) &&
                                              inside(px, py - 1) && inside(px, py + 1));
        outline += edge ? 1 : 0;
        // Comparing the two truths catches both a gap in the outline and a stray pixel of that
        // colour elsewhere.
        EXPECT_EQ(colourAt(x0 + px, y0 + py) == spineColour, edge)
            << (*it)[1] << " map pixel " << px << "," << py;
      }
    }
    // Without this, a slice the Spine doesn't reach would pass with nothing drawn.
    EXPECT_GT(outline, 0) << (*it)[1] << " map";
  }
  EXPECT_EQ(maps, 2) << run.out;
}

// One command line that must fail. Status 2 goes with options wrong in themselves, 12 with options
// that don't fit the folder's structure set or materials. `message` need only be part of the error
// output, and `name` becomes part of the test's name.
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
  // ALL.tvox is what --merge would have written, so its absence shows that the refusal came before
  // the phantom.
  EXPECT_FALSE(fs::exists(dir.Path() / "ALL.tvox"));
}

// In the last case Steel comes without a density and is refused, whereas Implant:4.5 above brings
// its own and G4_WATER needs none.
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
