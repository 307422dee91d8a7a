// Finding physical and logical volumes by name, and the phantom's
// parameterisation, in Geant4's stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DicomIntersectVolume.hh"
#include "IntersectTestGeometry.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
const char* const kPhysicalOrigin = "DicomIntersectVolume::GetPhysicalVolumes";
const char* const kLogicalOrigin = "DicomIntersectVolume::GetLogicalVolumes:";

void ExpectReports(const RecordingExceptionHandler& handler,
                   const std::vector<ExceptionReport>& expected)
{
  ASSERT_EQ(handler.Count(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("report " + std::to_string(i));
    const ExceptionReport& r = handler.Reports()[i];
    EXPECT_EQ(r.origin, expected[i].origin);
    EXPECT_EQ(r.code, expected[i].code);
    EXPECT_EQ(r.severity, expected[i].severity);
    EXPECT_EQ(r.description, expected[i].description);
  }
}

ExceptionReport PhysicalNotFound(const std::string& name)
{
  return {kPhysicalOrigin, "Error", FatalException, "no physical volume found with name " + name};
}

ExceptionReport PhysicalCount(int found, int requested)
{
  return {kPhysicalOrigin, "Wrong number of physical volumes found", FatalErrorInArgument,
          "Number of physical volumes " + std::to_string(found) + ", requesting " +
              std::to_string(requested)};
}

// The geometry every physical-volume case looks at, in store order: the world
// (index 0), Box copies 1, 2 and again 2, a nameless volume with copy 3, and Other.
struct PhysicalCase
{
  const char* label;
  const char* name;
  bool exists;
  int count;
  std::vector<std::size_t> expected;  // indices into the placements above
  std::vector<ExceptionReport> reports;
  const char* warning;  // expected G4cerr text, "" for none
};

void PrintTo(const PhysicalCase& c, std::ostream* os)
{
  *os << c.label;
}

class PhysicalLookup : public ::testing::TestWithParam<PhysicalCase>
{
 protected:
  PhysicalLookup()
  {
    placed.push_back(nullptr);  // the world, made by the first placement
    placed.push_back(geometry.PlaceBox("Box", 1., 1., 1., 1));
    placed.push_back(geometry.PlaceBox("Box", 1., 1., 1., 2));
    placed.push_back(geometry.PlaceBox("Box", 1., 1., 1., 2));
    placed.push_back(geometry.PlaceBox("", 1., 1., 1., 3));
    placed.push_back(geometry.PlaceBox("Other", 1., 1., 1., 0));
  }

  TestGeometry geometry;
  std::vector<G4VPhysicalVolume*> placed;
};

TEST_P(PhysicalLookup, FindsTheMatchesAndReports)
{
  const PhysicalCase& c = GetParam();
  RecordingExceptionHandler handler;
  OutputCapture capture;

  const std::vector<G4VPhysicalVolume*> found =
      DicomIntersectVolume::GetPhysicalVolumes(c.name, c.exists, c.count);

  std::vector<G4VPhysicalVolume*> expected;
  for (const std::size_t i : c.expected)
    expected.push_back(placed[i]);
  EXPECT_EQ(found, expected);
  ExpectReports(handler, c.reports);
  EXPECT_EQ(capture.Err(), c.warning);
}

const PhysicalCase kPhysicalCases[] = {
    {"AnyCopyInStoreOrder", "Box", true, -1, {1, 2, 3}, {}, ""},
    {"OneCopyNumber", "Box:1", true, 1, {1}, {}, ""},
    {"CopyNumberSharedByTwo", "Box:2", true, -1, {2, 3}, {}, ""},
    {"MinusOneMeansAnyCopy", "Box:-1", true, -1, {1, 2, 3}, {}, ""},
    {"EmptyNameWithCopyNumber", ":3", true, 1, {4}, {}, ""},
    {"TwoMatchesForOneRequested", "Box:2", true, 1, {2, 3}, {PhysicalCount(2, 1)}, ""},
    {"NamesAreCaseSensitive", "box", true, -1, {}, {PhysicalNotFound("box")}, ""},
    {"MissingAndRequiredOnce",
     "Nothing:4",
     true,
     1,
     {},
     {PhysicalNotFound("Nothing:4"), PhysicalCount(0, 1)},
     ""},
    {"TouchableNameReportedThenLookedUpEmpty",
     "Box:2:3",
     true,
     -1,
     {},
     {{kPhysicalOrigin, "Error", FatalException, "Name corresponds to a touchable Box:2:3"},
      PhysicalNotFound("Box:2:3")},
     ""},
    {"CopyNumberThatIsNoIntegerIsReported",
     "Box:2x",
     true,
     -1,
     {},
     {{kPhysicalOrigin, "Error", FatalErrorInArgument,
       "copy number is not an integer: \"2x\" in name Box:2x"}},
     ""},
    {"EmptyCopyNumberIsReported",
     "Box:",
     true,
     -1,
     {},
     {{kPhysicalOrigin, "Error", FatalErrorInArgument,
       "copy number is not an integer: \"\" in name Box:"}},
     ""},
    {"MissingMayBeAbsentWarnsOnly",
     "Nothing",
     false,
     -1,
     {},
     {},
     "!!WARNING: DicomIntersectVolume::GetPhysicalVolumes: no physical volume found with name "
     "Nothing\n"},
    {"MissingMayBeAbsentButCounted",
     "Nothing",
     false,
     1,
     {},
     {PhysicalCount(0, 1)},
     "!!WARNING: DicomIntersectVolume::GetPhysicalVolumes: no physical volume found with name "
     "Nothing\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PhysicalLookup, ::testing::ValuesIn(kPhysicalCases),
                         [](const auto& info) { return std::string(info.param.label); });

struct LogicalCase
{
  const char* label;
  const char* name;
  bool exists;
  int count;
  std::vector<std::size_t> expected;  // indices into the logical volumes below
  std::vector<ExceptionReport> reports;
};

// Logical volumes in store order: Box (0), Box (1), "Box:1" (2), Other (3).
void PrintTo(const LogicalCase& c, std::ostream* os)
{
  *os << c.label;
}

class LogicalLookup : public ::testing::TestWithParam<LogicalCase>
{
 protected:
  LogicalLookup()
  {
    for (const char* name : {"Box", "Box", "Box:1", "Other"}) {
      volumes.push_back(geometry.Logical(geometry.Solid<G4Box>(name, 1., 1., 1.), name));
    }
  }

  TestGeometry geometry;
  std::vector<G4LogicalVolume*> volumes;
};

TEST_P(LogicalLookup, FindsTheMatchesAndReports)
{
  const LogicalCase& c = GetParam();
  RecordingExceptionHandler handler;

  const std::vector<G4LogicalVolume*> found =
      DicomIntersectVolume::GetLogicalVolumes(c.name, c.exists, c.count);

  std::vector<G4LogicalVolume*> expected;
  for (const std::size_t i : c.expected)
    expected.push_back(volumes[i]);
  EXPECT_EQ(found, expected);
  ExpectReports(handler, c.reports);
}

const LogicalCase kLogicalCases[] = {
    {"AllOfTheName", "Other", true, 1, {3}, {}},
    {"TwoForOneRequested",
     "Box",
     true,
     1,
     {0, 1},
     {{kLogicalOrigin, "Wrong number of logical volumes found", FatalErrorInArgument,
       "Number of logical volumes 2, requesting 1"}}},
    {"ColonReportedThenLookedUpLiterally",
     "Box:1",
     true,
     -1,
     {2},
     {{"DicomIntersectVolume::GetLogicalVolumes", "Error", FatalErrorInArgument,
       "name corresponds to a touchable or physcal volumeBox:1"}}},
    {"MissingAndRequired",
     "box",
     true,
     1,
     {},
     {{kLogicalOrigin, "ERROR", FatalErrorInArgument, "no logical volume found with name box"},
      {kLogicalOrigin, "Wrong number of logical volumes found", FatalErrorInArgument,
       "Number of logical volumes 0, requesting 1"}}},
    {"MissingMayBeAbsent",
     "Nothing",
     false,
     -1,
     {},
     {{kLogicalOrigin, "ERROR", JustWarning, "no  logical volume found with name Nothing"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LogicalLookup, ::testing::ValuesIn(kLogicalCases),
                         [](const auto& info) { return std::string(info.param.label); });

class PhantomLookup : public ::testing::Test
{
 protected:
  PhantomSpec Layout()
  {
    PhantomSpec layout;
    layout.materials = {geometry.Material("TestWater", 1.0)};
    return layout;
  }

  TestGeometry geometry;
  RecordingExceptionHandler handler;
};

TEST_F(PhantomLookup, OnlyTheParameterisedVolumeOfStructureOneIsAPhantom)
{
  G4VPhysicalVolume* placement = geometry.PlaceBox("Box", 1., 1., 1.);
  G4VPhysicalVolume* replica = geometry.AddReplicaWithPhantomId("Slabs");
  geometry.AddPhantom(Layout(), "Phantom", 1);
  geometry.AddPhantom(Layout(), "OtherStructure", 2);

  auto volume = [](const char* name) {
    return DicomIntersectVolume::GetPhysicalVolumes(name, true, 1).front();
  };
  EXPECT_FALSE(DicomIntersectVolume::IsPhantomVolume(placement));
  EXPECT_FALSE(DicomIntersectVolume::IsPhantomVolume(replica));
  EXPECT_TRUE(DicomIntersectVolume::IsPhantomVolume(volume("Phantom")));
  EXPECT_FALSE(DicomIntersectVolume::IsPhantomVolume(volume("OtherStructure")));
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(PhantomLookup, TheLastPhantomInTheStoreWins)
{
  geometry.AddPhantom(Layout(), "First");
  G4PhantomParameterisation* second = geometry.AddPhantom(Layout(), "Second");
  geometry.PlaceBox("After", 1., 1., 1.);

  EXPECT_EQ(DicomIntersectVolume::GetPhantomParam(true), second);
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(PhantomLookup, MissingPhantomIsReportedOnlyWhenRequired)
{
  geometry.PlaceBox("Box", 1., 1., 1.);
  geometry.AddReplicaWithPhantomId("Slabs");

  EXPECT_EQ(DicomIntersectVolume::GetPhantomParam(false), nullptr);
  EXPECT_EQ(handler.Count(), 0u);

  EXPECT_EQ(DicomIntersectVolume::GetPhantomParam(true), nullptr);
  ExpectReports(handler, {{"DicomIntersectVolume::GetPhantomParam", "Error", FatalException,
                           "No G4PhantomParameterisation found "}});
}
}  // namespace
