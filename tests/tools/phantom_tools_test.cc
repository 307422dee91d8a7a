// The phantom viewing and indexing tools, run as the user runs them:
// phantom-info's figures for a small phantom, phantom-preview's pixels (read
// back from its PPM output) and image sizes, and dicom-index's ordering,
// warnings and refusal to overwrite. The previews of the synthetic sample are
// also rendered through the preview library, to look at known places of its chest.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BitmapFont.hh"
#include "DicomVoxelPhantom.hh"
#include "DicomWriter.hh"
#include "PatientOrientation.hh"
#include "PhantomFigures.hh"
#include "PhantomPreview.hh"
#include "PreviewStyle.hh"
#include "ProgramRun.hh"
#include "Sanitizers.hh"
#include "SliceNames.hh"
#include "SmallFileSystem.hh"
#include "SubPhantomFigures.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
const std::string kBinDir = DICOM_BIN_DIR;

// A fresh folder per test, removed afterwards.
class ToolTest : public ::testing::Test
{
 protected:
  // Runs a tool of build/bin in the test's folder.
  ProgramRun Run(const std::string& tool, const std::string& arguments) const
  {
    return RunCommandLine(dir_, "'" + kBinDir + "/" + tool + "' " + arguments);
  }

  const TempDir tempDir_{"phantom_tools_" + CurrentTestFolderName() + "_"};
  const fs::path& dir_ = tempDir_.Path();
};

// Every line a tool writes itself carries its name.
void ExpectAllLinesPrefixed(const std::string& text, const std::string& tool)
{
  for (const std::string& line : Lines(text)) {
    EXPECT_EQ(line.rfind(tool + ": ", 0), 0u) << line;
  }
}

// --- phantom-info ------------------------------------------------------------------------

// 3 x 2 x 2 voxels of 2 x 2 x 2.5 mm (10 mm3); index 3 is past the three
// materials, and one density is -1.
const char* const kSmallPhantom =
    "3\n0 G4_AIR\n1 G4_WATER\n2 G4_BONE_CORTICAL_ICRP\n3 2 2\n-3 3\n-2 2\n0 5\n"
    "0 1 1 \n2 0 3 \n"
    "1 1 1 \n0 0 2 \n"
    "0.001 1 1.02 1.9 \n-1 5 0.98 1 1.04 0.002 \n0.001 1.85 ";

TEST_F(ToolTest, PhantomInfoGivesTheFiguresOfEachMaterial)
{
  WriteText(dir_ / "small.tvox", kSmallPhantom);
  const ProgramRun result = Run("phantom-info", "small.tvox");
  ASSERT_EQ(result.status, 0) << result.err;
  ExpectAllLinesPrefixed(result.out, "phantom-info");
  EXPECT_NE(result.out.find("voxels 3 x 2 x 2 = 12\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("voxel size 2 x 2 x 2.5 mm (10 mm3)\n"), std::string::npos);
  EXPECT_NE(result.out.find("extent X -3 to 3 mm, Y -2 to 2 mm, Z 0 to 5 mm\n"), std::string::npos);

  // index, name, voxels, fraction, volume (cm3), min, mean, max density
  const std::vector<std::vector<std::string>> expectedRows = {
      {"0", "G4_AIR", "4", "0.333333", "0.04", "-1", "-0.249", "0.002"},
      {"1", "G4_WATER", "5", "0.416667", "0.05", "0.98", "1.008", "1.04"},
      {"2", "G4_BONE_CORTICAL_ICRP", "2", "0.166667", "0.02", "1.85", "1.875", "1.9"},
      {">=3", "(out", "of", "range)", "1", "0.0833333", "0.01", "5", "5", "5"}};
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(result.out)) {
    const std::vector<std::string> words = Words(line);
    rows.emplace_back(words.begin() + 1, words.end());
  }
  for (const std::vector<std::string>& expected : expectedRows) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), expected), rows.end())
        << expected[1] << " row missing or wrong in\n"
        << result.out;
  }
  EXPECT_NE(result.out.find("warning: 1 voxel has a material index of 3 or more"),
            std::string::npos);
  EXPECT_NE(result.out.find("warning: 1 voxel has density -1"), std::string::npos);
}

TEST_F(ToolTest, PhantomInfoWarnsOnlyAboutWhatIsWrong)
{
  WriteText(dir_ / "clean.tvox", "1\n0 G4_WATER\n2 1 1 \n-1 1\n-1 1\n0 1\n0 0 \n1 1.01 ");
  const ProgramRun result = Run("phantom-info", "clean.tvox");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find("warning"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("out of range"), std::string::npos) << result.out;
}

struct BrokenPhantomCase
{
  const char* name;
  const char* text;  // nullptr: no file at all
  const char* expectedReport;
};

const std::string kHead = "1\n0 G4_WATER\n";

TEST_F(ToolTest, PhantomReaderRefusesBrokenFilesWithAClearReport)
{
  const std::vector<BrokenPhantomCase> cases = {
      {"missing file", nullptr, "no such file"},
      {"empty file", "",
       "Truncated phantom file: broken.tvox: the file ends before the material count"},
      {"word for a count", "one\n0 G4_WATER\n", "the material count at line 1 is 'one'"},
      {"too few densities", "1\n0 W\n2 2 1\n0 1\n0 1\n0 1\n0 0 \n0 0 \n1 1 1 ",
       "the file ends before density 3 of 4"},
      {"word among indices", "1\n0 W\n2 2 1\n0 1\n0 1\n0 1\n0 0 \n0 x \n1 1 1 1 ",
       "material index 3 of 4 at line 8 is 'x'"},
      {"negative index", "1\n0 W\n2 1 1\n0 1\n0 1\n0 1\n0 -1 \n1 1 ", "is '-1'"},
      // The mark of voxels outside a sub-phantom's solid would otherwise pass
      // for one, and the voxel would belong to no material.
      {"sub-phantom mark as an index", "1\n0 W\n3 1 1\n0 1\n0 1\n0 1\n0 65535 0 \n1 1 1 ",
       "material index 1 of 3 is 65535, which marks voxels outside a sub-phantom's solid"},
      {"index past what the voxels hold", "1\n0 W\n3 1 1\n0 1\n0 1\n0 1\n0 4294967295 0 \n1 1 1 ",
       "material index 1 of 3 is 4294967295, past the largest index a phantom holds (65534)"},
      {"zero voxel count", "1\n0 W\n0 2 1\n0 1\n0 1\n0 1\n", "the voxel count along X is 0"},
      {"absurd voxel counts", "1\n0 W\n100000 100000 100000\n0 1\n0 1\n0 1\n0 0 1 1",
       "the head promises 100000 x 100000 x 100000 voxels, but the rest of the file"},
      {"absurd material count", "4000000000\n0 W\n", "the material count 4000000000 is more"},
      {"reversed extent", "1\n0 W\n1 1 1\n0 1\n2 1\n0 1\n0 \n1 ", "the Y extent runs from 2 to 1"},
  };
  for (const BrokenPhantomCase& broken : cases) {
    SCOPED_TRACE(broken.name);
    fs::remove(dir_ / "broken.tvox");
    if (broken.text != nullptr) {
      WriteText(dir_ / "broken.tvox", broken.text);
    }
    for (const char* tool : {"phantom-info", "phantom-preview"}) {
      const ProgramRun result = Run(tool, "broken.tvox");
      EXPECT_EQ(result.status, 3) << tool;
      EXPECT_NE(result.err.find(std::string(tool) + ": FatalException: ReadDicomVoxelPhantom: "),
                std::string::npos)
          << result.err;
      EXPECT_NE(result.err.find(broken.expectedReport), std::string::npos) << result.err;
      EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
      EXPECT_TRUE(result.out.empty()) << result.out;
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "broken.png"));
}

// --- sub-phantoms ----------------------------------------------------------------------

// The words of phantom-info's table row of a material, after the prefix.
std::vector<std::string> TableRow(const std::string& out, const std::string& name)
{
  for (const std::string& line : Lines(out)) {
    const std::vector<std::string> words = Words(line);
    if (words.size() > 2 && words[2] == name) {
      return {words.begin() + 1, words.end()};
    }
  }
  return {};
}

// A ball (convex) and a ring (a tube with a hole: rows through the hole
// list fewer voxels than their range) cut from the converted sample; what
// phantom-info says of each agrees with the file's own lines.
TEST_F(ToolTest, PhantomInfoFiguresOfASubPhantomAgreeWithItsInsideVoxels)
{
  ASSERT_EQ(Run("dicom-sample", "--slices 3 --rows 32 --columns 32 series").status, 0);
  ASSERT_EQ(Run("dicom-convert", "--merge series").status, 0);
  const struct
  {
    const char* solid;
    bool concave;
  } cases[] = {{"ORB 8", false}, {"TUBS 4 10 6 0 360", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.solid);
    ASSERT_EQ(Run("dicom-intersect", std::string("series/ALL.tvox "
                                                 "'/dicom/intersectWithUserVolume 0 0 0 0 0 0 ") +
                                         c.solid + "'")
                  .status,
              0);
    const SubPhantomFigures figures = FiguresOf(ReadText(dir_ / "phantom.tvoxp"));
    ASSERT_GT(figures.inside, 0u);
    EXPECT_EQ(figures.concaveRows > 0, c.concave);

    const ProgramRun info = Run("phantom-info", "phantom.tvoxp");
    ASSERT_EQ(info.status, 0) << info.err;
    ExpectAllLinesPrefixed(info.out, "phantom-info");
    EXPECT_NE(info.out.find("outside the solid " + std::to_string(figures.voxels - figures.inside) +
                            " voxels\n"),
              std::string::npos)
        << info.out;
    EXPECT_EQ(info.out.find("note: ") != std::string::npos, c.concave) << info.out;
    double totalMass = 0;
    for (std::size_t index = 0; index < figures.names.size(); ++index) {
      SCOPED_TRACE(figures.names[index]);
      const std::size_t count = figures.VoxelsOf(index);
      const double mass = figures.MassOf(index);
      totalMass += mass;
      // index, name, voxels, fraction, volume, mass, min, mean, max
      const std::vector<std::string> row = TableRow(info.out, figures.names[index]);
      ASSERT_EQ(row.size(), 9u) << info.out;
      EXPECT_EQ(std::stoul(row[2]), count);
      EXPECT_NEAR(std::stod(row[3]), static_cast<double>(count) / figures.inside, 1e-5);
      EXPECT_NEAR(std::stod(row[5]), mass, 1e-5 * mass + 1e-9);
    }
    const std::string insideLine =
        "inside the solid " + std::to_string(figures.inside) + " voxels, ";
    const std::size_t at = info.out.find(insideLine);
    ASSERT_NE(at, std::string::npos) << info.out;
    const std::vector<std::string> words = Words(info.out.substr(at + insideLine.size()));
    EXPECT_NEAR(std::stod(words.at(0)), figures.inside * figures.voxelVolumeCm3, 1e-5);
    EXPECT_NEAR(std::stod(words.at(2)), totalMass, 1e-5 * totalMass);
  }
}

// A sub-phantom of 3 x 2 x 2 voxels: row 0 of slice 0 holds voxels 1 and 2,
// row 1 of slice 1 voxel 0 alone; the other rows are outside.
const char* const kSmallSubPhantom =
    "2\n0 Bone\n1 Water\n3 2 2\n-1.5 1.5\n-1 1\n-2 2\n"
    "1 2\n-1 -1\n-1 -1\n0 0\n"
    "1 0 \n1 \n"
    "1 1.85 \n1.02 \n";

// The reader places every value at its voxel and tells the two layouts
// apart by the name, or by their content under another name.
TEST_F(ToolTest, PhantomFileReaderPlacesSubPhantomVoxelsAndTellsTheLayoutsApart)
{
  WriteText(dir_ / "cut.sub", kSmallSubPhantom);
  const std::optional<DicomVoxelPhantom> cut =
      ReadToolPhantom((dir_ / "cut.sub").string(), "cut.sub");
  ASSERT_TRUE(cut.has_value());
  EXPECT_TRUE(cut->subPhantom);
  const std::uint16_t o = DicomVoxelPhantom::kOutsideSolid;
  EXPECT_EQ(cut->materialIndices, (std::vector<std::uint16_t>{o, 1, 0, o, o, o, o, o, o, 1, o, o}));
  EXPECT_EQ(cut->densities, (std::vector<float>{0, 1, 1.85f, 0, 0, 0, 0, 0, 0, 1.02f, 0, 0}));
  EXPECT_TRUE(cut->unplacedRows.empty());

  WriteText(dir_ / "small.tvox", kSmallPhantom);
  const std::optional<DicomVoxelPhantom> text =
      ReadToolPhantom((dir_ / "small.tvox").string(), "small.tvox");
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text->subPhantom);
  EXPECT_EQ(text->materialIndices,
            ReadToolPhantom((dir_ / "small.tvox").string())->materialIndices);

  // Two voxels wide, the first row line of either layout holds two numbers:
  // only the name says.
  const std::string narrow = "1\n0 W\n2 1 1\n-1 1\n-0.5 0.5\n-1 1\n0 1\n0 0 \n1 1 \n";
  for (const char* name : {"narrow.tvoxp", "narrow.tvox"}) {
    WriteText(dir_ / name, narrow);
    const std::optional<DicomVoxelPhantom> read = ReadToolPhantom((dir_ / name).string(), name);
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(read->subPhantom, fs::path(name).extension() == ".tvoxp") << name;
  }
}

// A row 0 to 4 of which only voxels 0, 2 and 4 are inside: the file doesn't
// say which, so the row is kept apart, its figures whole.
TEST_F(ToolTest, ConcaveRowsAreCountedButNotPlaced)
{
  WriteText(dir_ / "ring.tvoxp",
            "1\n0 W\n5 1 2\n-2.5 2.5\n-0.5 0.5\n-1 1\n0 4\n1 3\n0 0 0 \n0 0 0 \n1 1 1 \n2 2 2 \n");
  const ProgramRun info = Run("phantom-info", "ring.tvoxp");
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(
      info.err.find("JustWarning: ReadDicomVoxelPhantom: Sub-phantom rows not placed: ring.tvoxp: "
                    "1 rows (the first: row 0 of slice 0, its values on line 9)"),
      std::string::npos)
      << info.err;
  EXPECT_NE(info.out.find("inside the solid 6 voxels, 0.006 cm3, 0.009 g\n"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("outside the solid 4 voxels\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("note: 3 of the inside voxels, in 1 rows"), std::string::npos);
  EXPECT_EQ(TableRow(info.out, "W"),
            (std::vector<std::string>{"0", "W", "6", "1", "0.006", "0.009", "1", "1.5", "2"}));
}

TEST_F(ToolTest, SubPhantomReaderRefusesMalformedFilesWithAClearReport)
{
  const std::string head = "1\n0 W\n3 2 1\n-1.5 1.5\n-1 1\n-1 1\n";
  const std::vector<BrokenPhantomCase> cases = {
      {"first after last", "2 0\n-1 -1\n0 \n1 \n",
       "row 0 of slice 0 (line 7) runs from 2 to 0: its first voxel comes after its last"},
      {"last past the row", "0 3\n-1 -1\n0 0 0 0 \n1 1 1 1 \n",
       "row 0 of slice 0 (line 7) runs from 0 to 3: a row has 3 voxels"},
      {"lone -1", "-1 1\n-1 -1\n", "runs from -1 to 1: only -1 -1 marks a row without"},
      {"three numbers for a range", "0 1 2\n-1 -1\n0 0 \n1 1 \n",
       "the range of row 0 of slice 0 (line 7) is '0 1 2', not two whole numbers"},
      {"word for a range", "0 2\nnone\n", "the range of row 1 of slice 0 (line 8) is 'none'"},
      {"more values than the range", "0 1\n-1 -1\n0 0 0 \n1 1 1 \n",
       "the material index line of row 0 of slice 0 (line 9) holds 3 values, but its range 0 to "
       "1 holds at most 2"},
      {"fewer values than the two ends", "0 2\n-1 -1\n0 \n1 \n",
       "holds 1 values, but its range 0 to 2 holds at most 3 inside voxels and at least 2"},
      {"density count differs", "0 2\n-1 -1\n0 0 0 \n1 1 \n",
       "the density line of row 0 of slice 0 (line 10) holds 2 values, but its material index "
       "line 3"},
      {"word among densities", "0 0\n-1 -1\n0 \nheavy \n",
       "a density of row 0 of slice 0 (line 10) is 'heavy'"},
      {"index that marks outside", "0 0\n-1 -1\n65535 \n1 \n",
       "is 65535, which marks voxels outside the solid"},
      {"missing density line", "0 0\n0 0\n0 \n0 \n1 \n",
       "Truncated phantom file: broken.tvoxp: the file ends before the density line of row 1 of "
       "slice 0"},
  };
  const std::vector<BrokenPhantomCase> grids = {
      {"rows the file can't hold", "1\n0 W\n1 2000000000 1\n-1 1\n-1 1\n-1 1\n-1 -1\n",
       "the rest of the file (7 bytes) can hold at most 1 row lines"},
      {"grid too large to lay out", "1\n0 W\n2000000000 1 1\n-1 1\n-1 1\n-1 1\n-1 -1\n",
       "voxels, more than the 536870912 that a sub-phantom is read with"},
  };
  std::vector<std::pair<BrokenPhantomCase, std::string>> files;
  for (const BrokenPhantomCase& broken : cases) {
    files.emplace_back(broken, head + broken.text);
  }
  for (const BrokenPhantomCase& broken : grids) {
    files.emplace_back(broken, broken.text);
  }
  for (const auto& [broken, text] : files) {
    SCOPED_TRACE(broken.name);
    WriteText(dir_ / "broken.tvoxp", text);
    const ProgramRun result = Run("phantom-info", "broken.tvoxp");
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("phantom-info: FatalException: ReadDicomVoxelPhantom: "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(broken.expectedReport), std::string::npos) << result.err;
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

// --- phantom-preview -----------------------------------------------------------------------

struct PpmImage
{
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;

  std::array<int, 3> At(int x, int y) const
  {
    const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 3;
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2]};
  }
};

PpmImage ReadPpm(const fs::path& path)
{
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  PpmImage image;
  file >> magic >> image.width >> image.height >> maximum;
  file.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maximum, 255);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  file.read(reinterpret_cast<char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
  EXPECT_TRUE(file) << "short PPM file " << path;
  return image;
}

// Width and height from a PNG file's signature and IHDR chunk.
std::pair<int, int> PngSize(const fs::path& path)
{
  const std::string bytes = ReadText(path);
  const std::string signature = "\x89PNG\r\n\x1a\n";
  EXPECT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), signature);
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  auto number = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
  };
  return {number(16), number(20)};
}

struct Rect
{
  int x = 0, y = 0, width = 0, height = 0;
};

struct Panels
{
  Rect material, density;
};

// The map positions that --verbose prints for the planes of one kind ("axial
// slice", "coronal plane", "sagittal plane"), by plane.
std::map<int, Panels> ParsePanels(const std::string& out, const std::string& planes = "axial slice")
{
  std::map<int, Panels> panels;
  const std::string format = "phantom-preview: " + planes +
                             " %d: material map at %d,%d size %dx%d, density map at %d,%d size "
                             "%dx%d";
  for (const std::string& line : Lines(out)) {
    int slice = 0;
    Panels p;
    const int fields = std::sscanf(line.c_str(), format.c_str(), &slice, &p.material.x,
                                   &p.material.y, &p.material.width, &p.material.height,
                                   &p.density.x, &p.density.y, &p.density.width, &p.density.height);
    if (fields == 9) {
      panels[slice] = p;
    }
  }
  return panels;
}

// The image pixel at the centre of voxel (vx, vy) of a map showing nx x ny voxels.
std::array<int, 3> VoxelPixel(const PpmImage& image, const Rect& map, int vx, int vy, int nx,
                              int ny)
{
  const int x = map.x + static_cast<int>((vx + 0.5) * map.width / nx);
  const int y = map.y + static_cast<int>((vy + 0.5) * map.height / ny);
  return image.At(x, y);
}

bool IsGray(const std::array<int, 3>& colour)
{
  return colour[0] == colour[1] && colour[1] == colour[2];
}

const std::array<int, 3> kMagenta = {255, 0, 255};
const std::array<int, 3> kBlack = {0, 0, 0};
const std::array<int, 3> kWhite = {255, 255, 255};

// 4 x 2 voxels over 8 x 8 mm: square voxel rows of tall voxels. Five
// materials; index 5 is out of range, one density is -1.
const char* const kPreviewPhantom =
    "5\n0 A\n1 B\n2 C\n3 D\n4 E\n4 2 1\n-4 4\n-4 4\n0 2\n"
    "0 1 2 3 \n4 5 0 1 \n"
    "0.001 0.3 0.95 1 \n1.6 7 -1 0.3 ";

TEST_F(ToolTest, PreviewColoursEachVoxelByMaterialAndDensity)
{
  WriteText(dir_ / "p.tvox", kPreviewPhantom);
  const ProgramRun result = Run("phantom-preview", "p.tvox -o p.ppm --verbose");
  ASSERT_EQ(result.status, 0) << result.err;
  ExpectAllLinesPrefixed(result.out, "phantom-preview");
  const std::map<int, Panels> panels = ParsePanels(result.out);
  ASSERT_EQ(panels.size(), 1u) << result.out;
  const Panels& maps = panels.at(0);
  const PpmImage image = ReadPpm(dir_ / "p.ppm");
  EXPECT_NE(result.out.find("wrote p.ppm (" + std::to_string(image.width) + " x " +
                            std::to_string(image.height) + " pixels, axial slice 0)"),
            std::string::npos)
      << result.out;

  const int indices[2][4] = {{0, 1, 2, 3}, {4, 5, 0, 1}};
  std::map<int, std::array<int, 3>> colourOfIndex;
  std::set<std::array<int, 3>> colours;
  for (int vy = 0; vy < 2; ++vy) {
    for (int vx = 0; vx < 4; ++vx) {
      const auto colour = VoxelPixel(image, maps.material, vx, vy, 4, 2);
      const int index = indices[vy][vx];
      if (colourOfIndex.count(index) != 0) {
        EXPECT_EQ(colour, colourOfIndex[index]) << "index " << index;
      }
      colourOfIndex[index] = colour;
      colours.insert(colour);
    }
  }
  EXPECT_EQ(colours.size(), 6u) << "one distinct colour per index";
  EXPECT_EQ(colourOfIndex[5], kMagenta) << "the out-of-range index";

  // Densities: grayscale rising from the lowest (black) to the highest (white); -1 in red.
  const std::vector<std::pair<int, int>> byDensity = {{0, 0}, {1, 0}, {3, 1}, {2, 0},
                                                      {3, 0}, {0, 1}, {1, 1}};
  int previous = -1;
  for (const auto& [vx, vy] : byDensity) {
    const auto colour = VoxelPixel(image, maps.density, vx, vy, 4, 2);
    EXPECT_TRUE(IsGray(colour)) << vx << "," << vy;
    EXPECT_GE(colour[0], previous) << vx << "," << vy;
    previous = colour[0];
  }
  EXPECT_EQ(VoxelPixel(image, maps.density, 0, 0, 4, 2), kBlack);
  EXPECT_EQ(VoxelPixel(image, maps.density, 1, 1, 4, 2), kWhite);
  const auto outside = VoxelPixel(image, maps.density, 2, 1, 4, 2);
  EXPECT_FALSE(IsGray(outside));
  EXPECT_GT(outside[0], 200);
  EXPECT_LT(outside[1], 100);
}

TEST_F(ToolTest, PreviewMapsFollowTheVoxelSizesNotTheVoxelCounts)
{
  struct Case
  {
    const char* extents;  // X and Y lines for 4 x 2 voxels
    double widthOverHeight;
  };
  const std::vector<Case> cases = {{"-4 4\n-4 4\n", 1.0},   // voxels 2 x 4 mm
                                   {"-4 4\n-8 8\n", 0.5},   // voxels 2 x 8 mm
                                   {"-6 6\n-1 1\n", 6.0}};  // voxels 3 x 1 mm
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extents);
    WriteText(dir_ / "p.tvox", std::string("1\n0 A\n4 2 1\n") + c.extents +
                                   "0 1\n0 0 0 0 \n0 0 0 0 \n1 1 1 1 1 1 1 1 ");
    const ProgramRun result = Run("phantom-preview", "p.tvox -o p.ppm --verbose");
    ASSERT_EQ(result.status, 0) << result.err;
    const Panels maps = ParsePanels(result.out).at(0);
    EXPECT_NEAR(static_cast<double>(maps.material.width) / maps.material.height, c.widthOverHeight,
                0.01 * c.widthOverHeight);
    EXPECT_EQ(maps.density.width, maps.material.width);
    EXPECT_EQ(maps.density.height, maps.material.height);
    EXPECT_GE(maps.density.x, maps.material.x + maps.material.width) << "side by side";
    EXPECT_EQ(maps.density.y, maps.material.y);
  }
}

std::string Repeated(const std::string& word, int times)
{
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += word;
  }
  return text;
}

// 4 x 3 x 2 voxels of 1 x 2 x 5 mm, each voxel its own material (index =
// its position in the file, x fastest), so that every voxel of a plane shows
// where it lands.
std::string DistinctVoxelsPhantom()
{
  std::string text = "24\n";
  for (int i = 0; i < 24; ++i) {
    text += std::to_string(i) + " M" + std::to_string(i) + "\n";
  }
  text += "4 3 2\n-2 2\n0 6\n0 10\n";
  for (int i = 0; i < 24; ++i) {
    text += std::to_string(i) + " ";
  }
  return text + "\n" + Repeated("1 ", 24);
}

// Each view shows its plane in its orientation (axial: Y down; coronal and
// sagittal: Z up) at the proportions of the voxel sizes: the longer side
// 512 pixels, the other 512 times the ratio of the lengths, rounded.
TEST_F(ToolTest, PreviewViewsShowTheirPlaneInItsOrientationAndProportions)
{
  WriteText(dir_ / "v.tvox", DistinctVoxelsPhantom());
  auto voxel = [](int x, int y, int z) { return (z * 3 + y) * 4 + x; };
  struct Case
  {
    const char* arguments;
    const char* plane;  // as --verbose names it
    int index;
    int width, height;                     // pixels
    int across, down;                      // voxels
    std::function<int(int, int)> voxelAt;  // the voxel at map column a, row d
  };
  const std::vector<Case> cases = {
      // 4 x 6 mm, Y down
      {"--slice 1", "axial slice", 1, 341, 512, 4, 3, [&](int a, int d) { return voxel(a, d, 1); }},
      {"--view axial", "axial slice", 1, 341, 512, 4, 3,
       [&](int a, int d) { return voxel(a, d, 1); }},
      // 4 x 10 mm, Z up
      {"--view coronal --slice 2", "coronal plane", 2, 205, 512, 4, 2,
       [&](int a, int d) { return voxel(a, 2, 1 - d); }},
      {"--view coronal", "coronal plane", 1, 205, 512, 4, 2,
       [&](int a, int d) { return voxel(a, 1, 1 - d); }},
      // 6 x 10 mm, Z up
      {"--view sagittal --slice 0", "sagittal plane", 0, 307, 512, 3, 2,
       [&](int a, int d) { return voxel(0, a, 1 - d); }},
      {"--view sagittal", "sagittal plane", 2, 307, 512, 3, 2,
       [&](int a, int d) { return voxel(2, a, 1 - d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun result =
        Run("phantom-preview", std::string("v.tvox -o v.ppm --verbose ") + c.arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string label = c.plane + std::string(" ") + std::to_string(c.index);
    EXPECT_NE(result.out.find("pixels, " + label + ")"), std::string::npos) << result.out;
    const std::map<int, Panels> panels = ParsePanels(result.out, c.plane);
    ASSERT_EQ(panels.count(c.index), 1u) << result.out;
    const Rect& map = panels.at(c.index).material;
    EXPECT_EQ(map.width, c.width);
    EXPECT_EQ(map.height, c.height);
    const PpmImage image = ReadPpm(dir_ / "v.ppm");
    for (int d = 0; d < c.down; ++d) {
      for (int a = 0; a < c.across; ++a) {
        const Rgb expected = MaterialColour(static_cast<std::uint32_t>(c.voxelAt(a, d)), 24);
        EXPECT_EQ(VoxelPixel(image, map, a, d, c.across, c.down),
                  (std::array<int, 3>{expected.r, expected.g, expected.b}))
            << "map column " << a << ", row " << d;
      }
    }
  }

  // --slice counts the planes of the view.
  const std::vector<std::pair<std::string, std::string>> outOfRange = {
      {"--slice 2", "axial slice 2 requested, but the phantom has 2 axial slices"},
      {"--view coronal --slice 3",
       "coronal plane 3 requested, but the phantom has 3 coronal planes"},
      {"--view sagittal --slice 4",
       "sagittal plane 4 requested, but the phantom has 4 sagittal planes"},
  };
  for (const auto& [arguments, report] : outOfRange) {
    SCOPED_TRACE(arguments);
    const ProgramRun result = Run("phantom-preview", "v.tvox -o w.ppm " + arguments);
    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.err.find(report), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir_ / "w.ppm"));
  }
}

// A fixed grey scale gives a density the same grey in every phantom; the
// phantoms' own ranges give it different ones.
TEST_F(ToolTest, PreviewDensityRangeFixesTheGreyOfADensityAcrossPhantoms)
{
  struct Case
  {
    const char* densities;  // of 2 x 1 x 1 voxels
    int voxel;
    int ownGrey, fixedGrey;  // with the phantom's range, with --density-range 0.5 2.5
  };
  const std::vector<Case> cases = {
      {"0.2 1", 1, 255, 64},  // 1 g/cm3: a quarter of the fixed range
      {"1 3", 0, 0, 64},
      {"0.2 1", 0, 0, 0},    // below the fixed range: black
      {"1 3", 1, 255, 255},  // above it: white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.densities) + " voxel " + std::to_string(c.voxel));
    WriteText(dir_ / "d.tvox", std::string("1\n0 A\n2 1 1\n0 2\n0 1\n0 1\n0 0 \n") + c.densities);
    for (const bool fixed : {false, true}) {
      const ProgramRun result =
          Run("phantom-preview",
              std::string("d.tvox -o d.ppm --verbose") + (fixed ? " --density-range 0.5 2.5" : ""));
      ASSERT_EQ(result.status, 0) << result.err;
      const Rect map = ParsePanels(result.out).at(0).density;
      const int grey = fixed ? c.fixedGrey : c.ownGrey;
      EXPECT_EQ(VoxelPixel(ReadPpm(dir_ / "d.ppm"), map, c.voxel, 0, 2, 1),
                (std::array<int, 3>{grey, grey, grey}))
          << (fixed ? "fixed range" : "own range");
    }
  }
}

// A sub-phantom of 3 x 2 x 1 voxels that holds voxels 1 (water) and 2 (bone)
// of row 0, as DicomIntersectVolume writes it.
const char* const kSubPhantom =
    "2\n0 Bone\n1 Water\n3 2 1\n-1.5 1.5\n-1 1\n-1 1\n1 2\n-1 -1\n1 0 \n1 1.85 \n";

// Sub-phantom voxels outside the solid are drawn as such in both maps and are
// no part of the density scale; the image is named after the file.
TEST_F(ToolTest, PreviewDrawsSubPhantomVoxelsOutsideTheSolidAsOutside)
{
  WriteText(dir_ / "phantom.tvoxp", kSubPhantom);
  const ProgramRun named = Run("phantom-preview", "phantom.tvoxp");
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_NE(named.out.find("wrote phantom.png ("), std::string::npos) << named.out;
  EXPECT_TRUE(fs::exists(dir_ / "phantom.png"));

  const ProgramRun result = Run("phantom-preview", "phantom.tvoxp -o s.ppm --verbose");
  ASSERT_EQ(result.status, 0) << result.err;
  const Panels maps = ParsePanels(result.out).at(0);
  const PpmImage image = ReadPpm(dir_ / "s.ppm");
  auto colour = [](Rgb rgb) { return std::array<int, 3>{rgb.r, rgb.g, rgb.b}; };
  for (const auto& [vx, vy] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 1}, {2, 1}}) {
    SCOPED_TRACE(std::to_string(vx) + "," + std::to_string(vy));
    for (const Rect& map : {maps.material, maps.density}) {
      const int x = map.x + static_cast<int>((vx + 0.5) * map.width / 3);
      const int y = map.y + static_cast<int>((vy + 0.5) * map.height / 2);
      EXPECT_EQ(image.At(x, y), colour(OutsideSolidColour(x, y)));
    }
  }
  EXPECT_EQ(VoxelPixel(image, maps.material, 1, 0, 3, 2), colour(MaterialColour(1, 2)));
  EXPECT_EQ(VoxelPixel(image, maps.material, 2, 0, 3, 2), colour(MaterialColour(0, 2)));
  // The scale runs over the inside voxels only, 1 to 1.85 g/cm3.
  EXPECT_EQ(VoxelPixel(image, maps.density, 1, 0, 3, 2), kBlack);
  EXPECT_EQ(VoxelPixel(image, maps.density, 2, 0, 3, 2), kWhite);
}

// The overview of a sub-phantom cuts through the voxels inside the solid,
// here two voxels in the corner x = 3, y = 0, z = 2 and 3 of 4 x 4 x 4.
TEST_F(ToolTest, PreviewOverviewOfASubPhantomCutsThroughTheSolid)
{
  std::string rows;
  for (int z = 0; z < 4; ++z) {
    for (int y = 0; y < 4; ++y) {
      rows += y == 0 && z >= 2 ? "3 3\n" : "-1 -1\n";
    }
  }
  WriteText(dir_ / "corner.tvoxp",
            "1\n0 G4_WATER\n4 4 4\n-2 2\n-2 2\n-2 2\n" + rows + "0 \n0 \n1 \n1 \n");
  const ProgramRun result = Run("phantom-preview", "corner.tvoxp");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(
      result.out.find("pixels, overview of axial slice 3, coronal plane 0, sagittal plane 3)"),
      std::string::npos)
      << result.out;
}

TEST_F(ToolTest, PreviewRefusesBadRequests)
{
  WriteText(dir_ / "p.tvox", kPreviewPhantom);
  struct Case
  {
    const char* arguments;
    int status;
    const char* report;  // on stderr
  };
  const std::vector<Case> cases = {
      {"p.tvox --slice 1", 4,
       "phantom-preview: FatalErrorInArgument: PhantomPreview: No such slice: "
       "p.tvox: axial slice 1 requested, but the phantom has 1 axial slice, numbered from 0"},
      {"p.tvox -o no/such/folder/p.png", 5, "phantom-preview: FatalException: WriteImageFile: "},
      {"p.tvox --slice 0 --all", 2, "phantom-preview: usage error: --slice and --all"},
      {"p.tvox --slice x", 2, "phantom-preview: usage error: --slice needs"},
      {"", 2, "phantom-preview: usage error: no phantom file given"},
      {"p.tvox --view oblique", 2, "phantom-preview: usage error: --view needs axial, coronal"},
      {"p.tvox --view", 2, "phantom-preview: usage error: --view needs"},
      {"p.tvox --density-range 2 1", 2, "usage error: --density-range needs MIN below MAX"},
      {"p.tvox --density-range 1 1", 2, "usage error: --density-range needs MIN below MAX"},
      {"p.tvox --density-range 0 2x", 2, "usage error: --density-range needs two numbers"},
      {"p.tvox --density-range nan 2", 2, "usage error: --density-range needs two numbers"},
      {"p.tvox --density-range 0 inf", 2, "usage error: --density-range needs two numbers"},
      {"p.tvox --density-range 1", 2, "usage error: --density-range needs two numbers"},
      // An empty name is no name, not the default one.
      {"p.tvox -o ''", 2, "phantom-preview: usage error: -o needs an image file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun result = Run("phantom-preview", c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.report), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "p.png"));
}

// Without -o the image's name says what it shows, so that no image replaces
// another: the overview keeps the phantom's name (as dicom-convert --preview
// writes it), and each view, plane and montage has a name of its own.
TEST_F(ToolTest, PreviewNamesItsImageAfterWhatItShows)
{
  WriteText(dir_ / "p.tvox",
            "2\n0 A\n1 B\n2 2 3\n0 2\n0 2\n0 3\n0 1 1 0 \n1 1 0 0 \n0 0 0 1 \n"
            "1 2 2 1 \n2 2 1 1 \n1 1 1 2 ");
  struct Case
  {
    const char* arguments;
    const char* image;
  };
  const Case cases[] = {
      {"", "p.png"},
      {"--view coronal", "p-coronal.png"},
      {"--view sagittal", "p-sagittal.png"},
      {"--view axial", "p-axial.png"},
      {"--slice 2", "p-axial-2.png"},
      {"--view coronal --slice 1", "p-coronal-1.png"},
      {"--all", "p-axial-all.png"},
      {"--view sagittal --all", "p-sagittal-all.png"},
  };
  std::map<std::string, std::string> images;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun result = Run("phantom-preview", std::string("p.tvox ") + c.arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind(std::string("phantom-preview: wrote ") + c.image + " (", 0), 0u)
        << result.out;
    images[c.image] = ReadText(dir_ / c.image);
  }
  for (const auto& [image, bytes] : images) {
    EXPECT_EQ(ReadText(dir_ / image), bytes) << image << " was replaced by a later image";
  }
  EXPECT_EQ(images.size(), std::size(cases));
}

// An image never replaces a file the preview reads: the phantom (by any
// name), its sidecar, or a file of its folder's series.
TEST_F(ToolTest, PreviewImageThatWouldReplaceAnInputIsAUsageError)
{
  fs::create_directory(dir_ / "series");
  WriteText(dir_ / "series/p.tvox", kPreviewPhantom);
  WriteText(dir_ / "series/Data.dat", "1\n1\ns1\n0\n");
  WriteText(dir_ / "series/s1.dcm", "slice");
  fs::create_symlink("series/p.tvox", dir_ / "link.png");
  const std::string outputs[] = {"series/p.tvox",   "./series/p.tvox",      "link.png",
                                 "series/p.json",   "series/Data.dat",      "series/s1.dcm",
                                 "series/s1.tvoxb", "series/CT2Density.dat"};
  const std::map<std::string, std::string> before = FolderContents(dir_);
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    const ProgramRun result = Run("phantom-preview", "series/p.tvox -o " + output);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(
        result.err.rfind(
            "phantom-preview: usage error: the image " + output + " would replace series/", 0),
        0u)
        << result.err;
    EXPECT_EQ(FolderContents(dir_), before);
  }
}

TEST_F(ToolTest, PreviewStaysWithinBoundsForAbsurdPhantoms)
{
  // 30000 slices of one voxel: a montage of all of them would be enormous or
  // unreadable, so it shows every n-th slice, in tiles of a readable size.
  WriteText(dir_ / "tall.tvox",
            "1\n0 A\n1 1 30000\n0 1\n0 1\n0 1\n" + Repeated("0 ", 30000) + Repeated("1 ", 30000));
  const ProgramRun montage = Run("phantom-preview", "tall.tvox --all --verbose");
  ASSERT_EQ(montage.status, 0) << montage.err;
  const std::map<int, Panels> tiles = ParsePanels(montage.out);
  ASSERT_GT(tiles.size(), 1u);
  const int step = std::next(tiles.begin())->first;
  ASSERT_GT(step, 1);
  EXPECT_EQ(tiles.size(), static_cast<std::size_t>((30000 + step - 1) / step));
  int expected = 0;
  for (const auto& [slice, maps] : tiles) {
    EXPECT_EQ(slice, expected);
    EXPECT_GE(maps.material.width, 64);
    expected += step;
  }
  const std::string every = step == 2 ? "2nd" : step == 3 ? "3rd" : std::to_string(step) + "th";
  EXPECT_NE(montage.out.find("every " + every + " of 30000 axial slices)"), std::string::npos)
      << montage.out;
  const auto [width, height] = PngSize(dir_ / "tall-axial-all.png");
  EXPECT_LE(static_cast<double>(width) * height, 40e6);
  EXPECT_EQ(Run("phantom-preview", "tall.tvox --slice 29999").status, 0);

  // 5000 materials: the legend lists the first ones and counts the rest.
  std::string many = "5000\n";
  for (int i = 0; i < 5000; ++i) {
    many += std::to_string(i) + " M" + std::to_string(i) + "\n";
  }
  WriteText(dir_ / "many.tvox", many + "2 1 1\n0 1\n0 1\n0 1\n0 4999 \n1 2 ");
  const ProgramRun legend = Run("phantom-preview", "many.tvox -o many.ppm");
  ASSERT_EQ(legend.status, 0) << legend.err;
  EXPECT_LT(ReadPpm(dir_ / "many.ppm").height, 2000);
}

// The sample series, converted to a merged phantom.
class SamplePreviewTest : public ToolTest
{
 protected:
  void SetUp() override
  {
    ToolTest::SetUp();
    ASSERT_EQ(Run("dicom-sample", ".").status, 0);
    const ProgramRun converted = Run("dicom-convert", ". --merge");
    ASSERT_EQ(converted.status, 0) << converted.err;
    ReadMergedPhantom();
  }

  // Material names and the material index of every voxel of ALL.tvox.
  void ReadMergedPhantom()
  {
    std::ifstream in(dir_ / "ALL.tvox");
    int count = 0;
    in >> count;
    for (int i = 0; i < count; ++i) {
      std::string index, name;
      in >> index >> name;
      names_.push_back(name);
    }
    double extent = 0;
    in >> nx_ >> ny_ >> nz_;
    for (int i = 0; i < 6; ++i) {
      in >> extent;
    }
    indices_.resize(static_cast<std::size_t>(nx_) * ny_ * nz_);
    for (int& index : indices_) {
      in >> index;
    }
    ASSERT_TRUE(in) << "ALL.tvox unreadable";
  }

  int IndexOf(const std::string& name) const
  {
    return static_cast<int>(std::find(names_.begin(), names_.end(), name) - names_.begin());
  }

  int IndexAt(int vx, int vy, int slice) const
  {
    return indices_[(static_cast<std::size_t>(slice) * ny_ + vy) * nx_ + vx];
  }

  std::vector<std::string> names_;
  int nx_ = 0, ny_ = 0, nz_ = 0;
  std::vector<int> indices_;
};

TEST_F(SamplePreviewTest, SliceShowsBodyLungsAndBoneInTheirMaterialColours)
{
  const int slice = nz_ / 2;
  const ProgramRun result =
      Run("phantom-preview", "ALL.tvox --slice " + std::to_string(slice) + " -o s.ppm --verbose");
  ASSERT_EQ(result.status, 0) << result.err;
  const Panels maps = ParsePanels(result.out).at(slice);
  const PpmImage image = ReadPpm(dir_ / "s.ppm");
  EXPECT_EQ(maps.material.width, maps.material.height) << "square pixels, square image";

  // Every voxel centre shows its index's colour: one colour per index, no colour shared.
  std::map<int, std::array<int, 3>> colourOfIndex;
  std::map<std::array<int, 3>, int> indexOfColour;
  std::map<int, std::array<int, 3>> grayOfIndex;
  for (int vy = 0; vy < ny_; ++vy) {
    for (int vx = 0; vx < nx_; ++vx) {
      const int index = IndexAt(vx, vy, slice);
      const auto colour = VoxelPixel(image, maps.material, vx, vy, nx_, ny_);
      const auto [at, added] = colourOfIndex.emplace(index, colour);
      ASSERT_EQ(at->second, colour) << "voxel " << vx << "," << vy;
      const auto [known, fresh] = indexOfColour.emplace(colour, index);
      ASSERT_EQ(known->second, index) << "voxel " << vx << "," << vy;
      grayOfIndex.emplace(index, VoxelPixel(image, maps.density, vx, vy, nx_, ny_));
    }
  }
  const int lung = IndexOf("G4_LUNG_ICRP");
  const int body = IndexOf("G4_MUSCLE_SKELETAL_ICRP");
  const int bone = IndexOf("G4_BONE_CORTICAL_ICRP");
  for (const int index : {lung, body, bone}) {
    ASSERT_EQ(colourOfIndex.count(index), 1u)
        << names_.at(static_cast<std::size_t>(index)) << " not in slice " << slice;
  }
  EXPECT_EQ(colourOfIndex.size(), indexOfColour.size());
  // Denser tissue is brighter in the density map.
  EXPECT_LT(grayOfIndex[lung][0], grayOfIndex[body][0]);
  EXPECT_LT(grayOfIndex[body][0], grayOfIndex[bone][0]);
}

// The image pixel at the centre of voxel (vx, vy) of a map drawn in `map`.
Rgb MapPixel(const RgbImage& image, const PixelRect& map, const DicomVoxelPhantom& phantom, int vx,
             int vy)
{
  const int x = map.x + static_cast<int>((vx + 0.5) * map.width / phantom.voxelsX);
  const int y = map.y + static_cast<int>((vy + 0.5) * map.height / phantom.voxelsY);
  return image.At(x, y);
}

// Places of the synthetic chest (128 x 128 pixels, middle slice) that lie
// well inside one tissue, given as voxel column and row. Row 0 is the front
// of the patient, so the spine is near the bottom of the image.
TEST_F(SamplePreviewTest, KnownPlacesOfTheChestShowTheirMaterialColours)
{
  const std::optional<DicomVoxelPhantom> phantom = ReadToolPhantom((dir_ / "ALL.tvox").string());
  ASSERT_TRUE(phantom);
  ASSERT_EQ(phantom->voxelsX, 128u);
  ASSERT_EQ(phantom->voxelsY, 128u);
  PreviewOptions options;
  options.mode = PreviewOptions::Mode::OneSlice;
  options.slice = 8;
  const std::optional<Preview> preview = RenderPreview(*phantom, "ALL.tvox", options);
  ASSERT_TRUE(preview);
  const SlicePanels& panels = preview->panels.at(0);
  // 125 mm by 125 mm: square maps, the longer side 512 pixels.
  EXPECT_EQ(panels.materialMap.width, 512);
  EXPECT_EQ(panels.materialMap.height, 512);

  struct Place
  {
    const char* what;
    int column, row;
    const char* material;
  };
  const std::vector<Place> places = {
      {"air in front of the chest", 64, 2, "G4_AIR"},
      {"fat under the skin at the front", 64, 29, "G4_ADIPOSE_TISSUE_ICRP"},
      {"muscle in front of the heart", 64, 38, "G4_MUSCLE_SKELETAL_ICRP"},
      {"centre of the lung on the left of the image", 38, 62, "G4_LUNG_ICRP"},
      {"centre of the lung on the right of the image", 89, 62, "G4_LUNG_ICRP"},
      {"inside of the vertebral body", 64, 86, "G4_B-100_BONE"},
      {"side of the vertebral rim", 69, 87, "G4_BONE_CORTICAL_ICRP"},
      {"back of the vertebral rim", 63, 92, "G4_BONE_CORTICAL_ICRP"},
      {"spinal canal", 64, 96, "G4_WATER"},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    const int index = IndexOf(place.material);
    ASSERT_LT(index, static_cast<int>(names_.size()));
    EXPECT_EQ(IndexAt(place.column, place.row, 8), index) << "the conversion";
    EXPECT_EQ(MapPixel(preview->image, panels.materialMap, *phantom, place.column, place.row),
              MaterialColour(static_cast<std::uint32_t>(index), names_.size()))
        << "the material map";
  }
}

// The maps take the phantom's physical size: a series twice as wide as tall
// gives maps twice as wide as tall, whatever the compression does to the
// voxel counts.
TEST_F(ToolTest, SamplePreviewSizeFollowsThePhysicalSizeOfTheSlice)
{
  ASSERT_EQ(Run("dicom-sample", "--slices 1 --rows 64 --columns 128 .").status, 0);
  for (const char compression : {'1', '2', '3'}) {
    SCOPED_TRACE(compression);
    std::string driver = ReadText(dir_ / "Data.dat");
    driver[0] = compression;  // the first line is the compression factor
    WriteText(dir_ / "Data.dat", driver);
    ASSERT_EQ(Run("dicom-convert", ".").status, 0);
    const std::optional<DicomVoxelPhantom> phantom =
        ReadToolPhantom((dir_ / "slice001.tvox").string());
    ASSERT_TRUE(phantom);
    EXPECT_EQ(phantom->voxelsX, 128u / static_cast<unsigned>(compression - '0'));
    const std::optional<Preview> preview = RenderPreview(*phantom, "slice001.tvox", {});
    ASSERT_TRUE(preview);
    const SlicePanels& panels = preview->panels.at(0);
    EXPECT_EQ(panels.materialMap.width, 512);
    EXPECT_EQ(panels.materialMap.height, 256);
    EXPECT_GE(preview->image.Width(), panels.densityMap.x + panels.densityMap.width);
    EXPECT_GE(preview->image.Height(), panels.densityMap.y + panels.densityMap.height);
  }
}

// The material colour at the centre of every voxel of a map of `view`, whose
// plane holds the voxels that `voxelAt(across, down)` gives, image row 0 at the top.
template <typename VoxelAt>
void ExpectMapShowsVoxels(const RgbImage& image, const PixelRect& map, int across, int down,
                          std::size_t materials, VoxelAt voxelAt)
{
  for (int d = 0; d < down; ++d) {
    for (int a = 0; a < across; ++a) {
      const int x = map.x + static_cast<int>((a + 0.5) * map.width / across);
      const int y = map.y + static_cast<int>((d + 0.5) * map.height / down);
      ASSERT_EQ(image.At(x, y),
                MaterialColour(static_cast<std::uint32_t>(voxelAt(a, d)), materials))
          << "map column " << a << ", row " << d;
    }
  }
}

// A merged phantom previews as its three central planes, each view drawn in
// its orientation (Z up in the coronal and sagittal planes), all at one scale.
TEST_F(SamplePreviewTest, DefaultIsTheOverviewOfTheThreeCentralPlanesWrittenNextToThePhantom)
{
  const ProgramRun result = Run("phantom-preview", "ALL.tvox --verbose");
  ASSERT_EQ(result.status, 0) << result.err;
  const auto [width, height] = PngSize(dir_ / "ALL.png");
  EXPECT_NE(result.out.find("phantom-preview: wrote ALL.png (" + std::to_string(width) + " x " +
                            std::to_string(height) +
                            " pixels, overview of axial slice 8, coronal plane 64, sagittal "
                            "plane 64)"),
            std::string::npos)
      << result.out;
  const Panels axial = ParsePanels(result.out).at(nz_ / 2);
  const Panels coronal = ParsePanels(result.out, "coronal plane").at(ny_ / 2);
  const Panels sagittal = ParsePanels(result.out, "sagittal plane").at(nx_ / 2);
  // 125 x 125 x 40 mm: the longest length takes 384 pixels, every map the same scale.
  EXPECT_EQ(axial.material.width, 384);
  EXPECT_EQ(axial.material.height, 384);
  EXPECT_EQ(coronal.material.width, 384);
  EXPECT_EQ(coronal.material.height, 123);
  EXPECT_EQ(sagittal.material.width, 384);
  EXPECT_EQ(sagittal.material.height, 123);

  const std::optional<DicomVoxelPhantom> phantom = ReadToolPhantom((dir_ / "ALL.tvox").string());
  ASSERT_TRUE(phantom);
  const Preview preview = RenderPreview(*phantom, "ALL.tvox", {});
  ASSERT_EQ(preview.panels.size(), 3u);
  const std::size_t materials = names_.size();
  ExpectMapShowsVoxels(preview.image, preview.panels[0].materialMap, nx_, ny_, materials,
                       [&](int a, int d) { return IndexAt(a, d, nz_ / 2); });
  ExpectMapShowsVoxels(preview.image, preview.panels[1].materialMap, nx_, nz_, materials,
                       [&](int a, int d) { return IndexAt(a, ny_ / 2, nz_ - 1 - d); });
  ExpectMapShowsVoxels(preview.image, preview.panels[2].materialMap, ny_, nz_, materials,
                       [&](int a, int d) { return IndexAt(nx_ / 2, a, nz_ - 1 - d); });

  // --all keeps the montage of the axial slices, --view coronal --all that of the rows.
  const ProgramRun axialMontage = Run("phantom-preview", "ALL.tvox --all --verbose");
  ASSERT_EQ(axialMontage.status, 0) << axialMontage.err;
  EXPECT_EQ(ParsePanels(axialMontage.out).size(), static_cast<std::size_t>(nz_));
  EXPECT_NE(axialMontage.out.find("pixels, all 16 axial slices)"), std::string::npos);
  const ProgramRun rows = Run("phantom-preview", "ALL.tvox --view coronal --all -o rows.png");
  ASSERT_EQ(rows.status, 0) << rows.err;
  EXPECT_NE(rows.out.find("pixels, all 128 coronal planes)"), std::string::npos) << rows.out;

  // A per-slice phantom file gets a single-slice image.
  const ProgramRun perSlice = Run("dicom-convert", ".");
  ASSERT_EQ(perSlice.status, 0) << perSlice.err;
  const ProgramRun single = Run("phantom-preview", "slice001.tvox");
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_NE(single.out.find("wrote slice001.png ("), std::string::npos) << single.out;
  EXPECT_NE(single.out.find("axial slice 0)"), std::string::npos) << single.out;
  EXPECT_TRUE(fs::exists(dir_ / "slice001.png"));
}

// The pixels of a label as BitmapFont draws its text, at its place, on the
// preview's background: the label's text is what the image shows.
void ExpectLabelDrawn(const RgbImage& image, const DrawnText& label)
{
  RgbImage expected(image.Width(), image.Height(), preview::kBackground);
  BitmapFont::DrawText(expected, label.x, label.y, label.text, label.colour, label.scale);
  const int width = BitmapFont::TextWidth(label.text, label.scale);
  for (int y = label.y; y < label.y + BitmapFont::TextHeight(label.scale); ++y) {
    for (int x = label.x; x < label.x + width; ++x) {
      ASSERT_EQ(image.At(x, y), expected.At(x, y)) << label.text << " at " << x << "," << y;
    }
  }
}

// ALL.json lists the sample's files in stacking order, so tile k of the
// montage, the overview's axial plane and a single slice carry the name of
// the file of slice k beside its number and Z range.
TEST_F(SamplePreviewTest, AxialLabelsCarryTheNamesOfTheSliceFiles)
{
  const std::optional<DicomVoxelPhantom> phantom = ReadToolPhantom((dir_ / "ALL.tvox").string());
  ASSERT_TRUE(phantom);
  PreviewOptions options;
  TakeSidecarBeside(options, dir_.string(), "ALL.tvox", *phantom);
  ASSERT_EQ(options.sliceNames.size(), 16u);

  options.mode = PreviewOptions::Mode::AllSlices;
  const Preview montage = RenderPreview(*phantom, "ALL.tvox", options);
  ASSERT_EQ(montage.panels.size(), 16u);
  for (std::size_t k = 0; k < 16; ++k) {
    const std::string file = "slice" + std::string(k < 9 ? "00" : "0") + std::to_string(k + 1);
    const std::string prefix = std::to_string(k) + "  " + file + "  Z ";
    EXPECT_EQ(montage.panels[k].label.text.rfind(prefix, 0), 0u) << montage.panels[k].label.text;
    ExpectLabelDrawn(montage.image, montage.panels[k].label);
  }
  EXPECT_EQ(montage.panels[7].label.text, "7  slice008  Z -2.5 to 0 mm");

  options.mode = PreviewOptions::Mode::OneSlice;
  options.slice = 7;
  const Preview single = RenderPreview(*phantom, "ALL.tvox", options);
  EXPECT_EQ(single.panels.at(0).label.text,
            "ALL.tvox   axial slice 7 [0-15]   slice008   Z -2.5 to 0 mm");
  ExpectLabelDrawn(single.image, single.panels.at(0).label);

  options.mode = PreviewOptions::Mode::Automatic;
  const Preview overview = RenderPreview(*phantom, "ALL.tvox", options);
  EXPECT_EQ(overview.panels.at(0).label.text, "axial slice 8   slice009   Z 0 to 2.5 mm");
  EXPECT_EQ(overview.panels.at(1).label.text.find("slice"), std::string::npos)
      << "a coronal plane cuts every slice";
  ExpectLabelDrawn(overview.image, overview.panels.at(0).label);

  // The tool names them too, and a sidecar that fits says nothing.
  const ProgramRun named = Run("phantom-preview", "ALL.tvox --all -o named.png");
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.err, "");
  fs::rename(dir_ / "ALL.json", dir_ / "aside.json");
  ASSERT_EQ(Run("phantom-preview", "ALL.tvox --all -o plain.png").status, 0);
  EXPECT_NE(ReadText(dir_ / "named.png"), ReadText(dir_ / "plain.png"));
}

// A sidecar that can't name the slices leaves the labels as they are without
// one, with one warning; a missing one says nothing.
TEST_F(SamplePreviewTest, SidecarThatDoesNotFitGivesNumberedLabelsAndAWarning)
{
  const std::string good = ReadText(dir_ / "ALL.json");
  fs::remove(dir_ / "ALL.json");
  const ProgramRun plain = Run("phantom-preview", "ALL.tvox --all -o plain.png");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "") << "no sidecar is no fault";
  const std::optional<DicomVoxelPhantom> phantom = ReadToolPhantom((dir_ / "ALL.tvox").string());
  ASSERT_TRUE(phantom);
  PreviewOptions options;
  options.mode = PreviewOptions::Mode::AllSlices;
  EXPECT_EQ(RenderPreview(*phantom, "ALL.tvox", options).panels.at(7).label.text,
            "7  Z -2.5 to 0 mm");

  const auto edited = [&good](const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json sidecar = nlohmann::json::parse(good);
    edit(sidecar);
    return sidecar.dump(2);
  };
  struct Case
  {
    const char* what;
    std::string text;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"one slice short", edited([](nlohmann::json& s) { s["slices"].erase(15); }),
       "it lists 15 slices, the phantom has 16"},
      {"two slices swapped",
       edited([](nlohmann::json& s) { std::swap(s["slices"][3], s["slices"][4]); }),
       "slice 3 (slice005.dcm) lies at Z -8.75 mm, outside the phantom's slice 3"},
      {"an entry without its file", edited([](nlohmann::json& s) { s["slices"][2].erase("file"); }),
       "slice 2 lacks"},
      {"another format", edited([](nlohmann::json& s) { s["format"] = "other"; }), "not a sidecar"},
      {"cut short", good.substr(0, good.size() / 2), "not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(SliceNamesFromSidecar(c.text, *phantom).problem.find(c.problem), std::string::npos)
        << SliceNamesFromSidecar(c.text, *phantom).problem;
    WriteText(dir_ / "ALL.json", c.text);
    const ProgramRun run = Run("phantom-preview", "ALL.tvox --all -o spoilt.png");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("JustWarning: PhantomPreview: Sidecar not used: ALL.json: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(dir_ / "spoilt.png"), ReadText(dir_ / "plain.png"));
  }
}

// Names too long for a tile are cut in the middle to fit it, and the frames
// of a multi-frame file, which share its name, are told apart.
TEST_F(ToolTest, LongSliceNamesFitTheirTileAndFramesAreCounted)
{
  const std::string uid = "1.2.826.0.1.3680043.9.7433.1.1.4.20261221.103742.123456789012345";
  ASSERT_EQ(uid.size(), 64u);
  WriteText(dir_ / "distinct.tvox", DistinctVoxelsPhantom());
  const std::optional<DicomVoxelPhantom> phantom =
      ReadToolPhantom((dir_ / "distinct.tvox").string());
  ASSERT_TRUE(phantom);
  const std::string sidecar = R"({"format": "dicomphantom-sidecar", "version": 1, "slices": [
      {"file": "cine.dcm", "z": 2.5}, {"file": "cine.dcm", "z": 7.5}]})";
  EXPECT_EQ(SliceNamesFromSidecar(sidecar, *phantom).names,
            (std::vector<std::string>{"cine 1/2", "cine 2/2"}));

  PreviewOptions options;
  options.mode = PreviewOptions::Mode::AllSlices;
  options.sliceNames = {uid, uid};
  const Preview montage = RenderPreview(*phantom, "distinct.tvox", options);
  for (const SlicePanels& tile : montage.panels) {
    const std::string& text = tile.label.text;
    SCOPED_TRACE(text);
    const int tileWidth = tile.densityMap.x + tile.densityMap.width - tile.materialMap.x;
    EXPECT_LE(BitmapFont::TextWidth(text, tile.label.scale), tileWidth);
    const std::string number = std::to_string(tile.slice) + "  ";
    ASSERT_EQ(text.rfind(number, 0), 0u);
    const std::size_t position = text.find("  Z ");
    ASSERT_NE(position, std::string::npos);
    const std::string name = text.substr(number.size(), position - number.size());
    const std::size_t dots = name.find("...");
    ASSERT_NE(dots, std::string::npos);
    EXPECT_GE(name.size(), 5u);
    EXPECT_EQ(uid.rfind(name.substr(0, dots), 0), 0u) << "the start of the name";
    EXPECT_EQ(uid.substr(uid.size() - (name.size() - dots - 3)), name.substr(dots + 3))
        << "its end";
  }
  options.mode = PreviewOptions::Mode::OneSlice;
  const std::string title = RenderPreview(*phantom, "distinct.tvox", options).panels[0].label.text;
  EXPECT_NE(title.find("   " + preview::ShortenMiddle(uid, 40) + "   Z 0 to 5 mm"),
            std::string::npos)
      << title;
}

// --- previews in the patient's frame ---------------------------------------------------------

// Patient directions: a voxel axis along each and its sense, as the sidecar's
// two directions give them; a frame that can't be told is unknown.
TEST(PatientOrientationTest, VoxelAxesRunAlongTheNearestPatientAxes)
{
  using V = std::array<double, 3>;
  struct Case
  {
    const char* what;
    V row, column;
    bool known;
    std::array<PatientAxis, 3> axes;  // X, Y, Z
  };
  const std::vector<Case> cases = {
      {"head first supine", {1, 0, 0}, {0, 1, 0}, true, {{{0, false}, {1, false}, {2, false}}}},
      {"feet first supine", {-1, 0, 0}, {0, 1, 0}, true, {{{0, true}, {1, false}, {2, true}}}},
      {"head first prone", {-1, 0, 0}, {0, -1, 0}, true, {{{0, true}, {1, true}, {2, false}}}},
      {"feet first prone", {1, 0, 0}, {0, -1, 0}, true, {{{0, false}, {1, true}, {2, true}}}},
      {"coronal", {1, 0, 0}, {0, 0, -1}, true, {{{0, false}, {2, true}, {1, false}}}},
      {"sagittal", {0, 1, 0}, {0, 0, -1}, true, {{{1, false}, {2, true}, {0, true}}}},
      {"tilted by 10 degrees",
       {1, 0, 0},
       {0, 0.985, 0.174},
       true,
       {{{0, false}, {1, false}, {2, false}}}},
      {"45 degrees oblique", {0.7071, 0.7071, 0}, {-0.7071, 0.7071, 0}, false, {}},
      {"parallel directions", {1, 0, 0}, {1, 0, 0}, false, {}},
      {"no row direction", {0, 0, 0}, {0, 1, 0}, false, {}},
      {"not finite", {NAN, 0, 0}, {0, 1, 0}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PatientOrientation orientation = OrientationOf(c.row, c.column);
    ASSERT_EQ(orientation.known, c.known);
    for (std::size_t axis = 0; c.known && axis < 3; ++axis) {
      EXPECT_EQ(orientation.voxelAxes[axis].axis, c.axes[axis].axis) << "voxel axis " << axis;
      EXPECT_EQ(orientation.voxelAxes[axis].reversed, c.axes[axis].reversed)
          << "voxel axis " << axis;
    }
  }
}

// A CT series of the same patient volume, 9 x 7 x 5 voxels of 2 mm centred
// on the origin, as a scanner writes it for a patient position: Image
// Orientation (Patient) and each slice's Image Position place every pixel
// at the same patient point in all four. The CT number of a point is
// PatientCtNumber: bone in the patient's left-anterior-superior octant (x >=
// 0, y <= 0, z >= 0, the centre planes included), a CT number of its own
// elsewhere, so that any voxel out of place shows.
struct PatientPosition
{
  const char* name;
  std::array<int, 3> row, column;  // Image Orientation (Patient)
};

const PatientPosition kPatientPositions[] = {{"HFS", {1, 0, 0}, {0, 1, 0}},
                                             {"FFS", {-1, 0, 0}, {0, 1, 0}},
                                             {"HFP", {-1, 0, 0}, {0, -1, 0}},
                                             {"FFP", {1, 0, 0}, {0, -1, 0}}};

constexpr int kHalfX = 4, kHalfY = 3, kHalfZ = 2;  // voxels each side of the centre
constexpr int kMarkerCt = 1500;

bool InMarker(int i, int j, int k)
{
  return i >= 0 && j <= 0 && k >= 0;
}

int PatientCtNumber(int i, int j, int k)
{
  if (InMarker(i, j, k)) {
    return kMarkerCt;
  }
  return -600 +
         3 * (((k + kHalfZ) * (2 * kHalfY + 1) + j + kHalfY) * (2 * kHalfX + 1) + i + kHalfX);
}

void WritePatientSeries(const fs::path& dir, const PatientPosition& position)
{
  const std::array<int, 3>& r = position.row;
  const std::array<int, 3>& c = position.column;
  const std::array<int, 3> n = {r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2],
                                r[0] * c[1] - r[1] * c[0]};
  const int columns = 2 * kHalfX + 1, rows = 2 * kHalfY + 1;
  for (int k = -kHalfZ; k <= kHalfZ; ++k) {
    // The first pixel lies half the image back along the row and the column
    // from the slice's centre.
    std::array<int, 3> first{};  // in voxels
    for (std::size_t a = 0; a < 3; ++a) {
      first[a] = (a == 2 ? k : 0) - kHalfX * r[a] - kHalfY * c[a];
    }
    CtSlice slice;
    slice.rows = static_cast<int16_t>(rows);
    slice.columns = static_cast<int16_t>(columns);
    slice.pixelSpacing = "2\\2";
    slice.sliceThickness = "2";
    slice.imagePosition = std::to_string(2 * first[0]) + "\\" + std::to_string(2 * first[1]) +
                          "\\" + std::to_string(2 * first[2]);
    slice.sliceLocation = std::to_string(2 * k * n[2]);
    slice.imageOrientation = std::to_string(r[0]) + "\\" + std::to_string(r[1]) + "\\" +
                             std::to_string(r[2]) + "\\" + std::to_string(c[0]) + "\\" +
                             std::to_string(c[1]) + "\\" + std::to_string(c[2]);
    slice.sopInstanceUID = "1.2.826.0.1.3680043.9.7433.9." + std::to_string(k + 10);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        std::array<int, 3> at{};
        for (std::size_t a = 0; a < 3; ++a) {
          at[a] = first[a] + column * r[a] + row * c[a];
        }
        slice.pixels16.push_back(static_cast<int16_t>(PatientCtNumber(at[0], at[1], at[2]) + 1024));
      }
    }
    WriteCtSlice((dir / ("z" + std::to_string(k + kHalfZ) + ".dcm")).string(), slice,
                 DicomEncoding::ExplicitLittle);
  }
}

// The patient point (i, j, k) shown at map column a, row d of the view's
// plane through `level` (the patient coordinate along the axis it cuts), in
// the radiological convention: axial R to L across and A to P down, coronal
// R to L and H to F, sagittal A to P and H to F.
std::array<int, 3> ShownPoint(PreviewView view, int level, int a, int d)
{
  switch (view) {
    case PreviewView::Coronal:
      return {a - kHalfX, level, kHalfZ - d};
    case PreviewView::Sagittal:
      return {level, a - kHalfY, kHalfZ - d};
    default:
      return {a - kHalfX, d - kHalfY, level};
  }
}

std::pair<int, int> MapVoxels(PreviewView view)
{
  switch (view) {
    case PreviewView::Coronal:
      return {2 * kHalfX + 1, 2 * kHalfZ + 1};
    case PreviewView::Sagittal:
      return {2 * kHalfY + 1, 2 * kHalfZ + 1};
    default:
      return {2 * kHalfX + 1, 2 * kHalfY + 1};
  }
}

// The material map shows bone exactly where the patient volume has its marker.
template <typename PixelAt>
void ExpectMarkerWhereTheVolumeHasIt(PixelAt pixelAt, const PixelRect& map, PreviewView view,
                                     int level, Rgb markerColour)
{
  const auto [across, down] = MapVoxels(view);
  for (int d = 0; d < down; ++d) {
    for (int a = 0; a < across; ++a) {
      const std::array<int, 3> point = ShownPoint(view, level, a, d);
      const int x = map.x + static_cast<int>((a + 0.5) * map.width / across);
      const int y = map.y + static_cast<int>((d + 0.5) * map.height / down);
      EXPECT_EQ(pixelAt(x, y) == markerColour, InMarker(point[0], point[1], point[2]))
          << ViewName(view) << " map column " << a << ", row " << d;
    }
  }
}

class PatientPositionTest : public ToolTest
{
 protected:
  // The series of the position converted, merged, in a folder of its own.
  fs::path Convert(const PatientPosition& position) const
  {
    const fs::path folder = dir_ / position.name;
    fs::create_directories(folder);
    WritePatientSeries(folder, position);
    const ProgramRun indexed = Run("dicom-index", position.name);
    EXPECT_EQ(indexed.status, 0) << indexed.err;
    const ProgramRun converted = Run("dicom-convert", std::string("--merge ") + position.name);
    EXPECT_EQ(converted.status, 0) << converted.err;
    return folder;
  }
};

// The four patient positions give one picture: each view's maps show the
// patient's right on the left, the front (axial) or the head (coronal,
// sagittal) at the top, the front on the left of the sagittal plane, the
// edges labelled so; the marker at the left-anterior-superior octant lands
// at the same image place in all four.
TEST_F(PatientPositionTest, EveryPositionIsDrawnInTheRadiologicalConvention)
{
  const std::array<std::array<const char*, 4>, 3> letters = {
      {{"R", "L", "A", "P"}, {"R", "L", "H", "F"}, {"A", "P", "H", "F"}}};
  std::optional<Preview> first;
  for (const PatientPosition& position : kPatientPositions) {
    SCOPED_TRACE(position.name);
    const fs::path folder = Convert(position);
    const std::optional<DicomVoxelPhantom> phantom =
        ReadToolPhantom((folder / "ALL.tvox").string());
    ASSERT_TRUE(phantom);
    PreviewOptions options;
    TakeSidecarBeside(options, folder.string(), "ALL.tvox", *phantom);
    ASSERT_TRUE(options.orientation.known);
    const Preview overview = RenderPreview(*phantom, "ALL.tvox", options);
    ASSERT_EQ(overview.panels.size(), 3u);

    const auto densest = std::max_element(phantom->densities.begin(), phantom->densities.end());
    const std::uint32_t bone =
        phantom->materialIndices[static_cast<std::size_t>(densest - phantom->densities.begin())];
    const Rgb marker = MaterialColour(bone, phantom->MaterialCount());
    for (std::size_t v = 0; v < 3; ++v) {
      const SlicePanels& panels = overview.panels[v];
      ExpectMarkerWhereTheVolumeHasIt([&](int x, int y) { return overview.image.At(x, y); },
                                      panels.materialMap, panels.view, 0, marker);
      ASSERT_EQ(panels.edgeLabels.size(), 8u);
      for (std::size_t e = 0; e < 8; ++e) {
        EXPECT_EQ(panels.edgeLabels[e].text, letters[v][e % 4]) << ViewName(panels.view);
        ExpectLabelDrawn(overview.image, panels.edgeLabels[e]);
      }
    }
    // Map for map the same pixels as the first position's, densities too.
    if (!first) {
      first = overview;
      continue;
    }
    for (std::size_t v = 0; v < 3; ++v) {
      for (const auto map : {&SlicePanels::materialMap, &SlicePanels::densityMap}) {
        const PixelRect& rect = overview.panels[v].*map;
        ASSERT_EQ(rect.width, (first->panels[v].*map).width);
        ASSERT_EQ(rect.height, (first->panels[v].*map).height);
        for (int y = 0; y < rect.height; ++y) {
          for (int x = 0; x < rect.width; ++x) {
            ASSERT_EQ(overview.image.At(rect.x + x, rect.y + y),
                      first->image.At((first->panels[v].*map).x + x, (first->panels[v].*map).y + y))
                << ViewName(overview.panels[v].view) << " pixel " << x << "," << y;
          }
        }
      }
    }
  }
}

// --slice counts the planes in the phantom's voxel order, which runs against
// the patient's axes for some positions: the sagittal plane at the patient's
// left edge is voxel column 8 head first supine and column 0 feet first
// supine, and the tool draws it the same way up in both.
TEST_F(PatientPositionTest, ToolDrawsTheLeftmostSagittalPlaneAlike)
{
  for (const PatientPosition& position : kPatientPositions) {
    SCOPED_TRACE(position.name);
    const fs::path folder = Convert(position);
    const int column = position.row[0] > 0 ? 2 * kHalfX : 0;
    const ProgramRun result =
        Run("phantom-preview", std::string(position.name) + "/ALL.tvox --view sagittal --slice " +
                                   std::to_string(column) + " -o left.ppm --verbose");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::map<int, Panels> panels = ParsePanels(result.out, "sagittal plane");
    ASSERT_EQ(panels.count(column), 1u) << result.out;
    const Rect& map = panels.at(column).material;
    const PpmImage image = ReadPpm(dir_ / "left.ppm");
    const std::optional<DicomVoxelPhantom> phantom =
        ReadToolPhantom((folder / "ALL.tvox").string());
    ASSERT_TRUE(phantom);
    const std::array<int, 3> markerPixel = image.At(map.x + 1, map.y + 1);  // A, H corner
    const Rgb marker{static_cast<std::uint8_t>(markerPixel[0]),
                     static_cast<std::uint8_t>(markerPixel[1]),
                     static_cast<std::uint8_t>(markerPixel[2])};
    ExpectMarkerWhereTheVolumeHasIt(
        [&](int x, int y) {
          const std::array<int, 3> p = image.At(x, y);
          return Rgb{static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]),
                     static_cast<std::uint8_t>(p[2])};
        },
        {map.x, map.y, map.width, map.height}, PreviewView::Sagittal, kHalfX, marker);
  }
}

// Without a sidecar the phantom's frame is not known: the voxel axes are
// drawn as a head-first supine series has them and no edge is labelled.
TEST_F(PatientPositionTest, WithoutASidecarNoEdgeIsLabelled)
{
  const fs::path folder = Convert(kPatientPositions[1]);
  fs::remove(folder / "ALL.json");
  const std::optional<DicomVoxelPhantom> phantom = ReadToolPhantom((folder / "ALL.tvox").string());
  ASSERT_TRUE(phantom);
  PreviewOptions options;
  TakeSidecarBeside(options, folder.string(), "ALL.tvox", *phantom);
  EXPECT_FALSE(options.orientation.known);
  for (const SlicePanels& panels : RenderPreview(*phantom, "ALL.tvox", options).panels) {
    EXPECT_TRUE(panels.edgeLabels.empty()) << ViewName(panels.view);
  }
}

// A one-slice phantom shows its slice in the view of its plane: a coronal
// image, X along the patient's left and Y towards the feet, is drawn as a
// coronal plane the way it was acquired, row 0 (the head) at the top.
TEST(PatientOrientationTest, ACoronalSliceIsShownAsACoronalPlane)
{
  const TempDir dir("dicomphantom-coronal-");
  const std::string path = (std::filesystem::path(dir.Path()) / "coronal.tvox").string();
  WriteText(path, "6\n0 M0\n1 M1\n2 M2\n3 M3\n4 M4\n5 M5\n3 2 1\n0 3\n0 2\n0 1\n0 1 2 \n3 4 5 \n" +
                      Repeated("1 ", 6));
  const std::optional<DicomVoxelPhantom> phantom = ReadToolPhantom(path, "coronal.tvox");
  ASSERT_TRUE(phantom);
  PreviewOptions options;
  options.orientation = OrientationOf({1, 0, 0}, {0, 0, -1});
  const Preview preview = RenderPreview(*phantom, "coronal.tvox", options);
  ASSERT_EQ(preview.panels.size(), 1u);
  const SlicePanels& panels = preview.panels[0];
  EXPECT_EQ(panels.view, PreviewView::Coronal);
  EXPECT_EQ(preview.contents, "coronal plane 0");
  ExpectMapShowsVoxels(preview.image, panels.materialMap, 3, 2, 6,
                       [](int a, int d) { return d * 3 + a; });
  ASSERT_EQ(panels.edgeLabels.size(), 8u);
  EXPECT_EQ(panels.edgeLabels[2].text, "H");
}

// --- dicom-index ---------------------------------------------------------------------------

struct SliceSpec
{
  std::string name;
  std::string location;
  std::string thickness = "2.5";
  int16_t rows = 4;
  int16_t columns = 4;
  std::string spacing = "0.5\\0.5";
};

void WriteSlice(const fs::path& dir, const SliceSpec& layout)
{
  CtSlice slice;
  slice.rows = layout.rows;
  slice.columns = layout.columns;
  slice.pixelSpacing = layout.spacing;
  slice.sliceThickness = layout.thickness;
  slice.sliceLocation = layout.location;
  slice.pixels16.assign(static_cast<std::size_t>(layout.rows) * layout.columns, 1000);
  WriteCtSlice((dir / (layout.name + ".dcm")).string(), slice, DicomEncoding::ExplicitLittle);
}

// A slice without Slice Location (0020,1041).
void WriteSliceWithoutLocation(const fs::path& path)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.AddText(0x0018, 0x0050, "DS", "2.5")
      .AddUS(0x0028, 0x0010, 4)
      .AddUS(0x0028, 0x0011, 4)
      .AddText(0x0028, 0x0030, "DS", "0.5\\0.5")
      .AddUS(0x0028, 0x0100, 16)
      .AddText(0x0028, 0x1052, "DS", "-1024")
      .AddText(0x0028, 0x1053, "DS", "1")
      .AddPixelData16(std::vector<int16_t>(16, 1000));
  writer.WriteTo(path.string());
}

std::vector<std::string> SliceNamesOf(const std::string& dataFile)
{
  const std::vector<std::string> words = Words(dataFile);
  const std::size_t count = words.size() > 1 ? std::stoul(words[1]) : 0;
  return std::vector<std::string>(words.begin() + 2, words.begin() + 2 + static_cast<long>(count));
}

TEST_F(ToolTest, IndexListsSlicesBySliceLocationAndTheConverterReadsIt)
{
  // Name order differs from location order.
  WriteSlice(dir_, {"b", "-2.5"});
  WriteSlice(dir_, {"a", "2.5"});
  WriteSlice(dir_, {"c", "-5"});
  WriteSlice(dir_, {"d", "0"});
  WriteText(dir_ / "notes.txt", "not a slice");
  const ProgramRun result = Run("dicom-index", ".");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  EXPECT_EQ(result.out,
            "dicom-index: wrote ./Data.dat: 4 slices from Slice Location -5 to 2.5, compression 1, "
            "9 materials (default section); wrote ./CT2Density.dat: shipped curve "
            "schneider1996\n");
  const std::string dataFile = ReadText(dir_ / "Data.dat");
  EXPECT_EQ(dataFile.substr(0, dataFile.find("9\nG4_AIR ")), "1\n4\nc\nb\nd\na\n");

  // The converter takes it as it is: a merged run stacks the four slices.
  WriteText(dir_ / "CT2Density.dat", "2\n-5000 0\n5000 5\n");
  const ProgramRun converted = Run("dicom-convert", ". --merge");
  ASSERT_EQ(converted.status, 0) << converted.err;
  const std::vector<std::string> merged = Lines(ReadText(dir_ / "ALL.tvox"));
  ASSERT_GT(merged.size(), 10u);
  EXPECT_EQ(merged[10], "4 4 4") << "voxel counts after the count and 9 material lines";
}

TEST_F(ToolTest, IndexTakesCompressionAndMaterialSectionFromOptions)
{
  WriteSlice(dir_, {"s1", "0"});
  WriteText(dir_ / "materials.txt", "2 G4_AIR 0.5\n  G4_WATER\t1.5e1\n");
  const ProgramRun result = Run("dicom-index", ". --compression 2 --materials materials.txt");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadText(dir_ / "Data.dat"), "2\n1\ns1\n2\nG4_AIR 0.5\nG4_WATER 15\n");

  struct Case
  {
    const char* arguments;
    int status;
    const char* report;
  };
  const std::vector<Case> refused = {
      {". --force --compression 0", 2, "dicom-index: usage error: --compression needs"},
      {". --force --materials none.txt", 5,
       "dicom-index: FatalErrorInArgument: ReadMaterialSection: Bad material section: none.txt"},
      {". --force --materials short.txt", 5, "the file ends after 1 of the 3 announced materials"},
      {". --force --materials bad.txt", 5, "the density bound 'dense' of material G4_BONE"},
      // The converter would read an empty section or an endless bound; a
      // section given to write must have a material and finite bounds.
      {". --force --materials zero.txt", 5,
       "zero.txt: the file must start with the number of materials (1 or more), not '0'"},
      {". --force --materials endless.txt", 5,
       "the density bound '1e999' of material G4_BONE is not a number"},
      // 1.0000001 is written to Data.dat as 1, the bound of G4_AIR.
      {". --force --materials same.txt", 5,
       "same.txt: the section gives the materials \"G4_AIR\" (pair 1) and \"G4_WATER\" (pair 2) "
       "the same upper density bound 1"},
      {"no-such-folder", 3, "dicom-index: FatalErrorInArgument: WriteSeriesIndex: No such folder"},
  };
  WriteText(dir_ / "short.txt", "3\nG4_AIR 0.2\n");
  WriteText(dir_ / "bad.txt", "1\nG4_BONE dense\n");
  WriteText(dir_ / "zero.txt", "0\n");
  WriteText(dir_ / "endless.txt", "1\nG4_BONE 1e999\n");
  WriteText(dir_ / "same.txt", "2\nG4_AIR 1\nG4_WATER 1.0000001\n");
  for (const Case& c : refused) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun failed = Run("dicom-index", c.arguments);
    EXPECT_EQ(failed.status, c.status);
    EXPECT_NE(failed.err.find(c.report), std::string::npos) << failed.err;
    EXPECT_EQ(ReadText(dir_ / "Data.dat"), "2\n1\ns1\n2\nG4_AIR 0.5\nG4_WATER 15\n");
  }
}

// dicom-index and dicom-convert --index read the index options with one
// parser: a bad value is the same usage error from both, and nothing is
// written.
TEST_F(ToolTest, IndexOptionsAreRefusedAlikeByBothTools)
{
  WriteSlice(dir_, {"s1", "0"});
  struct Case
  {
    const char* options;
    const char* error;
  };
  const Case cases[] = {
      {"--compression 32768",
       "--compression 32768 is beyond 16 bits: Data.dat keeps the factor as a 16-bit "
       "number, at most 32767"},
      {"--compression 2x", "--compression needs a whole number from 1 to 32767, not '2x'"},
      {"--series ''", "--series needs a Series Instance UID"},
      {"--calibration ''", "--calibration needs a curve name or a file name"},
      {"--tissue-materials --density-tolerance -1",
       "--density-tolerance needs a density in g/cm3 from 0 to 10, not '-1'"},
      {"--materials m.txt --tissue-materials",
       "--materials and --tissue-materials each give the material section"},
  };
  for (const Case& c : cases) {
    for (const std::string& command : {"dicom-index . " + std::string(c.options),
                                       "dicom-convert --index " + std::string(c.options) + " ."}) {
      SCOPED_TRACE(command);
      const std::size_t blank = command.find(' ');
      const ProgramRun result = Run(command.substr(0, blank), command.substr(blank + 1));
      EXPECT_EQ(result.status, 2);
      EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
      EXPECT_FALSE(fs::exists(dir_ / "Data.dat"));
    }
  }
}

TEST_F(ToolTest, IndexNeverReplacesDataDatWithoutForce)
{
  WriteSlice(dir_, {"s1", "0"});
  WriteText(dir_ / "Data.dat", "hand-written\n");
  const ProgramRun refused = Run("dicom-index", ".");
  EXPECT_EQ(refused.status, 4);
  EXPECT_NE(refused.err.find("dicom-index: FatalException: WriteSeriesIndex: Data.dat exists: "
                             "./Data.dat exists already; it is replaced only with --force"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadText(dir_ / "Data.dat"), "hand-written\n");

  const ProgramRun forced = Run("dicom-index", ". --force");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), std::vector<std::string>{"s1"});
}

// The shipped curves as the tools find them, beside bin/.
const fs::path kShippedCurves = fs::path(kBinDir) / ".." / "share" / "DicomPhantom" / "calibration";

// CT2Density.dat is written when the folder lacks it: the default curve, a
// shipped one by name, or a file copied byte for byte; the summary names it.
// One the folder has is the scanner's own and stays, even with --force.
TEST_F(ToolTest, IndexWritesTheCalibrationTheFolderLacksAndKeepsItsOwn)
{
  WriteSlice(dir_, {"s1", "0"});
  const std::string shipped = ReadText(kShippedCurves / "schneider1996.dat");
  ASSERT_FALSE(shipped.empty());
  const std::string measured = "3\n-1000 0.001\n0 1\n2000 2\nmeasured 2026-12-01\n";
  WriteText(dir_ / "scanner.txt", measured);
  struct Case
  {
    const char* arguments;
    const std::string& written;
    const char* summaryEnd;
  };
  const std::vector<Case> cases = {
      {".", shipped, "; wrote ./CT2Density.dat: shipped curve schneider1996\n"},
      {". --calibration schneider1996", shipped,
       "; wrote ./CT2Density.dat: shipped curve schneider1996\n"},
      {". --calibration scanner.txt", measured, "; wrote ./CT2Density.dat: file scanner.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    fs::remove(dir_ / "Data.dat");
    fs::remove(dir_ / "CT2Density.dat");
    const ProgramRun result = Run("dicom-index", c.arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    EXPECT_EQ(ReadText(dir_ / "CT2Density.dat"), c.written);
    const std::string end = c.summaryEnd;
    ASSERT_GE(result.out.size(), end.size());
    EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end) << result.out;
  }

  const ProgramRun kept = Run("dicom-index", ". --force --calibration schneider1996");
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(ReadText(dir_ / "CT2Density.dat"), measured);
  EXPECT_NE(kept.out.find("; kept the existing ./CT2Density.dat\n"), std::string::npos) << kept.out;
  EXPECT_EQ(kept.err,
            "dicom-index: warning: --calibration schneider1996 is not used: ./CT2Density.dat "
            "exists and is never replaced (remove it to write another curve)\n");
}

// A curve name that is not shipped, or a file the converter would find
// unusable, is refused before anything is written.
// The density that CT2Density.dat's points give a CT number, interpolated
// here as the converter's calibration does: linearly between the points
// around it.
double InterpolatedDensity(const std::string& curve, double ct)
{
  std::istringstream in(curve);
  std::size_t count = 0;
  in >> count;
  std::vector<std::pair<double, double>> points(count);
  for (auto& [pointCt, density] : points) {
    in >> pointCt >> density;
  }
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto& [lowCt, lowDensity] = points[i - 1];
    const auto& [highCt, highDensity] = points[i];
    if (lowCt <= ct && ct < highCt) {
      return lowDensity + (ct - lowCt) * (highDensity - lowDensity) / (highCt - lowCt);
    }
  }
  return -1.;
}

// The default section holds every density its calibration gives: past bone,
// as far as the curve reaches, titanium and then steel; a curve that ends at
// bone keeps the seven tissues.
TEST_F(ToolTest, DefaultSectionReachesTheMetalsOfItsCalibration)
{
  struct Case
  {
    const char* what;
    std::string curve;  // the folder's own; empty: the shipped default is written
    std::vector<std::string> last;
  };
  const std::vector<Case> cases = {
      {"the shipped curve, up to steel",
       "",
       {"G4_BONE_CORTICAL_ICRP 3", "G4_Ti 6.25", "G4_STAINLESS-STEEL 7.871"}},
      {"a curve up to 5 g/cm3",
       "3\n-1000 0\n0 1\n10000 5\n",
       {"G4_B-100_BONE 1.5", "G4_BONE_CORTICAL_ICRP 3", "G4_Ti 5.001"}},
      {"a curve that ends at 3 g/cm3",
       "2\n-1000 0\n3000 3\n",
       {"G4_B-100_BONE 1.5", "G4_BONE_CORTICAL_ICRP 3", "G4_Ti 3.001"}},
      {"a curve that ends at bone",
       "2\n-1000 0\n3000 2.9\n",
       {"G4_MUSCLE_SKELETAL_ICRP 1.1", "G4_B-100_BONE 1.5", "G4_BONE_CORTICAL_ICRP 3"}},
  };
  WriteSlice(dir_, {"s1", "0"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "CT2Density.dat");
    if (!c.curve.empty()) {
      WriteText(dir_ / "CT2Density.dat", c.curve);
    }
    ASSERT_EQ(Run("dicom-index", ". --force").status, 0);
    const std::vector<std::string> lines = Lines(ReadText(dir_ / "Data.dat"));
    ASSERT_GE(lines.size(), c.last.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.last.size()), lines.end()),
              c.last);
    EXPECT_EQ(lines[3], std::to_string(lines.size() - 4)) << "the section's count";
  }
}

// With the shipped curve a filling or a prosthesis converts to metal: a
// CT number of 3500 HU to titanium, 31000 HU to steel, each at the density
// the curve gives it, and the run ends with status 0.
TEST_F(ToolTest, MetalConvertsWithTheDefaultSectionAndShippedCurve)
{
  CtSlice slice;
  slice.rows = 2;
  slice.columns = 2;
  slice.pixels16 = {1024, 1024 + 3500, 1024 + 31000, 1024};  // 0, 3500, 31000, 0 HU
  WriteCtSlice((dir_ / "metal.dcm").string(), slice, DicomEncoding::ExplicitLittle);
  ASSERT_EQ(Run("dicom-index", ".").status, 0);
  const ProgramRun converted = Run("dicom-convert", ".");
  ASSERT_EQ(converted.status, 0) << converted.err;
  const std::optional<DicomVoxelPhantom> phantom = ReadToolPhantom((dir_ / "metal.tvox").string());
  ASSERT_TRUE(phantom);
  const std::string curve = ReadText(kShippedCurves / "schneider1996.dat");
  const std::vector<std::pair<double, std::string>> voxels = {
      {0, "G4_WATER"}, {3500, "G4_Ti"}, {31000, "G4_STAINLESS-STEEL"}};
  for (std::size_t v = 0; v < 3; ++v) {
    SCOPED_TRACE(voxels[v].second);
    ASSERT_LT(phantom->materialIndices[v], phantom->MaterialCount());
    EXPECT_EQ(phantom->materialNames[phantom->materialIndices[v]], voxels[v].second);
    EXPECT_NEAR(phantom->densities[v], InterpolatedDensity(curve, voxels[v].first), 1e-4);
  }
}

TEST_F(ToolTest, IndexRefusesACalibrationTheConverterCannotUse)
{
  WriteSlice(dir_, {"s1", "0"});
  struct Case
  {
    const char* choice;
    const char* file;  // nullptr: none written
    const char* report;
  };
  const std::vector<Case> refused = {
      {"schneider2000", nullptr,
       "--calibration schneider2000: no such file, and no shipped curve of that name ("},
      {"decreasing.dat", "3\n0 1\n-5 2\n9 3\n", "its CT number -5 is below the 0"},
      {"one-point.dat", "1\n0 1\n", "holds 1 point (line 1): at least two are needed"},
      {"word.dat", "2\n0 1\n10 dense\n", "\"dense\" where the density of point 2 stands"},
      {"empty.dat", "", "the file is empty"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.choice);
    if (c.file != nullptr) {
      WriteText(dir_ / c.choice, c.file);
    }
    const ProgramRun result = Run("dicom-index", std::string(". --calibration ") + c.choice);
    EXPECT_EQ(result.status, 10);
    EXPECT_NE(result.err.find("dicom-index: FatalErrorInArgument: WriteSeriesIndex: Bad "
                              "calibration: "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(c.report), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir_ / "CT2Density.dat"));
    EXPECT_FALSE(fs::exists(dir_ / "Data.dat"));
  }
}

// A real chest CT slice: pydicom's test file CT_small.dcm (MIT licence),
// NEMA's WG04 image CT1 reduced to 128 x 128 pixels (GE, 120 kV), whose lung
// parenchyma lies between -900 and -700 HU (3140 pixels). With the default
// curve and section every voxel below half the density of water is lung,
// none air (the slice holds no air: nothing below -900 HU).
TEST_F(ToolTest, RealChestSliceConvertsItsLungToLungNotAir)
{
  const fs::path chest = "/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm";
  if (!fs::exists(chest)) {
    GTEST_SKIP() << chest << " missing: scripts/setup.sh installs python3-pydicom";
  }
  fs::copy_file(chest, dir_ / "chest.dcm");
  const ProgramRun index = Run("dicom-index", ".");
  ASSERT_EQ(index.status, 0) << index.err;
  const ProgramRun converted = Run("dicom-convert", ".");
  ASSERT_EQ(converted.status, 0) << converted.err;
  const std::optional<DicomVoxelPhantom> phantom = ReadToolPhantom((dir_ / "chest.tvox").string());
  ASSERT_TRUE(phantom);
  ASSERT_EQ(phantom->MaterialCount(), 9u);
  ASSERT_EQ(phantom->materialNames[0], "G4_AIR");
  ASSERT_EQ(phantom->materialNames[1], "G4_LUNG_ICRP");
  std::size_t lung = 0;
  for (std::size_t v = 0; v < phantom->VoxelCount(); ++v) {
    EXPECT_NE(phantom->materialIndices[v], 0u)
        << "voxel " << v << " of density " << phantom->densities[v] << " is air";
    if (phantom->densities[v] < 0.5f) {
      EXPECT_EQ(phantom->materialIndices[v], 1u) << "voxel " << v;
      ++lung;
    }
  }
  EXPECT_GE(lung, 3140u);
}

TEST_F(ToolTest, IndexWarnsAboutSeriesThatWouldSpoilAConversion)
{
  struct Case
  {
    const char* name;
    std::vector<SliceSpec> slices;
    bool withoutLocation;  // add a slice "z" that lacks Slice Location
    std::vector<std::string> expectedOrder;
    std::vector<const char*> expectedWarnings;
  };
  const std::vector<Case> cases = {
      {"duplicate location",
       {{"a", "0"}, {"b", "0"}, {"c", "2.5"}},
       false,
       {"a", "b", "c"},
       {"a and b share Image Position 0 along the slice normal"}},
      {"a slice missing",
       {{"a", "0"}, {"b", "2.5"}, {"c", "7.5"}},
       false,
       {"a", "b", "c"},
       {"slices b (Z 2.5) and c (Z 7.5) are 5 mm apart where the series' slices are 2.5 mm "
        "apart (1 slice is missing): a merged run refuses the series (dicom-convert --z-spacing "
        "resamples it)"}},
      {"slices thicker than their spacing",
       {{"a", "0", "3"}, {"b", "2.5", "3"}},
       false,
       {"a", "b"},
       {}},
      {"rows differ",
       {{"a", "0"}, {"b", "2.5", "2.5", 8, 4}},
       false,
       {"a", "b"},
       {"b differs from the first slice a: Rows 8 (first: 4); a merged run refuses it"}},
      {"pixel spacing differs",
       {{"a", "0"}, {"b", "2.5", "2.5", 4, 4, "0.5\\0.75"}},
       false,
       {"a", "b"},
       {"b differs from the first slice a: column spacing 0.75 (first: 0.5)"}},
      {"no slice location",
       {{"a", "2.5"}, {"b", "0"}},
       true,
       {"b", "a", "z"},
       {"z has no Slice Location (0020,1041): listed after the located slices"}},
      {"clean series", {{"a", "0"}, {"b", "2.5"}}, false, {"a", "b"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tempDir_.Clear();
    for (const SliceSpec& slice : c.slices) {
      WriteSlice(dir_, slice);
    }
    if (c.withoutLocation) {
      WriteSliceWithoutLocation(dir_ / "z.dcm");
    }
    const ProgramRun result = Run("dicom-index", ".");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), c.expectedOrder);
    ExpectAllLinesPrefixed(result.err, "dicom-index");
    EXPECT_EQ(Lines(result.err).size(), c.expectedWarnings.size()) << result.err;
    for (const char* warning : c.expectedWarnings) {
      EXPECT_NE(result.err.find(std::string("dicom-index: warning: ") + warning), std::string::npos)
          << result.err;
    }
  }
}

TEST_F(ToolTest, IndexLeavesOutFilesItCannotUse)
{
  WriteSlice(dir_, {"good", "0"});
  WriteText(dir_ / "broken.dcm", std::string(200, 'x'));
  WriteSlice(dir_, {"UPPER", "2.5"});
  fs::rename(dir_ / "UPPER.dcm", dir_ / "UPPER.DCM");
  const ProgramRun result = Run("dicom-index", ".");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), std::vector<std::string>{"good"});
  EXPECT_NE(result.err.find("dicom-index: warning: broken.dcm is left out: "), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("dicom-index: warning: UPPER.DCM is left out: the converter opens "
                            "NAME.dcm"),
            std::string::npos)
      << result.err;

  // Nothing usable: no Data.dat at all.
  fs::remove(dir_ / "good.dcm");
  fs::remove(dir_ / "Data.dat");
  const ProgramRun nothing = Run("dicom-index", ".");
  EXPECT_EQ(nothing.status, 6);
  EXPECT_NE(nothing.err.find("dicom-index: FatalException: WriteSeriesIndex: No slices: .: no "
                             "readable .dcm file (1 found); nothing is written"),
            std::string::npos)
      << nothing.err;
  EXPECT_FALSE(fs::exists(dir_ / "Data.dat"));
}
// Files that a conversion would skip, or stop at, are left out of the index
// with a warning naming them and why; the index of the others is written.
TEST_F(ToolTest, IndexLeavesOutSlicesTheConversionCannotUse)
{
  CtSlice small;
  small.rows = 4;
  small.columns = 4;
  small.sliceLocation = "5";
  const auto withPixels = [&small](const std::vector<int16_t>& pixels, const char* frames) {
    DicomWriter writer(DicomEncoding::ExplicitLittle);
    AddConverterAttributes(writer, small);
    if (frames != nullptr) {
      writer.AddText(0x0028, 0x0008, "IS", frames);
    }
    writer.AddPixelData16(pixels).AddBinary(0xFFFC, 0xFFFC, "OB", std::vector<uint8_t>(64, 1));
    return writer.Bytes();
  };
  // A sequence of defined length that holds an element, not an item.
  DicomWriter unframeable(DicomEncoding::ExplicitLittle);
  AddConverterAttributes(unframeable, small);
  unframeable
      .AddBinary(0x0029, 0x1010, "SQ", {0x08, 0x00, 0x60, 0x00, 0x02, 0x00, 0x00, 0, 'C', 'T'})
      .AddPixelData16(std::vector<int16_t>(16, 0));
  struct Case
  {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"unframeable", unframeable.Bytes(), "its data elements can't be framed"},
      {"short", withPixels(std::vector<int16_t>(10, 0), nullptr), "holds only 10 (20 bytes)"},
      {"frames", withPixels(std::vector<int16_t>(32, 0), nullptr), "holds more than one frame"},
      {"longer", withPixels(std::vector<int16_t>(24, 0), nullptr),
       "holds 48 bytes, where Rows x Columns x bytes per pixel (4 x 4 x 2) give 32"},
      {"counted", withPixels(std::vector<int16_t>(16, 0), "2"),
       "2 frames of 4 rows x 4 columns need 64 bytes"},
      {"text", std::vector<uint8_t>(200, 'x'), "is not a DICOM file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tempDir_.Clear();
    WriteSlice(dir_, {"a", "0"});
    WriteSlice(dir_, {"b", "2.5"});
    const std::string file = std::string(c.name) + ".dcm";
    const std::string bytes(c.bytes.begin(), c.bytes.end());
    WriteText(dir_ / file, bytes);
    const ProgramRun result = Run("dicom-index", ".");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("dicom-index: warning: " + file + " is left out: ./" + file, 0), 0u)
        << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
}

// Geometry the conversion refuses leaves the slice out of the index, for
// the same reason, named.
TEST_F(ToolTest, IndexLeavesOutSlicesOfUnusableGeometry)
{
  WriteSlice(dir_, {"a", "0"});
  WriteSlice(dir_, {"b", "2.5"});
  WriteSlice(dir_, {"flat", "5", "2.5", 4, 4, "0\\0"});
  WriteSlice(dir_, {"far", "1e300"});
  const ProgramRun result = Run("dicom-index", ".");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(Lines(result.err).size(), 2u) << result.err;
  EXPECT_NE(result.err.find("dicom-index: warning: flat.dcm is left out: its Pixel Spacing "
                            "(0028,0030) is 0\\0: a pixel spacing must lie between 0.001 and "
                            "1000 mm"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("dicom-index: warning: far.dcm is left out: its Slice Location "
                            "(0020,1041) is 1e+300"),
            std::string::npos)
      << result.err;
}

// The index leaves out what the conversion would refuse, for the reason the
// conversion gives: pixels wider than 16 bits, no Pixel Spacing, no rows.
TEST_F(ToolTest, IndexLeavesOutSlicesTheConversionRefuses)
{
  WriteSlice(dir_, {"a", "0"});
  WriteSlice(dir_, {"b", "2.5"});
  WriteSlice(dir_, {"nospacing", "5", "2.5", 4, 4, ""});
  CtSlice dose;
  dose.rows = 4;
  dose.columns = 4;
  dose.sliceLocation = "7.5";
  dose.bitsAllocated = 32;
  dose.pixels16.assign(32, 0);
  WriteCtSlice((dir_ / "dose.dcm").string(), dose, DicomEncoding::ExplicitLittle);
  // An image of no rows, whose empty Pixel Data fits it.
  CtSlice empty = dose;
  empty.rows = 0;
  empty.bitsAllocated = 16;
  empty.pixels16.clear();
  WriteCtSlice((dir_ / "norows.dcm").string(), empty, DicomEncoding::ExplicitLittle);
  const ProgramRun result = Run("dicom-index", ".");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(Lines(result.err).size(), 3u) << result.err;
  for (const char* warning :
       {"dicom-index: warning: dose.dcm is left out: Bits Allocated (0028,0100) is 32: pixels of "
        "more than 16 bits",
        "dicom-index: warning: norows.dcm is left out: Rows (0028,0010) is 0: an image without "
        "pixels along it has no voxels",
        "dicom-index: warning: nospacing.dcm is left out: it has no Pixel Spacing (0028,0030)"}) {
    EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
  }
}

// A 4 x 4 slice of the writer's one CT series, Image Position 0\0\LOCATION.
CtSlice SeriesSlice(const std::string& location)
{
  CtSlice slice;
  slice.rows = 4;
  slice.columns = 4;
  slice.sliceThickness = "2.5";
  slice.sliceLocation = location;
  slice.pixels16.assign(16, 1000);
  return slice;
}

void WriteSeriesFile(const fs::path& dir, const std::string& fileName, const CtSlice& slice)
{
  WriteCtSlice((dir / fileName).string(), slice, DicomEncoding::ExplicitLittle);
}

// Files the conversion reads without their pixels being read here: a
// multi-frame image is listed once (the conversion makes a slice of each
// frame), a slice compressed under a syntax the conversion decodes is
// listed (its pixels are not decoded; its frames once), one under a syntax it doesn't is
// left out saying which.
TEST_F(ToolTest, IndexListsMultiFrameAndCompressedSlices)
{
  CtSlice frames = SeriesSlice("10");
  frames.numberOfFrames = "3";
  frames.frameIncrementPointer = 0x00182005;  // Slice Location Vector
  frames.sliceLocationVector = "10\\12.5\\15";
  frames.imagePosition = "0\\0\\10";
  frames.pixels16.assign(3 * 16, 1000);
  WriteSeriesFile(dir_, "m.dcm", frames);
  const ProgramRun listed = Run("dicom-index", ".");
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), (std::vector<std::string>{"m"}));
  WriteText(dir_ / "CT2Density.dat", "2\n-5000 0\n5000 5\n");
  const ProgramRun converted = Run("dicom-convert", ". --merge");
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(Lines(ReadText(dir_ / "ALL.tvox"))[10], "4 4 3") << "a layer per frame";

  fs::remove(dir_ / "m.dcm");
  fs::remove(dir_ / "Data.dat");
  const std::vector<std::pair<std::string, std::string>> compressed = {
      {"ls", "1.2.840.10008.1.2.4.80"}, {"jpeg", "1.2.840.10008.1.2.4.50"}};
  for (const auto& [name, syntax] : compressed) {
    DicomWriter writer(DicomEncoding::ExplicitLittle);
    writer.SetTransferSyntaxUID(syntax);
    AddConverterAttributes(writer, SeriesSlice("0"));
    writer.AddEncapsulatedPixelData({{1, 2, 3, 4}});
    writer.WriteTo((dir_ / (name + ".dcm")).string());
  }
  // Compressed frames are listed once too.
  DicomWriter lsFrames(DicomEncoding::ExplicitLittle);
  lsFrames.SetTransferSyntaxUID("1.2.840.10008.1.2.4.80");
  AddConverterAttributes(lsFrames, SeriesSlice("5"));
  lsFrames.AddText(0x0028, 0x0008, "IS", "2").AddEncapsulatedPixelData({{1, 2}, {3, 4}});
  lsFrames.WriteTo((dir_ / "lsm.dcm").string());
  const ProgramRun index = Run("dicom-index", ".");
  ASSERT_EQ(index.status, 0) << index.err;
  EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), (std::vector<std::string>{"ls", "lsm"}));
  EXPECT_NE(index.err.find("jpeg.dcm is left out"), std::string::npos) << index.err;
  EXPECT_NE(index.err.find("(transfer syntax 1.2.840.10008.1.2.4.50), which this converter "
                           "can't decode"),
            std::string::npos)
      << index.err;
}

// The order comes from Image Position along the normal of the orientation
// (row x column cosines), whatever the names and the Slice Locations say;
// Slice Location decides ties, and the whole series when a slice lacks
// Image Position.
TEST_F(ToolTest, IndexOrdersSlicesAlongTheSliceNormal)
{
  struct File
  {
    const char* name;
    const char* position;     // Image Position; "" = none
    const char* location;     // Slice Location; "" = none
    const char* orientation;  // Image Orientation
  };
  const char* const axial = "1\\0\\0\\0\\1\\0";
  // Rows along +y, columns along -z: the normal is -x.
  const char* const sagittal = "0\\1\\0\\0\\0\\-1";
  struct Case
  {
    const char* name;
    std::vector<File> files;
    std::vector<std::string> expectedOrder;
    const char* span = "";  // as the summary gives it (empty: not checked)
  };
  const std::vector<Case> cases = {
      {"descending names, no Slice Location",
       {{"s3", "0\\0\\-5", "", axial},
        {"s2", "0\\0\\-2.5", "", axial},
        {"s1", "0\\0\\0", "", axial}},
       {"s3", "s2", "s1"},
       "3 slices from Image Position -5 to 0 along the slice normal,"},
      {"Slice Location against Image Position",
       {{"a", "0\\0\\5", "-5", axial}, {"b", "0\\0\\0", "0", axial}, {"c", "0\\0\\-5", "5", axial}},
       {"c", "b", "a"}},
      {"sagittal: along -x, z the same",
       {{"m", "-2.5\\0\\7", "1", sagittal},
        {"n", "2.5\\0\\7", "2", sagittal},
        {"o", "0\\0\\7", "3", sagittal}},
       {"n", "o", "m"}},
      {"equal positions: Slice Location, then name",
       {{"b", "0\\0\\0", "1", axial}, {"a", "0\\0\\0", "1", axial}, {"c", "0\\0\\0", "0", axial}},
       {"c", "a", "b"}},
      {"one slice without Image Position: Slice Location for all",
       {{"a", "0\\0\\5", "0", axial}, {"b", "", "-2.5", axial}, {"c", "0\\0\\-5", "2.5", axial}},
       {"b", "a", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tempDir_.Clear();
    for (const File& file : c.files) {
      CtSlice slice = SeriesSlice(file.location);
      slice.withSliceLocation = *file.location != '\0';
      slice.imagePosition = file.position;  // "": left out
      slice.imageOrientation = file.orientation;
      WriteSeriesFile(dir_, std::string(file.name) + ".dcm", slice);
    }
    const ProgramRun result = Run("dicom-index", ".");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), c.expectedOrder) << result.err;
    EXPECT_NE(result.out.find(c.span), std::string::npos) << result.out;
  }
}

// Two CT series, an MR series and a localizer in one folder.
class SeriesFolderTest : public ToolTest
{
 protected:
  void SetUp() override
  {
    for (int i = 0; i < 3; ++i) {
      WriteSeries("body" + std::to_string(i), kBody, "CT", std::to_string(2.5 * (2 - i)));
    }
    // A scout series of its own, CT as scanners mark it.
    CtSlice localizer = SeriesSlice("0");
    localizer.seriesInstanceUID = "1.2.3.11";
    localizer.imageType = "ORIGINAL\\PRIMARY\\LOCALIZER";
    WriteSeriesFile(dir_, "scout.dcm", localizer);
    WriteSeries("head0", kHead, "CT", "0");
    WriteSeries("head1", kHead, "CT", "2.5");
    WriteSeries("mr0", kMr, "MR", "0");
  }

  void WriteSeries(const std::string& name, const char* uid, const char* modality,
                   const std::string& location)
  {
    CtSlice slice = SeriesSlice(location);
    slice.seriesInstanceUID = uid;
    slice.modality = modality;
    slice.seriesDescription = std::string(uid == kBody ? "BODY 2.5mm" : "");
    WriteSeriesFile(dir_, name + ".dcm", slice);
  }

  static constexpr const char* kBody = "1.2.3.10";
  static constexpr const char* kHead = "1.2.3.20";
  static constexpr const char* kMr = "1.2.3.30";
};

TEST_F(SeriesFolderTest, IndexListsTheSeriesAndWritesNothingWithoutAChoice)
{
  const std::string listing =
      "dicom-index: series 1.2.3.10  CT  3 slices  \"BODY 2.5mm\"\n"
      "dicom-index: series 1.2.3.20  CT  2 slices\n"
      "dicom-index: series 1.2.3.30  MR  1 slice\n";
  const ProgramRun several = Run("dicom-index", ".");
  EXPECT_EQ(several.status, 8);
  EXPECT_EQ(several.out, listing);
  EXPECT_NE(several.err.find("FatalException: WriteSeriesIndex: Several series: . holds 2 CT "
                             "series: give --series UID to index one of the 3 series listed"),
            std::string::npos)
      << several.err;
  EXPECT_FALSE(fs::exists(dir_ / "Data.dat"));

  const ProgramRun unknown = Run("dicom-index", ". --series 1.2.3.99");
  EXPECT_EQ(unknown.status, 9);
  EXPECT_EQ(unknown.out, listing);
  EXPECT_NE(unknown.err.find("No such series: . holds no series 1.2.3.99"), std::string::npos)
      << unknown.err;
  EXPECT_FALSE(fs::exists(dir_ / "Data.dat"));

  // dicom-convert --index lists them too, and converts nothing.
  const ProgramRun convert = Run("dicom-convert", "--index .");
  EXPECT_EQ(convert.status, 6) << convert.err;
  EXPECT_NE(convert.out.find("dicom-convert: series 1.2.3.20  CT  2 slices\n"), std::string::npos)
      << convert.out;
  EXPECT_FALSE(fs::exists(dir_ / "Data.dat"));
}

TEST_F(SeriesFolderTest, IndexWritesTheSeriesPickedWithoutItsLocalizer)
{
  struct Case
  {
    const char* arguments;
    std::vector<std::string> expectedOrder;
    std::vector<std::string> expectedWarnings;
  };
  const std::vector<Case> cases = {
      {"--series 1.2.3.10",
       {"body2", "body1", "body0"},
       {"left out 1 localizer image (Image Type LOCALIZER): scout.dcm",
        "left out series 1.2.3.20 (CT, 2 slices): give --series 1.2.3.20 to index it instead",
        "left out series 1.2.3.30 (MR, 1 slice): give --series 1.2.3.30 to index it instead"}},
      {"--series 1.2.3.30",
       {"mr0"},
       {"series 1.2.3.30 (MR, 1 slice) is indexed as asked, but it is not CT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun result = Run("dicom-index", std::string(". --force ") + c.arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), c.expectedOrder);
    for (const std::string& warning : c.expectedWarnings) {
      EXPECT_NE(result.err.find("dicom-index: warning: " + warning), std::string::npos)
          << result.err;
    }
  }

  // With one CT series left, it is indexed without --series.
  fs::remove(dir_ / "head0.dcm");
  fs::remove(dir_ / "head1.dcm");
  const ProgramRun only = Run("dicom-index", ". --force");
  ASSERT_EQ(only.status, 0) << only.err;
  EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")),
            (std::vector<std::string>{"body2", "body1", "body0"}));
}

// Slice files named as a PACS names them, without ".dcm": counted and left
// out, or listed through NAME.dcm links with --link, which the converter
// opens; a second run finds its links and lists every slice once.
TEST_F(ToolTest, IndexLinksSliceFilesNamedWithoutDcm)
{
  for (int i = 0; i < 3; ++i) {
    WriteSeriesFile(dir_, "IM" + std::to_string(i), SeriesSlice(std::to_string(2.5 * (2 - i))));
  }
  WriteText(dir_ / "notes", "not a slice");
  const ProgramRun unlinked = Run("dicom-index", ".");
  EXPECT_EQ(unlinked.status, 6);
  EXPECT_NE(unlinked.err.find("dicom-index: warning: 3 slice files of the series have no .dcm "
                              "name and are left out (\"Data.dat\" lists names without .dcm): "
                              "give --link to make a NAME.dcm link for each (IM0, IM1, IM2)"),
            std::string::npos)
      << unlinked.err;
  EXPECT_EQ(unlinked.err.find("notes"), std::string::npos) << unlinked.err;
  EXPECT_FALSE(fs::exists(dir_ / "Data.dat"));

  const std::vector<std::string> order = {"IM2", "IM1", "IM0"};
  for (const char* arguments : {". --link", ". --link --force"}) {
    SCOPED_TRACE(arguments);
    const ProgramRun linked = Run("dicom-index", arguments);
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(linked.err.empty()) << linked.err;
    EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), order);
    for (const std::string& name : order) {
      EXPECT_TRUE(fs::is_symlink(dir_ / (name + ".dcm"))) << name;
      EXPECT_EQ(fs::read_symlink(dir_ / (name + ".dcm")), fs::path(name));
    }
  }
  WriteText(dir_ / "CT2Density.dat", "2\n-5000 0\n5000 5\n");
  const ProgramRun converted = Run("dicom-convert", ". --merge");
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(Lines(ReadText(dir_ / "ALL.tvox")).at(10), "4 4 3");

  // A name its link can't take is left out with the reason.
  WriteSeriesFile(dir_, "IM3", SeriesSlice("7.5"));
  WriteText(dir_ / "IM3.dcm", "a different file");
  const ProgramRun taken = Run("dicom-index", ". --link --force");
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_NE(taken.err.find("IM3 is left out: IM3.dcm exists already and is another file"),
            std::string::npos)
      << taken.err;
  EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), order);
}

// DICOM files without an image (a DICOMDIR, a report) are counted and left
// out; a slice cut before its Pixel Data is still named with its reason.
// Slices in a sub-folder or under a hidden name are not read at all.
TEST_F(ToolTest, IndexLeavesOutObjectsWithoutAnImage)
{
  WriteSlice(dir_, {"a", "0"});
  WriteSlice(dir_, {".hidden", "5"});
  fs::create_directory(dir_ / "old");
  WriteSlice(dir_ / "old", {"b", "2.5"});
  DicomWriter report(DicomEncoding::ExplicitLittle);
  report.AddText(0x0008, 0x0060, "CS", "SR").AddText(0x0020, 0x000E, "UI", "1.2.3.9");
  report.WriteTo((dir_ / "report.dcm").string());
  report.WriteTo((dir_ / "DICOMDIR").string());
  CtSlice cut = SeriesSlice("2.5");
  DicomWriter cutWriter(DicomEncoding::ExplicitLittle);
  AddConverterAttributes(cutWriter, cut);
  cutWriter.WriteTo((dir_ / "cut.dcm").string());

  const ProgramRun result = Run("dicom-index", ".");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), std::vector<std::string>{"a"});
  EXPECT_NE(result.err.find("dicom-index: warning: left out 2 DICOM files that hold no image (no "
                            "Pixel Data, no Rows): DICOMDIR, report.dcm"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("dicom-index: warning: cut.dcm is left out: ./cut.dcm ends before its "
                            "Pixel Data"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(Lines(result.err).size(), 2u) << result.err;
}

// The peak resident memory (kilobytes) of one run of a command line in a
// folder, its output dropped; status: its exit status, -1 when killed.
long PeakKilobytesOfRun(const fs::path& folder, const std::string& commandLine, int& status)
{
  const std::string line =
      "cd '" + folder.string() + "' && exec " + commandLine + " >/dev/null 2>&1";
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = 0;
  rusage usage{};
  status =
      child > 0 && wait4(child, &raw, 0, &usage) == child && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return usage.ru_maxrss;
}

// The index stops at Pixel Data: a (sparse) file of 2 GiB announcing the
// largest image is listed without its pixels being read into memory.
TEST_F(ToolTest, IndexDoesNotReadThePixels)
{
  WriteSlice(dir_, {"a", "0"});
  CtSlice huge;
  huge.rows = 32767;
  huge.columns = 32767;
  huge.sliceLocation = "2.5";
  huge.sliceThickness = "2.5";
  constexpr uint32_t kPixelBytes = 2u * 32767u * 32767u;
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddConverterAttributes(writer, huge).AddPixelDataHeader(kPixelBytes);
  writer.WriteTo((dir_ / "huge.dcm").string());
  fs::resize_file(dir_ / "huge.dcm", fs::file_size(dir_ / "huge.dcm") + kPixelBytes);

  int status = -1;
  const long peak = PeakKilobytesOfRun(dir_, "'" + kBinDir + "/dicom-index' .", status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(SliceNamesOf(ReadText(dir_ / "Data.dat")), (std::vector<std::string>{"a", "huge"}));
  EXPECT_LT(peak, 256 * 1024) << "kilobytes at the peak";
}

// A merged conversion writes each slice's blocks as it reads the slice: its
// peak memory is that of a slice, not of the series (200 slices of 256 x 256
// would hold 50 MiB of CT numbers more than 20 do), and so is that of one
// resampled along Z (two slices and a layer: here twice as many layers as
// slices); phantom-info of the result holds no voxel; phantom-preview and
// dicom-intersect hold a 2-byte material index and a 4-byte density per
// voxel, and not the file's text.
TEST_F(ToolTest, MergedConversionMemoryDoesNotGrowWithTheSeries)
{
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer's own memory hides the tools'";
  }
  struct Step
  {
    const char* name;
    const char* tool;
    const char* arguments;
  };
  // The resampled conversion comes last: the other tools read the plain one.
  const Step steps[] = {{"dicom-convert", "dicom-convert", "--merge ."},
                        {"phantom-info", "phantom-info", "ALL.tvox"},
                        {"phantom-preview", "phantom-preview", "ALL.tvox"},
                        {"dicom-intersect", "dicom-intersect",
                         "ALL.tvox '/dicom/intersectWithUserVolume 0 0 0 0 0 0 BOX 10 10 10'"},
                        {"resampled", "dicom-convert", "--merge --z-spacing 1.25 ."}};
  std::map<std::string, std::map<int, long>> peaks;
  for (const int slices : {20, 200}) {
    const fs::path series = dir_ / std::to_string(slices);
    ASSERT_EQ(Run("dicom-sample", "--slices " + std::to_string(slices) +
                                      " --rows 256 --columns 256 '" + series.string() + "'")
                  .status,
              0);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      int status = -1;
      peaks[step.name][slices] = PeakKilobytesOfRun(
          series, "'" + kBinDir + "/" + step.tool + "' " + step.arguments, status);
      ASSERT_EQ(status, 0);
    }
    // The sample's slices are 2.5 mm apart: 2 slices - 1 layers of 1.25 mm.
    EXPECT_EQ(fs::file_size(series / "ALL.tvoxb"),
              40u + 40u * 7u + 8u * 256u * 256u * (2 * slices - 1));
  }
  const auto growth = [&peaks](const std::string& step) {
    return peaks[step][200] - peaks[step][20];
  };
  constexpr long kMoreVoxels = 180 * 256 * 256;
  for (const char* step : {"dicom-convert", "resampled"}) {
    EXPECT_LT(growth(step), 16 * 1024)
        << step << ": kilobytes more at the conversion's peak for 180 more slices";
  }
  EXPECT_LT(growth("phantom-info"), 16 * 1024)
      << "kilobytes more at phantom-info's peak for 180 more slices";
  for (const char* tool : {"phantom-preview", "dicom-intersect"}) {
    EXPECT_LT(growth(tool), kMoreVoxels * 7 / 1024)
        << tool << ": kilobytes more at the peak for 180 more slices, " << kMoreVoxels << " voxels";
  }
}

// Text phantoms are read as a stream of words: over a file of many times
// its buffers, phantom-info's figures and the voxels read are those the
// file was written with, and a bad value far into the file is named with
// its line.
TEST_F(ToolTest, PhantomFiguresOfALargeFileAreThoseItWasWrittenWith)
{
  constexpr std::size_t kX = 1000, kY = 50, kZ = 40, kVoxels = kX * kY * kZ;
  std::string text = "3\n0 G4_AIR\n1 G4_WATER\n2 G4_BONE_CORTICAL_ICRP\n" + std::to_string(kX) +
                     " " + std::to_string(kY) + " " + std::to_string(kZ) + "\n-50 50\n-5 5\n0 40\n";
  const auto indexOf = [](std::size_t voxel) { return static_cast<std::uint32_t>(voxel * 7 % 5); };
  std::vector<float> densities(kVoxels);
  for (std::size_t voxel = 0; voxel < kVoxels; ++voxel) {
    text += std::to_string(indexOf(voxel)) + (voxel % kX == kX - 1 ? " \n" : " ");
  }
  const std::size_t densitiesStart = text.size();
  PhantomStatistics expected;
  expected.materials.resize(3);
  for (std::size_t voxel = 0; voxel < kVoxels; ++voxel) {
    const std::string density =
        std::to_string(indexOf(voxel) == 4 ? -1.0 : 0.001 * static_cast<double>(voxel % 997));
    densities[voxel] = std::strtof(density.c_str(), nullptr);
    AddToStatistics(expected, indexOf(voxel), densities[voxel]);
    text += density + (voxel % 8 == 3 ? " \n" : " ");
  }
  WriteText(dir_ / "large.tvox", text);
  const std::optional<PhantomFigures> streamed =
      ReadPhantomFigures((dir_ / "large.tvox").string(), "large.tvox");
  const std::optional<DicomVoxelPhantom> read = ReadToolPhantom((dir_ / "large.tvox").string());
  ASSERT_TRUE(streamed && read);
  const PhantomStatistics& got = streamed->statistics;
  EXPECT_TRUE(streamed->phantom.materialIndices.empty());
  EXPECT_EQ(streamed->phantom.VoxelCount(), kVoxels);
  ASSERT_EQ(got.materials.size(), 3u);
  const auto expectSame = [](const DensityStatistics& a, const DensityStatistics& b) {
    EXPECT_EQ(a.voxels, b.voxels);
    EXPECT_EQ(a.densitySum, b.densitySum);
    EXPECT_EQ(a.minDensity, b.minDensity);
    EXPECT_EQ(a.maxDensity, b.maxDensity);
  };
  for (std::size_t m = 0; m < 3; ++m) {
    expectSame(got.materials[m], expected.materials[m]);
  }
  expectSame(got.outOfRange, expected.outOfRange);
  EXPECT_EQ(got.largestIndex, 4u);
  EXPECT_EQ(got.outsideCalibration, expected.outsideCalibration);
  ASSERT_EQ(read->materialIndices.size(), kVoxels);
  for (const std::size_t voxel : {std::size_t{0}, kVoxels / 3, kVoxels - 1}) {
    EXPECT_EQ(read->materialIndices[voxel], indexOf(voxel)) << voxel;
    EXPECT_EQ(read->densities[voxel], densities[voxel]) << voxel;
  }

  // A bad density past the first megabytes of the density block.
  const std::size_t bad = text.find(' ', densitiesStart + (std::size_t{3} << 20)) + 1;
  text.insert(bad, "x1");
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + bad, '\n'));
  WriteText(dir_ / "large.tvox", text);
  const ProgramRun result = Run("phantom-info", "large.tvox");
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.err.find(" of " + std::to_string(kVoxels) + " at line " + std::to_string(line) +
                            " is 'x1"),
            std::string::npos)
      << result.err;
}

// Sub-phantoms are read for their figures as two streams of lines: over a
// file of many times their buffers, with a line longer than a buffer, rows
// outside the solid, placed and unplaced rows and words after the last
// density line, the figures are those of the grid read whole, added in the
// same order, and the reports name the same lines.
TEST_F(ToolTest, SubPhantomFiguresStreamedAreThoseOfTheGrid)
{
  constexpr std::size_t kX = 150000, kY = 3, kZ = 4, kRows = kY * kZ;
  std::string text = "2\n0 G4_AIR\n1 G4_WATER\n" + std::to_string(kX) + " " + std::to_string(kY) +
                     " " + std::to_string(kZ) + "\n-750 750\n-3 3\n0 4\n";
  // Per row: its range and how many values it lists (fewer than the
  // range: unplaced).
  struct Row
  {
    long first, last;
    std::size_t values;
  };
  std::vector<Row> rows;
  for (std::size_t row = 0; row < kRows; ++row) {
    if (row % 4 == 1) {
      rows.push_back({-1, -1, 0});
    }
    else if (row % 4 == 3) {
      rows.push_back({10, 2000, 1500});
    }
    else {
      rows.push_back({static_cast<long>(row), static_cast<long>(kX - 1), kX - row});
    }
  }
  for (const Row& row : rows) {
    text += std::to_string(row.first) + " " + std::to_string(row.last) + "\n";
  }
  const auto indexOf = [](std::size_t row, std::size_t i) { return (row + i * 7) % 3; };
  for (std::size_t row = 0; row < kRows; ++row) {
    for (std::size_t i = 0; i < rows[row].values; ++i) {
      text += std::to_string(indexOf(row, i)) + (i + 1 == rows[row].values ? "\n" : " ");
    }
  }
  const std::size_t densitiesStart = text.size();
  const std::size_t firstDensityLine =
      1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  for (std::size_t row = 0; row < kRows; ++row) {
    for (std::size_t i = 0; i < rows[row].values; ++i) {
      text += std::to_string(0.0001 * static_cast<double>((row * 31 + i) % 9973)) +
              (i + 1 == rows[row].values ? "\n" : " ");
    }
  }
  const std::size_t lastLine = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  text += "\n\n  extra words\n";
  WriteText(dir_ / "solid.tvoxp", text);

  const std::optional<DicomVoxelPhantom> whole =
      ReadToolPhantom((dir_ / "solid.tvoxp").string(), "solid.tvoxp");
  const std::optional<PhantomFigures> streamed =
      ReadPhantomFigures((dir_ / "solid.tvoxp").string(), "solid.tvoxp");
  ASSERT_TRUE(whole && streamed);
  ASSERT_EQ(whole->unplacedRows.size(), 3u);
  const PhantomStatistics expected = ComputeStatistics(*whole);
  const PhantomStatistics& got = streamed->statistics;
  EXPECT_TRUE(streamed->phantom.subPhantom);
  EXPECT_TRUE(streamed->phantom.materialIndices.empty());
  EXPECT_EQ(streamed->phantom.unplacedRows.size(), whole->unplacedRows.size());
  const auto expectSame = [](const DensityStatistics& a, const DensityStatistics& b) {
    EXPECT_EQ(a.voxels, b.voxels);
    EXPECT_EQ(a.densitySum, b.densitySum);
    EXPECT_EQ(a.minDensity, b.minDensity);
    EXPECT_EQ(a.maxDensity, b.maxDensity);
  };
  ASSERT_EQ(got.materials.size(), 2u);
  for (std::size_t m = 0; m < 2; ++m) {
    expectSame(got.materials[m], expected.materials[m]);
  }
  expectSame(got.outOfRange, expected.outOfRange);
  expectSame(got.calibrated, expected.calibrated);
  EXPECT_EQ(got.largestIndex, expected.largestIndex);
  EXPECT_EQ(got.outsideSolid, expected.outsideSolid);
  EXPECT_EQ(got.unplaced, expected.unplaced);

  const ProgramRun trailing = Run("phantom-info", "solid.tvoxp");
  EXPECT_EQ(trailing.status, 0) << trailing.err;
  EXPECT_NE(trailing.err.find("'extra' at line " + std::to_string(lastLine + 3)), std::string::npos)
      << trailing.err;

  // A bad density on the first density line, which is longer than a buffer.
  const std::size_t bad = text.find("0.003100 ", densitiesStart);
  ASSERT_LT(bad, text.find('\n', densitiesStart));
  text.replace(bad, 8, "0.00x100");
  WriteText(dir_ / "solid.tvoxp", text);
  const ProgramRun refused = Run("phantom-info", "solid.tvoxp");
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("(line " + std::to_string(firstDensityLine) + ") is '0.00x100'"),
            std::string::npos)
      << refused.err;
}

// --- every tool on a full disk -----------------------------------------------------------

struct FullDiskCase
{
  const char* tool;
  std::string arguments;
  const char* output;  // held an earlier file, which must be left as it was
  int status;
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
  *os << c.tool;
}

class FullDiskTest : public ToolTest, public ::testing::WithParamInterface<FullDiskCase>
{
};

// No space left: the tool ends with its status for an output not written,
// names the system's reason, leaves the earlier output under its name and no
// temporary file beside it.
TEST_P(FullDiskTest, EndsWithItsWriteFailureStatus)
{
  const FullDiskCase& c = GetParam();
  const fs::path disk = dir_ / "disk";
  fs::create_directory(disk);
  const SmallFileSystem smallDisk(disk, std::size_t{2} << 20);
  if (!smallDisk.Mounted()) {
    GTEST_SKIP() << "mounting a small file system needs root";
  }
  ASSERT_EQ(Run("dicom-sample", "--slices 2 --rows 16 --columns 16 disk/series").status, 0);
  WriteText(disk / "small.tvox", "1\n0 G4_WATER\n2 1 1 \n-1 1\n-0.5 0.5\n-0.5 0.5\n0 0 \n1 1 ");
  WriteText(disk / c.output, "earlier output");
  smallDisk.FillLeaving(0);
  const ProgramRun result = RunCommandLine(disk, "'" + kBinDir + "/" + c.tool + "' " + c.arguments);

  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_NE(result.err.find(std::strerror(ENOSPC)), std::string::npos) << result.err;
  EXPECT_EQ(ReadText(disk / c.output), "earlier output");
  for (const fs::path& folder : {disk, disk / "series", disk / "new"}) {
    if (!fs::is_directory(folder)) {
      continue;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.front() != '.' || name == ".filler") << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, FullDiskTest,
    ::testing::Values(FullDiskCase{"dicom-index", "series --force", "series/Data.dat", 7},
                      FullDiskCase{"phantom-preview", "small.tvox -o small.png", "small.png", 5},
                      FullDiskCase{
                          "dicom-intersect",
                          "small.tvox '/dicom/intersectWithUserVolume 0 0 0 0 0 0 BOX 10 10 10'",
                          "phantom.tvoxp", 7},
                      FullDiskCase{"dicom-sample", "--slices 2 --rows 16 --columns 16 series",
                                   "series/Data.dat", 1}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) {
      std::string name = info.param.tool;
      name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
      return name;
    });

}  // namespace
