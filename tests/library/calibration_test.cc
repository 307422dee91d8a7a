// CT-number to density calibration: loading "CT2Density.dat" and the
// piecewise-linear interpolation.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ConverterTestSupport.hh"
#include "RecordingExceptionHandler.hh"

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
  EXPECT_EQ(reports.Count(), 0u);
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
        CurveCase{"SinglePoint", "1\n0 1\n", {{0, -1.f}, {-5, -1.f}}},
        CurveCase{"NoPoint", "0\n", {{0, -1.f}}},
        // An empty interval is passed over; the scan goes on to the next.
        CurveCase{"RepeatedCtNumber", "3\n0 1\n0 5\n10 6\n", {{0, 5.f}, {5, 5.5f}}},
        CurveCase{"DescendingNeverMatches", "2\n10 1\n0 2\n", {{5, -1.f}, {10, -1.f}}},
        // Where intervals overlap, the first in file order wins.
        CurveCase{"OverlapFirstWins",
                  "4\n0 0\n10 10\n5 100\n20 200\n",
                  {{7, 7.f}, {12, 200.f - 8.f * 100.f / 15.f}}}),
    [](const ::testing::TestParamInfo<CurveCase>& info) { return info.param.name; });

struct LoadCase
{
  const char* name;
  const char* table;  // nullptr: no file
  int pointsKept;
  std::string warningMentions;  // "" when the load must not warn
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

INSTANTIATE_TEST_SUITE_P(
    Files, CalibrationLoadTest,
    ::testing::Values(LoadCase{"Complete", "2\n0 0\n10 10\n", 2, ""},
                      LoadCase{"ExtraTokensIgnored", "2\n0 0\n10 10\n20 x\n", 2, ""},
                      LoadCase{"Missing", nullptr, 0, "can't be opened"},
                      LoadCase{"NegativeCount", "-3\n0 0\n10 10\n", 0, "number of points"},
                      LoadCase{"UnreadableCount", "three\n0 0\n", 0, "number of points"},
                      LoadCase{"ShorterThanCount", "3\n0 0\n10 10\n", 2, "only 2"},
                      LoadCase{"HugeCountSmallFile", "2000000000\n0 0\n10 10\n", 2, "only 2"},
                      LoadCase{"BrokenPair", "2\n0 0\n10 x\n", 1, "only 1"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });
}  // namespace
