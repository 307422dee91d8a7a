// CT-number to density calibration: loading "CT2Density.dat" and the
// piecewise-linear interpolation.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ConverterTestSupport.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"
#include "TextFiles.hh"

using namespace converter_test;

namespace
{
class CalibrationTest : public WorkDirTest
{
 protected:
  RecordingExceptionHandler reports;
};

struct Point
{
  int ct;
  float density;
};

struct CurveCase
{
  const char* name;
  std::string table;
  std::vector<Point> points;
  // What the load's one warning says; "" when it must not warn. The
  // interpolation is the same either way.
  std::string warningMentions = "";
};

void PrintTo(const CurveCase& c, std::ostream* os)
{
  *os << c.name;
}

class CurveTest : public CalibrationTest, public ::testing::WithParamInterface<CurveCase>
{
};

TEST_P(CurveTest, ConvertsCtNumbers)
{
  WriteTextFile("CT2Density.dat", GetParam().table);
  DicomHandler handler;
  for (const Point& point : GetParam().points) {
    EXPECT_FLOAT_EQ(handler.Pixel2density(point.ct), point.density) << "CT " << point.ct;
  }
  if (GetParam().warningMentions.empty()) {
    EXPECT_EQ(reports.Count(), 0u);
    return;
  }
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].severity, JustWarning);
  EXPECT_NE(reports.Reports()[0].description.find(GetParam().warningMentions), std::string::npos)
      << reports.Reports()[0].description;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CurveTest,
    ::testing::Values(
        // Lower ends belong to their interval, the last point lies outside.
        CurveCase{"ThreePoints",
                  "3\n-1000 0.5\n0 1.0\n1000 1.6\n",
                  {{500, 1.3f},
                   {-500, 0.75f},
                   {-1000, 0.5f},
                   {0, 1.0f},
                   {999, 1.5994f},
                   {1000, -1.f},
                   {1001, -1.f},
                   {-1001, -1.f}}},
        CurveCase{"AllTokensOnOneLine", "3 -1000 0.5 0 1.0 1000 1.6", {{500, 1.3f}}},
        // Too few points, or CT numbers that decrease, make the calibration
        // unusable (warned, naming the line); the table is used as it stands.
        CurveCase{"SinglePoint",
                  "1\n0 1\n",
                  {{0, -1.f}, {-5, -1.f}},
                  "holds 1 point (line 1): at least two are needed"},
        CurveCase{"NoPoint", "0\n", {{0, -1.f}}, "holds 0 points"},
        // An empty interval is passed over; the scan goes on to the next.
        CurveCase{"RepeatedCtNumber", "3\n0 1\n0 5\n10 6\n", {{0, 5.f}, {5, 5.5f}}},
        CurveCase{"DescendingNeverMatches",
                  "2\n10 1\n0 2\n",
                  {{5, -1.f}, {10, -1.f}},
                  "line 3, point 2: its CT number 0 is below the 10 of the point before it"},
        // Where intervals overlap, the first in file order wins.
        CurveCase{"OverlapFirstWins",
                  "4\n0 0\n10 10\n5 100\n20 200\n",
                  {{7, 7.f}, {12, 200.f - 8.f * 100.f / 15.f}},
                  "line 4, point 3: its CT number 5 is below the 10"}),
    [](const ::testing::TestParamInfo<CurveCase>& info) { return info.param.name; });

struct LoadCase
{
  const char* name;
  const char* table;  // nullptr: no file
  int pointsKept;
  std::string warningMentions;  // "" when the load must not warn
  DicomCalibrationState state = DicomCalibrationState::Unusable;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
  *os << c.name;
}

class CalibrationLoadTest : public CalibrationTest, public ::testing::WithParamInterface<LoadCase>
{
};

// A broken file leaves a defined table of the pairs actually read, and
// says what was wrong with it.
TEST_P(CalibrationLoadTest, KeepsPairsReadAndWarns)
{
  if (GetParam().table != nullptr) {
    WriteTextFile("CT2Density.dat", GetParam().table);
  }
  DicomHandler handler;
  EXPECT_EQ(handler.GetCalibrationPoints(), GetParam().pointsKept);
  if (GetParam().pointsKept >= 2) {
    EXPECT_FLOAT_EQ(handler.Pixel2density(5), 5.f);
  }
  else {
    EXPECT_FLOAT_EQ(handler.Pixel2density(5), -1.f);
  }
  if (GetParam().warningMentions.empty()) {
    EXPECT_EQ(reports.Count(), 0u);
    return;
  }
  ASSERT_EQ(reports.Count(), 1u);
  const ExceptionReport& report = reports.Reports()[0];
  EXPECT_EQ(report.origin, "DicomHandler::ReadPixel2Density");
  EXPECT_EQ(report.severity, JustWarning);
  EXPECT_NE(report.description.find("CT2Density.dat"), std::string::npos);
  EXPECT_NE(report.description.find(GetParam().warningMentions), std::string::npos)
      << report.description;
}

// A run reports how its calibration stood, in the words of the load's
// warning (Data.dat is left out: the calibration is loaded all the same).
TEST_P(CalibrationLoadTest, RunReportsTheCalibrationState)
{
  if (GetParam().table != nullptr) {
    WriteTextFile("CT2Density.dat", GetParam().table);
  }
  DicomConversionReport run;
  {
    OutputCapture silence;
    run = DicomHandler::Convert({});
  }
  EXPECT_EQ(run.failure, DicomConversionFailure::DriverFileMissing);
  EXPECT_EQ(run.calibration, GetParam().state);
  if (GetParam().warningMentions.empty()) {
    EXPECT_EQ(run.calibrationText, "");
    return;
  }
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(run.calibrationText, reports.Reports()[0].description);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CalibrationLoadTest,
    ::testing::Values(
        LoadCase{"Complete", "2\n0 0\n10 10\n", 2, "", DicomCalibrationState::Usable},
        LoadCase{"ExtraTokensIgnored", "2\n0 0\n10 10\n20 x\n", 2, "",
                 DicomCalibrationState::Usable},
        LoadCase{"CarriageReturns", "2\r\n0 0\r\n10 10\r\n", 2, "", DicomCalibrationState::Usable},
        // Equal neighbours make a step in the curve.
        LoadCase{"StepAtEqualCtNumbers", "3\n0 0\n10 10\n10 20\n", 3, "",
                 DicomCalibrationState::Usable},
        LoadCase{"Missing", nullptr, 0, "can't be opened", DicomCalibrationState::Missing},
        LoadCase{"Empty", "", 0,
                 "number of points (a decimal integer, 0 or more): the file is empty"},
        LoadCase{"NegativeCount", "-3\n0 0\n10 10\n", 0, "number of points"},
        LoadCase{"UnreadableCount", "three\n0 0\n", 0, "number of points"},
        LoadCase{"ByteOrderMark",
                 "\xEF\xBB\xBF"
                 "2\n0 0\n10 10\n",
                 0, "line 1 holds a byte-order mark before \"2\""},
        LoadCase{"DecimalComma", "2\n0 0\n10,5 10\n", 1,
                 "line 3 holds \"10,5\" where the CT number of point 2 stands (a comma where a "
                 "number stands"},
        LoadCase{"ShorterThanCount", "3\n0 0\n10 10\n", 2,
                 "only 2 readable pairs of CT number and density: the file ends after line 3"},
        LoadCase{"HugeCountSmallFile", "2000000000\n0 0\n10 10\n", 2, "only 2"},
        LoadCase{"BrokenPair", "2\n0 0\n10 x\n", 1,
                 "only 1 readable pairs of CT number and density: line 3 holds \"x\" where the "
                 "density of point 2 stands"},
        LoadCase{"CommaBetweenNumbers", "2\n0,0\n10,10\n", 0,
                 "line 2 holds \"0,0\" where the CT number of point 1 stands (a comma"},
        LoadCase{"DecreasingCtNumbers", "3\n0 0\n10 10\n5 20\n", 3,
                 "line 4, point 3: its CT number 5 is below the 10"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });
// Every shipped curve (data/calibration, which dicom-index copies into a
// folder) loads as the converter loads it, without a warning: CT numbers that
// increase and cover every rescaled 16-bit CT number (-65536 to 65535),
// densities that never fall, and the densities tissues have: air (and air
// below it: noise, padding), lung parenchyma at -850 HU (0.1 to 0.3 g/cm3,
// not air), water, cortical bone, and metals on an extended-scale scanner
// (titanium 4.5 g/cm3, steel 7.9).
TEST_F(CalibrationTest, ShippedCurvesLoadAsUsableAndCoverTheBody)
{
  const std::filesystem::path folder = std::filesystem::path(DICOM_SOURCE_DIR) / "data/calibration";
  std::vector<std::filesystem::path> curves;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".dat") {
      curves.push_back(entry.path());
    }
  }
  ASSERT_FALSE(curves.empty()) << folder;
  for (const std::filesystem::path& curve : curves) {
    SCOPED_TRACE(curve.filename().string());
    const std::string text = ReadText(curve);
    WriteTextFile("CT2Density.dat", text);
    DicomConversionReport run;
    {
      OutputCapture silence;
      run = DicomHandler::Convert({});
    }
    EXPECT_EQ(run.calibration, DicomCalibrationState::Usable) << run.calibrationText;
    DicomHandler handler;
    EXPECT_EQ(reports.Count(), 0u);

    std::istringstream in(text);
    int count = 0;
    in >> count;
    std::vector<double> ct(static_cast<std::size_t>(count));
    std::vector<double> density(ct.size());
    for (std::size_t i = 0; i < ct.size(); ++i) {
      in >> ct[i] >> density[i];
    }
    ASSERT_TRUE(in) << "the file holds fewer pairs than its count";
    ASSERT_EQ(handler.GetCalibrationPoints(), count);
    for (std::size_t i = 1; i < ct.size(); ++i) {
      EXPECT_GT(ct[i], ct[i - 1]) << "point " << i + 1;
      EXPECT_GE(density[i], density[i - 1]) << "point " << i + 1;
    }
    EXPECT_LE(ct.front(), -65536.);
    EXPECT_GT(ct.back(), 65535.);
    for (const int air : {-65536, -32768, -3024, -2000, -1100, -1000}) {
      EXPECT_NEAR(handler.Pixel2density(air), 0.0012, 0.001) << "air at " << air;
    }
    EXPECT_GT(handler.Pixel2density(-850), 0.1) << "lung parenchyma";
    EXPECT_LT(handler.Pixel2density(-850), 0.3) << "lung parenchyma";
    EXPECT_NEAR(handler.Pixel2density(0), 1.0, 0.05) << "water";
    EXPECT_NEAR(handler.Pixel2density(1376), 1.92, 0.15) << "cortical bone";
    EXPECT_GT(handler.Pixel2density(3500), 3.) << "metal above the 12-bit scale";
    EXPECT_NEAR(handler.Pixel2density(12000), 4.5, 0.3) << "titanium";
    for (const int steel : {33500, 65535}) {
      EXPECT_NEAR(handler.Pixel2density(steel), 7.9, 0.3) << "steel at " << steel;
    }
  }
}
}  // namespace
