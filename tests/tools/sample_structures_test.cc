// The sample's RT Structure Set and CT slices as independent tools judge
// them: dicom3tools' dciodvfy finds no error in either, in every encoding,
// and plastimatch rasterizes the structure set on the sample's CT grid to
// the masks the library makes on the converted phantom's grid (read back
// with its sidecar); an oblique, compressed phantom's grid places a contour
// drawn in its plane on the voxels counted by hand; dicom-index lists the
// structure sets of the series and says which one a conversion uses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DicomStructureSet.hh"
#include "DicomVoxelPhantom.hh"
#include "DicomWriter.hh"
#include "ProgramRun.hh"
#include "TempDir.hh"

namespace
{
namespace fs = std::filesystem;

const std::string kBin = DICOM_BIN_DIR;

bool Installed(const std::string& program)
{
  return RunCommandLine(fs::temp_directory_path(), "command -v " + program).status == 0;
}

std::string ReadText(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a validator's report that are errors.
std::string Errors(const std::string& report)
{
  std::string errors;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    end = end == std::string::npos ? report.size() : end;
    const std::string line = report.substr(start, end - start);
    if (line.rfind("Error", 0) == 0) {
      errors += line + "\n";
    }
    start = end + 1;
  }
  return errors;
}

class SampleValidationTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(SampleValidationTest, DciodvfyFindsNoErrorInSlicesOrStructureSet)
{
  if (!Installed("dciodvfy")) {
    GTEST_SKIP() << "dciodvfy (dicom3tools) is not installed";
  }
  const TempDir dir("dicomphantom-validate-");
  ASSERT_EQ(RunCommandLine(dir.Path(), kBin + "/dicom-sample --slices 3 --rows 32 --columns 32 " +
                                           "--encoding " + GetParam() + " .")
                .status,
            0);
  for (const char* file : {"slice001.dcm", "slice003.dcm", "structures.dcm"}) {
    const ProgramRun run = RunCommandLine(dir.Path(), std::string("dciodvfy ") + file);
    EXPECT_EQ(Errors(run.out + run.err), "") << file;
    EXPECT_NE(
        (run.out + run.err).find(file[0] == 's' && file[1] == 'l' ? "CTImage" : "RTStructureSet"),
        std::string::npos)
        << run.out << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, SampleValidationTest,
                         ::testing::Values("explicit", "implicit", "big", "bare"));

// The voxels of a MetaImage mask of bytes, x fastest.
std::vector<std::uint8_t> MetaImageVoxels(const fs::path& path)
{
  const std::string text = ReadText(path);
  const std::string marker = "ElementDataFile = LOCAL\n";
  const std::size_t data = text.find(marker);
  if (data == std::string::npos) {
    return {};
  }
  return std::vector<std::uint8_t>(text.begin() + static_cast<std::ptrdiff_t>(data + marker.size()),
                                   text.end());
}

TEST(SampleStructures, MasksOnThePhantomGridAreThoseOfPlastimatch)
{
  if (!Installed("plastimatch")) {
    GTEST_SKIP() << "plastimatch is not installed";
  }
  const TempDir dir("dicomphantom-structures-");
  ASSERT_EQ(
      RunCommandLine(dir.Path(), kBin + "/dicom-sample --slices 8 --rows 64 --columns 64 .").status,
      0);
  ASSERT_EQ(RunCommandLine(dir.Path(), kBin + "/dicom-convert --merge .").status, 0);
  const ProgramRun peer =
      RunCommandLine(dir.Path(),
                     "plastimatch convert --input structures.dcm --referenced-ct . "
                     "--output-prefix peer --prefix-format mha");
  ASSERT_EQ(peer.status, 0) << peer.out << peer.err;

  // The grid of the phantom read back, as a host reads it.
  const std::optional<DicomVoxelPhantom> phantom =
      ReadDicomVoxelPhantom((dir.Path() / "ALL.tvoxb").string());
  ASSERT_TRUE(phantom && phantom->patientFrame);
  const std::optional<DicomStructureGrid> found = DicomStructureGridOf(*phantom);
  ASSERT_TRUE(found);
  const DicomStructureGrid& grid = *found;
  const DicomStructureSetReading reading =
      ReadDicomStructureSet((dir.Path() / "structures.dcm").string(), "structures.dcm");
  ASSERT_TRUE(reading.set) << reading.problem;
  ASSERT_EQ(reading.set->rois.size(), 4u);
  const std::vector<DicomStructureMask> masks = RasterizeDicomStructures(*reading.set, grid);
  for (const DicomStructureMask& mask : masks) {
    const std::vector<std::uint8_t> ours = mask.Voxels(grid);
    const std::vector<std::uint8_t> theirs =
        MetaImageVoxels(dir.Path() / "peer" / (mask.name + ".mha"));
    ASSERT_EQ(theirs.size(), ours.size()) << mask.name;
    std::size_t differ = 0;
    std::size_t inside = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      differ += (ours[i] != 0) != (theirs[i] != 0) ? 1 : 0;
      inside += theirs[i] != 0 ? 1 : 0;
    }
    EXPECT_GT(inside, 0u) << mask.name;
    // Voxel for voxel, boundaries included.
    EXPECT_EQ(differ, 0u) << mask.name << ": " << differ << " of " << inside << " voxels differ";
  }
}
// An oblique slice (turned 30 degrees about Z, tipped 20 about its rows), its
// pixels 1 mm apart, converted on its own (a merge refuses such slices) at
// compression 2: a rectangle drawn in its plane, 6 x 4 mm from the first
// pixel's centre, holds the centres of 3 x 2 voxels (at 0.5, 2.5 and 4.5 mm
// along the row, 0.5 and 2.5 down the column), found on the grid the
// phantom's sidecar gives.
TEST(SampleStructures, RasterizesInTheFrameOfAnObliqueCompressedPhantom)
{
  const TempDir dir("dicomphantom-oblique-");
  const double turn = 30 * M_PI / 180;
  const double tip = 20 * M_PI / 180;
  const std::array<double, 3> row{std::cos(turn), std::sin(turn), 0};
  const std::array<double, 3> column{-std::sin(turn) * std::cos(tip),
                                     std::cos(turn) * std::cos(tip), std::sin(tip)};
  const std::array<double, 3> origin{10, 20, 30};
  CtSlice slice;
  slice.rows = 8;
  slice.columns = 8;
  slice.pixelSpacing = "1\\1";
  slice.pixels16.assign(64, 1024);
  slice.imagePosition = "10\\20\\30";
  slice.imageOrientation = FormatDecimal(row[0]) + "\\" + FormatDecimal(row[1]) + "\\0\\" +
                           FormatDecimal(column[0]) + "\\" + FormatDecimal(column[1]) + "\\" +
                           FormatDecimal(column[2]);
  WriteCtSlice((dir.Path() / "oblique.dcm").string(), slice, DicomEncoding::ExplicitLittle);
  std::ofstream(dir.Path() / "Data.dat") << "2\n1\noblique\n1\nG4_WATER 10\n";
  std::ofstream(dir.Path() / "CT2Density.dat") << "2\n-5000 0\n5000 5\n";
  const ProgramRun run = RunCommandLine(dir.Path(), kBin + "/dicom-convert .");
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  const std::optional<DicomVoxelPhantom> phantom =
      ReadDicomVoxelPhantom((dir.Path() / "oblique.tvoxb").string());
  ASSERT_TRUE(phantom && phantom->patientFrame);
  const std::optional<DicomStructureGrid> grid = DicomStructureGridOf(*phantom);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->nx * grid->ny * grid->nz, 16);
  DicomStructureSet set;
  set.rois.resize(1);
  DicomStructureSet::Contour rectangle;
  for (const auto& [u, v] : {std::pair{0., 0.}, {6., 0.}, {6., 4.}, {0., 4.}}) {
    rectangle.points.push_back({origin[0] + u * row[0] + v * column[0],
                                origin[1] + u * row[1] + v * column[1],
                                origin[2] + u * row[2] + v * column[2]});
  }
  set.rois[0].contours.push_back(rectangle);
  const std::vector<DicomStructureMask> masks = RasterizeDicomStructures(set, *grid);
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_EQ(masks[0].runs.size(), 2u);
  for (const DicomStructureMask::Run& r : masks[0].runs) {
    EXPECT_EQ(r.z, 0);
    EXPECT_EQ(r.xBegin, 0);
    EXPECT_EQ(r.xEnd, 3) << "row " << r.y;
  }
  EXPECT_EQ(masks[0].VoxelCount(), 6u);
}

// A structure set beside the sample's, as a second planning would write it.
void WriteOtherSet(const fs::path& path, const std::string& frame, const std::string& series)
{
  RtStructureSet set;
  set.sopInstanceUID += ".2";
  set.label = "REPLAN";
  set.frameOfReferenceUID = frame;
  set.referencedSeriesUID = series;
  RtRoi ptv;
  ptv.name = "PTV";
  ptv.interpretedType = "PTV";
  ptv.contours.push_back({"CLOSED_PLANAR", {{1, 1, 0}, {5, 1, 0}, {5, 5, 0}}, "", "", ""});
  set.rois = {ptv};
  WriteRtStructureSet(path.string(), set, DicomEncoding::ExplicitLittle);
}

struct IndexCase
{
  const char* name;
  const char* frame;   // of the second structure set; "" = none written
  const char* series;  // the series it references
  const char* options;
  int status;
  // Lines (or parts of lines) printed, in order: the standard output's, then
  // the warnings.
  std::vector<std::string> shown;
};

class StructureIndexTest : public ::testing::TestWithParam<IndexCase>
{
};

TEST_P(StructureIndexTest, ListsTheSeriesStructureSetsAndTheOneAConversionUses)
{
  const IndexCase& c = GetParam();
  const TempDir dir("dicomphantom-index-structures-");
  ASSERT_EQ(
      RunCommandLine(dir.Path(), kBin + "/dicom-sample --slices 3 --rows 16 --columns 16 .").status,
      0);
  fs::remove(dir.Path() / "Data.dat");
  if (*c.frame != '\0') {
    WriteOtherSet(dir.Path() / "replan.dcm", c.frame, c.series);
  }
  const ProgramRun run =
      RunCommandLine(dir.Path(), kBin + "/dicom-index . --force " + std::string(c.options));
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  const std::string printed = run.out + run.err;
  std::size_t at = 0;
  for (const std::string& line : c.shown) {
    const std::size_t found = printed.find(line, at);
    EXPECT_NE(found, std::string::npos) << "no \"" << line << "\" in order in:\n" << printed;
    at = found == std::string::npos ? at : found;
  }
  EXPECT_EQ(printed.find("hold no image"), std::string::npos) << printed;
}

const std::string kFrame = std::string(kWriterUidRoot) + ".5";
const std::string kSeries = std::string(kWriterUidRoot) + ".4";

INSTANTIATE_TEST_SUITE_P(
    Folders, StructureIndexTest,
    ::testing::Values(
        IndexCase{"TheSamplesOwn",
                  "",
                  "",
                  "",
                  0,
                  {"dicom-index: structure set ./structures.dcm \"SAMPLE\": 4 ROIs",
                   "  ROI 1 \"BODY\" EXTERNAL, 3 closed contours",
                   "  ROI 2 \"Lungs\" ORGAN, 6 closed contours",
                   "  ROI 3 \"Spine\" ORGAN, 6 closed contours",
                   "  ROI 4 \"Couch\" SUPPORT, 3 closed contours",
                   "a conversion with --structures auto uses ./structures.dcm", "wrote"}},
        IndexCase{"TwoOfTheSeries",
                  kFrame.c_str(),
                  kSeries.c_str(),
                  "",
                  0,
                  {"structure set ./replan.dcm \"REPLAN\": 1 ROI", "ROI 1 \"PTV\" PTV",
                   "structure set ./structures.dcm",
                   "2 structure sets reference the series: --structures auto uses none of them; "
                   "name one with --structures FILE"}},
        IndexCase{"OnePicked",
                  kFrame.c_str(),
                  kSeries.c_str(),
                  "--structures replan.dcm",
                  0,
                  {"structure set ./replan.dcm",
                   "a conversion with --structures ./replan.dcm "
                   "uses ./replan.dcm"}},
        // Drawn on the series but in another frame: refused naming both.
        IndexCase{"AnotherFrame",
                  "1.2.3.99",
                  kSeries.c_str(),
                  "",
                  0,
                  {"a conversion with --structures auto uses ./structures.dcm",
                   "warning: ./replan.dcm is drawn in the frame of reference 1.2.3.99, the "
                   "series is in " +
                       kFrame}},
        // Of another series and frame: not the series' at all.
        IndexCase{"AnotherSeries",
                  "1.2.3.99",
                  "1.2.3.98",
                  "--structures replan.dcm",
                  11,
                  {"--structures replan.dcm can't be used with the series"}},
        IndexCase{"NoSuchFile",
                  "",
                  "",
                  "--structures missing.dcm",
                  11,
                  {"--structures missing.dcm is no structure set of the folder"}}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return info.param.name; });
}  // namespace
