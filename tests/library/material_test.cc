// Density to material mapping: the material section of "Data.dat" and the
// lookup of a density's material index.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ConverterTestSupport.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

using namespace converter_test;

namespace
{
const char* const kDensityCode =
    "Density is bigger than maximum in density in 'Data.dat'file. It will result in too big "
    "material index";

class MaterialTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    WriteIdentityCalibration();
    converter = std::make_unique<DicomHandler>();
  }

  void Load(const std::string& section)
  {
    std::istringstream in(section);
    converter->ReadMaterialIndices(in);
  }

  RecordingExceptionHandler reports;
  std::unique_ptr<DicomHandler> converter;
  DicomHandler& handler() { return *converter; }
};

struct IndexCase
{
  float density;
  unsigned int index;
  const char* warning;  // expected description, or nullptr for none
};

// Indices follow the bounds in ascending order, not the file order; a bound
// belongs to the next material; at or above the last bound each lookup warns.
TEST_F(MaterialTest, MapsDensityToIndexByAscendingBounds)
{
  Load("2\nWater 1.0\nAir 0.2\n");
  const IndexCase cases[] = {{0.1f, 0, nullptr},          {0.2f, 1, nullptr},
                             {0.99f, 1, nullptr},         {-1.f, 0, nullptr},
                             {std::nanf(""), 0, nullptr}, {1.0f, 2, "Density = 1"},
                             {2.5f, 2, "Density = 2.5"},  {1.0f, 2, "Density = 1"}};
  for (const IndexCase& c : cases) {
    reports.Clear();
    EXPECT_EQ(handler().GetMaterialIndex(c.density), c.index) << c.density;
    if (c.warning == nullptr) {
      EXPECT_EQ(reports.Count(), 0u) << c.density;
      continue;
    }
    ASSERT_EQ(reports.Count(), 1u) << c.density;
    EXPECT_EQ(reports.Reports()[0].origin, "DicomHandler::GetMaterialIndex");
    EXPECT_EQ(reports.Reports()[0].code, kDensityCode);
    EXPECT_EQ(reports.Reports()[0].severity, JustWarning);
    EXPECT_EQ(reports.Reports()[0].description, c.warning);
  }
}

TEST_F(MaterialTest, EmptyMapGivesZeroWithWarning)
{
  EXPECT_EQ(handler().GetMaterialIndex(0.5f), 0u);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].description, "Density = 0.5");
}

using Bounds = std::vector<std::pair<float, std::string>>;

struct SectionCase
{
  const char* name;
  std::string section;
  Bounds bounds;
  std::string log;
  std::string warningMentions;  // "" when no report is expected
  // A section refused (FatalErrorInArgument, "Bad material section") adds
  // nothing; a warned one keeps what it read.
  G4ExceptionSeverity severity = JustWarning;
};

void PrintTo(const SectionCase& c, std::ostream* os)
{
  *os << c.name;
}

class MaterialSectionTest : public MaterialTest, public ::testing::WithParamInterface<SectionCase>
{
};

TEST_P(MaterialSectionTest, LoadsAndLogsEntries)
{
  OutputCapture capture;
  Load(GetParam().section);
  const Bounds loaded(handler().GetMaterialBounds().begin(), handler().GetMaterialBounds().end());
  EXPECT_EQ(loaded, GetParam().bounds);
  EXPECT_EQ(capture.Out(), GetParam().log);
  if (GetParam().warningMentions.empty()) {
    EXPECT_EQ(reports.Count(), 0u);
    return;
  }
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].origin, "DicomHandler::ReadMaterialIndices");
  EXPECT_EQ(reports.Reports()[0].severity, GetParam().severity);
  EXPECT_EQ(reports.Reports()[0].code, GetParam().severity == JustWarning
                                           ? "Material section too short"
                                           : "Bad material section");
  EXPECT_NE(reports.Reports()[0].description.find(GetParam().warningMentions), std::string::npos)
      << reports.Reports()[0].description;
}

INSTANTIATE_TEST_SUITE_P(
    Sections, MaterialSectionTest,
    ::testing::Values(SectionCase{"TwoMaterials",
                                  "2\nWater 1.0\nAir 0.2\n",
                                  {{0.2f, "Air"}, {1.0f, "Water"}},
                                  "0 ReadMaterialIndices Water 1\n1 ReadMaterialIndices Air 0.2\n",
                                  ""},
                      SectionCase{"OneLine",
                                  "2 Water 1.0 Air 0.2",
                                  {{0.2f, "Air"}, {1.0f, "Water"}},
                                  "0 ReadMaterialIndices Water 1\n1 ReadMaterialIndices Air 0.2\n",
                                  ""},
                      SectionCase{"CountZero", "0\nWater 1.0\n", {}, "", ""},
                      SectionCase{"NoSection", "", {}, "", ""},
                      SectionCase{"CountIsLastToken", "2", {}, "", ""},
                      // A name where the count stands: the slice count of Data.dat
                      // is lower than the names it lists.
                      SectionCase{"CountNotANumber",
                                  "two\nWater 1.0\n",
                                  {},
                                  "",
                                  "line 1 of the material section holds \"two\"",
                                  FatalErrorInArgument},
                      // Two materials at one bound: one would be lost, so the whole
                      // section is refused, naming both.
                      SectionCase{"SameBoundTwice",
                                  "3\nAir 0.2\nA 1\nB 1\n",
                                  {},
                                  "0 ReadMaterialIndices Air 0.2\n1 ReadMaterialIndices A 1\n"
                                  "2 ReadMaterialIndices B 1\n",
                                  "gives the materials \"A\" (line 3) and \"B\" (line 4) the "
                                  "same upper density bound 1",
                                  FatalErrorInArgument},
                      // Bounds are kept as floats: these two are one bound.
                      SectionCase{"SameBoundAsFloat",
                                  "2 A 1.0 B 1.00000001",
                                  {},
                                  "0 ReadMaterialIndices A 1\n1 ReadMaterialIndices B 1\n",
                                  "\"A\" (line 1) and \"B\" (line 1)",
                                  FatalErrorInArgument},
                      SectionCase{"SameNameTwoBounds",
                                  "2\nBone 2\nBone 3\n",
                                  {{2.f, "Bone"}, {3.f, "Bone"}},
                                  "0 ReadMaterialIndices Bone 2\n1 ReadMaterialIndices Bone 3\n",
                                  ""},
                      // A short section stops at the first failed read, without repeated lines.
                      SectionCase{"FewerPairsThanCount",
                                  "3\nAir 0.2\nWater 1\n",
                                  {{0.2f, "Air"}, {1.0f, "Water"}},
                                  "0 ReadMaterialIndices Air 0.2\n1 ReadMaterialIndices Water 1\n",
                                  "announces 3 materials but holds only 2"},
                      SectionCase{"CountMinusOne",
                                  "-1\nAir 0.2\n",
                                  {},
                                  "",
                                  "(0 or more), but line 1 of the material section holds \"-1\"",
                                  FatalErrorInArgument},
                      SectionCase{"BoundNotANumber",
                                  "1\nAir light\n",
                                  {},
                                  "",
                                  "line 2 of the material section holds \"light\" where the upper "
                                  "density bound of material \"Air\" (pair 1 of 1) stands",
                                  FatalErrorInArgument},
                      SectionCase{
                          "BoundWithComma",
                          "1\nAir 0,2\n",
                          {},
                          "",
                          "holds \"0,2\" where the upper density bound of material \"Air\" (pair 1 "
                          "of 1) stands (a comma where a number stands",
                          FatalErrorInArgument}),
    [](const ::testing::TestParamInfo<SectionCase>& info) { return info.param.name; });

// The map is not emptied: a second section adds to the first, and the
// indices move with the new bounds.
TEST_F(MaterialTest, SectionsAccumulate)
{
  Load("1\nWater 1.0\n");
  EXPECT_EQ(handler().GetMaterialIndex(0.5f), 0u);
  Load("1\nAir 0.2\n");
  EXPECT_EQ(handler().GetMaterialBounds().size(), 2u);
  EXPECT_EQ(handler().GetMaterialIndex(0.5f), 1u);
}
}  // namespace
