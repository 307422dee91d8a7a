// What the stand-in's text geometry refuses where Geant4 reads past its
// word lists (too short a list, too few parameters) or builds a solid type
// the stand-in does not have.
#include <gtest/gtest.h>

#include <vector>

#include "G4VSolid.hh"
#include "G4tgbVolume.hh"
#include "G4tgrParameterMgr.hh"
#include "G4tgrSolid.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
// TYPE NAME PARAMS to the layout the intersection command builds:
// TYPE NAME TYPE PARAMS.
const G4tgrSolid* Describe(std::vector<G4String> words)
{
  // The type is put in again at index 2, so BOX fewBox 1 2 becomes BOX fewBox BOX 1 2. A list
  // needs two words at least, or begin() + 2 would pass the end; {ORB, fewOrb} just meets this,
  // and its copy lands last.
  words.insert(words.begin() + 2, words.front());
  return new G4tgrSolid(words);
}

// The constructor reports the short list yet still returns an object, with its name and type left
// empty. Building from that object must then end in a report and a null pointer.
TEST(StandinTextGeometry, TooShortAWordListDescribesNoSolid)
{
  RecordingExceptionHandler handler;
  const auto* solid = new G4tgrSolid(std::vector<G4String>{":SOLID", "name"});
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgrUtils::CheckWLsize()");
  EXPECT_EQ(handler.Reports()[0].description, " NUMBER OF WORDS: 2");
  EXPECT_EQ(solid->GetName(), "");
  EXPECT_EQ(solid->GetType(), "");
  handler.Clear();
  // An empty type matches no known solid, so the build takes the unknown-type path and its
  // NotImplemented code.
  EXPECT_EQ(G4tgbVolume().FindOrConstructG4Solid(solid), nullptr);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "NotImplemented");
}

TEST(StandinTextGeometry, TooFewParametersBuildNothing)
{
  struct Case
  {
    std::vector<G4String> words;  // TYPE NAME PARAMS
    const char* description;
  };
  // The parameters counted are those after the second type word that Describe adds: fewBox gives 2
  // of 3, fewOrb 0 of 1.
  const Case cases[] = {
      {{"BOX", "fewBox", "1", "2"}, "Solid type BOX should have 3 parameters,\nand it has 2 !"},
      {{"ORB", "fewOrb"}, "Solid type ORB should have 1 parameters,\nand it has 0 !"},
      {{"ELLIPSOID", "fewEllipsoid", "1", "2", "3"},
       "Solid type ELLIPSOID should have 5 parameters,\nand it has 3 !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front());
    RecordingExceptionHandler handler;
    EXPECT_EQ(G4tgbVolume().FindOrConstructG4Solid(Describe(c.words)), nullptr);
    ASSERT_EQ(handler.Count(), 1u);
    EXPECT_EQ(handler.Reports()[0].origin, "G4tgbVolume::CheckNoSolidParams()");
    EXPECT_EQ(handler.Reports()[0].code, "InvalidSetup");
    EXPECT_EQ(handler.Reports()[0].description, c.description);
  }
}

TEST(StandinTextGeometry, SolidTypesOnlyGeant4BuildsAskForIt)
{
  // The type is part of the solid's name because a repeated name brings a report of its own, which
  // would break the count of one below.
  for (const char* type : {"TORUS", "TRAP", "PARA", "POLYCONE", "POLYHEDRA", "TWISTEDBOX"}) {
    SCOPED_TRACE(type);
    RecordingExceptionHandler handler;
    EXPECT_EQ(G4tgbVolume().FindOrConstructG4Solid(
                  Describe({type, G4String("geant4Only") + type, "1", "2", "3", "0", "360"})),
              nullptr);
    ASSERT_EQ(handler.Count(), 1u);
    EXPECT_EQ(handler.Reports()[0].origin, "G4tgbVolume::FindOrConstructG4Solid()");
    EXPECT_EQ(handler.Reports()[0].code, "NotInStandin");
    EXPECT_EQ(handler.Reports()[0].severity, FatalException);
    EXPECT_EQ(handler.Reports()[0].description,
              G4String("solid type ") + type +
                  " is not available in the Geant4 stand-in: build against Geant4 for it");
  }
}

TEST(StandinTextGeometry, ParameterListsOfAnotherLengthAreIgnored)
{
  RecordingExceptionHandler handler;
  G4tgrParameterMgr::GetInstance()->AddParameterNumber({":P", "lonely"});
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgrUtils::CheckWLsize()");
  // The list held a tag and a name but no value, so nothing was stored and the lookup gives an
  // empty string.
  EXPECT_EQ(G4tgrParameterMgr::GetInstance()->FindParameter("lonely", false), "");
}
}  // namespace
