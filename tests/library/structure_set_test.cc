// RT Structure Sets: read from files the project's DICOM writer makes in each
// encoding, refused when hostile or of another frame of reference, and
// rasterized on small grids whose voxels are counted by hand, on turned and
// compressed grids, and against a point-in-polygon test of every voxel
// centre computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ConverterTestSupport.hh"
#include "DicomStructureSet.hh"

using namespace converter_test;

namespace
{
using Point = std::array<double, 3>;

// A closed planar contour through the corners of a rectangle at height z.
RtContour Rectangle(double x0, double y0, double x1, double y1, double z)
{
  RtContour contour;
  contour.points = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
  return contour;
}

DicomStructureSet::Contour Kept(const RtContour& contour)
{
  return {contour.points};
}

// An axial grid of unit voxels whose first centre is the patient origin.
DicomStructureGrid UnitGrid(int nx, int ny, int nz)
{
  DicomStructureGrid grid;
  grid.nx = nx;
  grid.ny = ny;
  grid.nz = nz;
  return grid;
}

DicomStructureSet SetOf(const std::vector<std::vector<RtContour>>& rois)
{
  DicomStructureSet set;
  for (std::size_t r = 0; r < rois.size(); ++r) {
    DicomStructureSet::Roi roi;
    roi.number = static_cast<int>(r + 1);
    roi.name = "R" + std::to_string(r + 1);
    for (const RtContour& contour : rois[r]) {
      roi.contours.push_back(Kept(contour));
    }
    set.rois.push_back(roi);
  }
  return set;
}

// Voxels per layer of the first ROI's mask.
std::vector<std::uint64_t> PerLayer(const DicomStructureMask& mask, int nz)
{
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(nz), 0);
  for (const DicomStructureMask::Run& run : mask.runs) {
    counts[static_cast<std::size_t>(run.z)] += static_cast<std::uint64_t>(run.xEnd - run.xBegin);
  }
  return counts;
}

struct RasterCase
{
  const char* name;
  std::vector<RtContour> contours;
  std::vector<std::uint64_t> perLayer;  // voxels on layers 0, 1, 2
};

class HandRasterTest : public ::testing::TestWithParam<RasterCase>
{
};

// Counts worked out on paper: voxel centres at whole coordinates; a centre
// on a left or top edge is inside, on a right or bottom edge outside.
TEST_P(HandRasterTest, CountsTheVoxelCentresInside)
{
  const RasterCase& c = GetParam();
  const DicomStructureGrid grid = UnitGrid(10, 10, 3);
  const std::vector<DicomStructureMask> masks =
      RasterizeDicomStructures(SetOf({c.contours}), grid, 2);
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_EQ(PerLayer(masks[0], 3), c.perLayer);
  std::uint64_t total = 0;
  for (const std::uint64_t n : c.perLayer) {
    total += n;
  }
  EXPECT_EQ(masks[0].VoxelCount(), total);
  // Runs never touch or overlap, and lie inside the grid.
  for (std::size_t i = 0; i < masks[0].runs.size(); ++i) {
    const DicomStructureMask::Run& run = masks[0].runs[i];
    EXPECT_TRUE(run.xBegin >= 0 && run.xBegin < run.xEnd && run.xEnd <= 10);
    if (i > 0) {
      const DicomStructureMask::Run& before = masks[0].runs[i - 1];
      EXPECT_TRUE(before.z < run.z || (before.z == run.z && before.y < run.y) ||
                  (before.z == run.z && before.y == run.y && before.xEnd < run.xBegin));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HandRasterTest,
    ::testing::Values(
        // x 1..4, y 1..3 on layer 1.
        RasterCase{"Square", {Rectangle(1, 1, 5, 4, 1)}, {0, 12, 0}},
        // Corners between centres: x and y 1..3.
        RasterCase{"OffCentreSquare", {Rectangle(0.5, 0.5, 3.5, 3.5, 0)}, {9, 0, 0}},
        // 8 x 8 less the 4 x 4 hole.
        RasterCase{
            "RingWithAHole", {Rectangle(0, 0, 8, 8, 1), Rectangle(2, 2, 6, 6, 1)}, {0, 48, 0}},
        // The hole drawn the other way round is a hole all the same.
        RasterCase{
            "HoleOfOppositeTurn", {Rectangle(0, 0, 8, 8, 1), Rectangle(6, 2, 2, 6, 1)}, {0, 48, 0}},
        RasterCase{"TwoIslands", {Rectangle(0, 0, 2, 2, 2), Rectangle(5, 5, 8, 8, 2)}, {0, 0, 13}},
        // Even-odd: where two squares overlap is outside both.
        RasterCase{
            "OverlapIsOutside", {Rectangle(0, 0, 4, 4, 0), Rectangle(2, 2, 6, 6, 0)}, {24, 0, 0}},
        // Half a layer above layer 1: the slab of layer 2 holds it.
        RasterCase{"HalfALayerOff", {Rectangle(1, 1, 5, 4, 1.5)}, {0, 0, 12}},
        RasterCase{"JustBelowHalf", {Rectangle(1, 1, 5, 4, 1.49)}, {0, 12, 0}},
        // Above the last layer's slab, and below the first's: no voxel.
        RasterCase{"AboveTheGrid", {Rectangle(1, 1, 5, 4, 2.5)}, {0, 0, 0}},
        RasterCase{"BelowTheGrid", {Rectangle(1, 1, 5, 4, -0.6)}, {0, 0, 0}},
        // Cut by the grid's sides: x 0..9 of y 0..1.
        RasterCase{"ClippedToTheGrid", {Rectangle(-5, -5, 20, 2, 0)}, {20, 0, 0}},
        // A triangle: rows 0..3 of (0,0) (8,0) (0,8) hold 8, 7, 6, 5 centres
        // left of x + y = 8 (on it: outside, a right edge).
        RasterCase{"Triangle",
                   {RtContour{"CLOSED_PLANAR", {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}, "", "", ""}},
                   {8 + 7 + 6 + 5 + 4 + 3 + 2 + 1, 0, 0}}),
    [](const ::testing::TestParamInfo<RasterCase>& info) { return info.param.name; });

// Two ROIs that share an edge take its voxels once between them, and a
// contour across layers is left out, counted.
TEST(StructureRaster, SharedEdgesAreTakenOnceAndTiltedContoursLeftOut)
{
  RtContour tilted = Rectangle(0, 0, 4, 4, 0);
  tilted.points[2][2] = 1;
  const DicomStructureSet set =
      SetOf({{Rectangle(0, 0, 4, 4, 0)}, {Rectangle(4, 0, 8, 4, 0)}, {tilted}});
  const std::vector<DicomStructureMask> masks = RasterizeDicomStructures(set, UnitGrid(10, 10, 1));
  ASSERT_EQ(masks.size(), 3u);
  EXPECT_EQ(masks[0].VoxelCount() + masks[1].VoxelCount(), 32u);
  const std::vector<std::uint8_t> a = masks[0].Voxels(UnitGrid(10, 10, 1));
  const std::vector<std::uint8_t> b = masks[1].Voxels(UnitGrid(10, 10, 1));
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_FALSE(a[i] && b[i]) << "voxel " << i;
  }
  EXPECT_EQ(masks[2].VoxelCount(), 0u);
  EXPECT_EQ(masks[2].contoursNotInPlane, 1u);
  EXPECT_EQ(masks[1].contoursUsed, 1u);
}

// The crossing-number test of one point against one polygon.
bool InsidePolygon(const std::vector<Point>& polygon, double x, double y)
{
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point& a = polygon[i];
    const Point& b = polygon[j];
    if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) {
      inside = !inside;
    }
  }
  return inside;
}

// A star of 23 points whose corners miss the voxel centres, in a grid turned
// by 30 degrees about the patient's Z and tipped about X (an oblique series
// converted per slice), compressed to 1.5 mm voxels: every voxel centre
// mapped into the patient frame and tested against the polygon agrees with
// the mask.
TEST(StructureRaster, AgreesWithAPointInPolygonTestOnAnObliqueGrid)
{
  const double angle = 30 * M_PI / 180;
  const double tip = 20 * M_PI / 180;
  DicomStructureGrid grid;
  grid.nx = 40;
  grid.ny = 36;
  grid.nz = 3;
  grid.voxelSize = {1.5, 1.5, 2.0};
  grid.rowDirection = {std::cos(angle), std::sin(angle), 0};
  grid.columnDirection = {-std::sin(angle) * std::cos(tip), std::cos(angle) * std::cos(tip),
                          std::sin(tip)};
  const auto& r = grid.rowDirection;
  const auto& c = grid.columnDirection;
  grid.sliceDirection = {r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2],
                         r[0] * c[1] - r[1] * c[0]};
  grid.firstVoxelCentre = {-20.25, 3.75, 7.5};
  // The star in the grid's plane of layer 1 (u, v in mm from its first centre).
  std::vector<std::pair<double, double>> star;
  for (int k = 0; k < 23; ++k) {
    const double radius = k % 2 == 0 ? 26.3 : 11.1;
    const double a = 2 * M_PI * k / 23 + 0.01;
    star.emplace_back(30.1 + radius * std::cos(a), 27.7 + radius * std::sin(a));
  }
  const auto patient = [&grid](double u, double v, double w) {
    Point p{};
    for (int i = 0; i < 3; ++i) {
      p[i] = grid.firstVoxelCentre[i] + u * grid.rowDirection[i] + v * grid.columnDirection[i] +
             w * grid.sliceDirection[i];
    }
    return p;
  };
  DicomStructureSet set = SetOf({{}});
  DicomStructureSet::Contour contour;
  std::vector<Point> inPlane;
  for (const auto& [u, v] : star) {
    contour.points.push_back(patient(u, v, 2.0));
    inPlane.push_back({u, v, 0});
  }
  set.rois[0].contours.push_back(contour);
  const std::vector<DicomStructureMask> masks = RasterizeDicomStructures(set, grid, 3);
  const std::vector<std::uint8_t> voxels = masks[0].Voxels(grid);
  std::uint64_t expected = 0;
  for (int y = 0; y < grid.ny; ++y) {
    for (int x = 0; x < grid.nx; ++x) {
      const bool inside = InsidePolygon(inPlane, 1.5 * x, 1.5 * y);
      expected += inside ? 1 : 0;
      const std::size_t layer1 = static_cast<std::size_t>((1 * grid.ny + y) * grid.nx + x);
      EXPECT_EQ(voxels[layer1] != 0, inside) << "voxel " << x << ", " << y;
    }
  }
  EXPECT_GT(expected, 200u);
  EXPECT_EQ(masks[0].VoxelCount(), expected);
}

TEST(StructureRaster, RefusesGridsThatPlaceNoVoxel)
{
  DicomStructureGrid flat = UnitGrid(4, 4, 2);
  flat.sliceDirection = {1, 0, 0};
  DicomStructureGrid empty = UnitGrid(0, 4, 2);
  DicomStructureGrid nan = UnitGrid(4, 4, 2);
  nan.voxelSize[1] = std::nan("");
  EXPECT_NE(flat.Unusable().find("span no volume"), std::string::npos);
  EXPECT_NE(empty.Unusable().find("0 x 4 x 2"), std::string::npos);
  EXPECT_NE(nan.Unusable().find("not positive"), std::string::npos);
  EXPECT_EQ(UnitGrid(4, 4, 2).Unusable(), "");
  const DicomStructureSet set = SetOf({{Rectangle(0, 0, 4, 4, 0)}});
  EXPECT_TRUE(RasterizeDicomStructures(set, flat)[0].runs.empty());
}

class StructureFileTest : public WorkDirTest
{
 protected:
  static RtStructureSet SampleSet()
  {
    RtStructureSet set;
    RtRoi body{1, "BODY", "EXTERNAL", {0, 255, 0}, {Rectangle(-10, -8, 10, 8, -2.5)}, ""};
    body.contours.push_back(Rectangle(-10, -8, 10, 8, 0));
    body.contours.back().imageInstanceUID = "1.2.3.4.2";
    RtRoi lung{2, "Lung L", "ORGAN", {0, 0, 255}, {Rectangle(-6, -4, -1, 4, 0)}, ""};
    RtRoi marker{3, "Marker", "MARKER", {255, 255, 0}, {}, ""};
    marker.contours.push_back({"POINT", {{1, 2, 0}}, "", "", ""});
    marker.contours.push_back({"OPEN_PLANAR", {{1, 2, 0}, {3, 2, 0}}, "", "", ""});
    set.rois = {body, lung, marker};
    return set;
  }

  static DicomStructureSetReading Read(const RtStructureSet& set, DicomEncoding encoding)
  {
    WriteRtStructureSet("rs.dcm", set, encoding);
    return ReadDicomStructureSet("rs.dcm", "rs.dcm");
  }
};

class StructureEncodingTest : public StructureFileTest,
                              public ::testing::WithParamInterface<DicomEncoding>
{
};

TEST_P(StructureEncodingTest, ReadsRoisAndClosedContoursInEveryEncoding)
{
  const DicomStructureSetReading reading = Read(SampleSet(), GetParam());
  ASSERT_TRUE(reading.set) << reading.problem;
  const DicomStructureSet& set = *reading.set;
  EXPECT_EQ(set.frameOfReferenceUID, "1.2.826.0.1.3680043.9.7433.1.1.5");
  EXPECT_EQ(set.studyInstanceUID, "1.2.826.0.1.3680043.9.7433.1.1.3");
  EXPECT_EQ(set.referencedSeriesUIDs, std::vector<std::string>{"1.2.826.0.1.3680043.9.7433.1.1.4"});
  EXPECT_EQ(set.label, "SAMPLE");
  ASSERT_EQ(set.rois.size(), 3u);
  const DicomStructureSet::Roi& body = set.rois[0];
  EXPECT_EQ(body.number, 1);
  EXPECT_EQ(body.name, "BODY");
  EXPECT_EQ(body.interpretedType, "EXTERNAL");
  EXPECT_EQ(body.colour, (std::array<int, 3>{0, 255, 0}));
  ASSERT_EQ(body.contours.size(), 2u);
  EXPECT_EQ(body.contours[1].points, Rectangle(-10, -8, 10, 8, 0).points);
  ASSERT_NE(set.Find("Lung L"), nullptr);
  EXPECT_EQ(set.Find("Lung L")->contours.size(), 1u);
  EXPECT_EQ(set.Find("lung l"), nullptr);
  // The marker's point and open contour are listed, not kept.
  const DicomStructureSet::Roi& marker = set.rois[2];
  EXPECT_TRUE(marker.contours.empty());
  using LeftOut = std::vector<std::pair<std::string, std::size_t>>;
  EXPECT_EQ(marker.leftOut, (LeftOut{{"POINT", 1}, {"OPEN_PLANAR", 1}}));
  ASSERT_EQ(set.notes.size(), 2u);
  EXPECT_EQ(set.notes[0], "ROI 3 (Marker): 1 POINT contour left out (they enclose no volume)");
}

INSTANTIATE_TEST_SUITE_P(Encodings, StructureEncodingTest,
                         ::testing::Values(DicomEncoding::ImplicitLittle,
                                           DicomEncoding::ExplicitLittle,
                                           DicomEncoding::ExplicitBig, DicomEncoding::Bare));

struct HostileCase
{
  const char* name;
  void (*spoil)(RtStructureSet&);
  const char* problem;  // a part of the problem, after the file's name
};

class HostileStructureTest : public StructureFileTest,
                             public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileStructureTest, IsRefusedNamingTheFile)
{
  RtStructureSet set = SampleSet();
  GetParam().spoil(set);
  const DicomStructureSetReading reading = Read(set, DicomEncoding::ImplicitLittle);
  EXPECT_FALSE(reading.set);
  EXPECT_EQ(reading.problem.rfind("rs.dcm", 0), 0u) << reading.problem;
  EXPECT_NE(reading.problem.find(GetParam().problem), std::string::npos) << reading.problem;
}

RtContour& FirstContour(RtStructureSet& set)
{
  return set.rois[1].contours[0];
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileStructureTest,
    ::testing::Values(
        HostileCase{"TooFewPointsCounted",
                    [](RtStructureSet& s) { FirstContour(s).numberOfPoints = "3"; },
                    "contour 1 of ROI 2 (Lung L) gives 3 points but 12 Contour Data"},
        HostileCase{"ValuesNotAMultipleOfThree",
                    [](RtStructureSet& s) { FirstContour(s).contourData = "1\\2\\3\\4"; },
                    "gives 4 points but 4 Contour Data (3006,0050) values"},
        HostileCase{"NotANumber",
                    [](RtStructureSet& s) {
                      FirstContour(s).numberOfPoints = "1";
                      FirstContour(s).contourData = "1\\2\\NaN";
                    },
                    "Contour Data (3006,0050) that is not all numbers (\"NaN\")"},
        HostileCase{"HugeCoordinate",
                    [](RtStructureSet& s) {
                      FirstContour(s).numberOfPoints = "1";
                      FirstContour(s).contourData = "1\\2e300\\3";
                    },
                    "has a point at 2e+300 mm"},
        HostileCase{"MillionsOfPointsAnnounced",
                    [](RtStructureSet& s) { FirstContour(s).numberOfPoints = "3000000"; },
                    "3000000 points, more than the 100000"},
        HostileCase{"PointsBeyondTheFilesLimit",
                    [](RtStructureSet& s) {
                      RtRoi& lung = s.rois[1];
                      lung.contours.assign(41, FirstContour(s));
                      for (RtContour& c : lung.contours) {
                        c.numberOfPoints = "100000";
                      }
                    },
                    "hold 4100008 points, more than the 4000000 a file may hold"},
        HostileCase{"DuplicateRoiNumber", [](RtStructureSet& s) { s.rois[1].number = 1; },
                    "ROI Number 1 is given to two ROIs"},
        HostileCase{"NotAStructureSet", [](RtStructureSet& s) { s.modality = "CT"; },
                    "not an RT Structure Set (Modality CT)"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// Framings no structure set can have: sequences nested past the reader's
// guard, a file cut inside Contour Data, and a sequence that holds no items.
TEST_F(StructureFileTest, RefusesFramingThatCantBeWalked)
{
  DicomWriter deep(DicomEncoding::ExplicitLittle);
  deep.AddText(0x0008, 0x0060, "CS", "RTSTRUCT");
  for (int i = 0; i < 100; ++i) {
    deep.BeginSequence(0x0009, 0x1010, false).BeginItem(false);
  }
  for (int i = 0; i < 100; ++i) {
    deep.EndItem().EndSequence();
  }
  WriteBytesFile("deep.dcm", deep.Bytes());
  std::vector<uint8_t> cut = MakeRtStructureSetBytes(SampleSet(), DicomEncoding::ExplicitLittle);
  cut.resize(cut.size() - 100);
  WriteBytesFile("cut.dcm", cut);
  DicomWriter noItems(DicomEncoding::ExplicitLittle);
  noItems.AddText(0x0008, 0x0060, "CS", "RTSTRUCT").BeginSequence(0x3006, 0x0020, true);
  noItems.AddText(0x0008, 0x0060, "CS", "RTSTRUCT").EndSequence();
  WriteBytesFile("noitems.dcm", noItems.Bytes());
  const std::pair<const char*, const char*> cases[] = {
      {"deep.dcm", "nested more than 64 levels"},
      {"cut.dcm", "past the end of the file"},
      {"noitems.dcm", "the sequence (3006,0020) holds other than items"},
      {"missing.dcm", "missing.dcm can't be opened"}};
  for (const auto& [file, problem] : cases) {
    const DicomStructureSetReading reading = ReadDicomStructureSet(file, file);
    EXPECT_FALSE(reading.set) << file;
    EXPECT_NE(reading.problem.find(problem), std::string::npos) << reading.problem;
  }
}

TEST_F(StructureFileTest, AnotherFrameOfReferenceIsRefusedNamingBoth)
{
  RtStructureSet written = SampleSet();
  written.rois[1].frameOfReferenceUID = "1.2.99";
  const DicomStructureSetReading reading = Read(written, DicomEncoding::ExplicitLittle);
  ASSERT_TRUE(reading.set) << reading.problem;
  const std::string ours = "1.2.826.0.1.3680043.9.7433.1.1.5";
  EXPECT_EQ(DicomStructureFrameMismatch(*reading.set, "1.2.4"),
            "rs.dcm is drawn in the frame of reference " + ours +
                ", the series is in 1.2.4: its contours can't be placed on the series");
  EXPECT_NE(DicomStructureFrameMismatch(*reading.set, "").find("the series is in none it names"),
            std::string::npos);
  // One ROI drawn in another frame spoils the set.
  EXPECT_NE(DicomStructureFrameMismatch(*reading.set, ours)
                .find("(ROI 2, Lung L) is drawn in the frame of reference 1.2.99"),
            std::string::npos);
  written.rois[1].frameOfReferenceUID.clear();
  EXPECT_EQ(DicomStructureFrameMismatch(*Read(written, DicomEncoding::ExplicitLittle).set, ours),
            "");
}
}  // namespace
