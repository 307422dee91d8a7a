// The stand-in's materials, predefined NIST materials and geometry
// tolerances, as the library and the hosts rely on them.
#include <gtest/gtest.h>

#include <string>

#include "G4GeometryTolerance.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4PhysicalConstants.hh"
#include "G4SystemOfUnits.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
// Materials are made with new and never deleted: Geant4 cannot construct a
// material once one has been deleted (the stand-in's own tests cover
// deletion).
TEST(StandinMaterial, TableListsMaterialsInOrderOfConstruction)
{
  const std::size_t before = G4Material::GetNumberOfMaterials();
  auto* first = new G4Material("First", 1., 1.008 * g / mole, 1. * g / cm3);
  auto* second = new G4Material("Second", 2. * g / cm3, 1);
  second->AddMaterial(first, 1.);
  auto* third = new G4Material("Third", 3. * g / cm3, first);
  ASSERT_EQ(G4Material::GetNumberOfMaterials(), before + 3);
  const G4MaterialTable& table = *G4Material::GetMaterialTable();
  for (const G4Material* material : {first, second, third}) {
    EXPECT_EQ(table[material->GetIndex()], material) << material->GetName();
  }
  EXPECT_EQ(first->GetIndex(), before);
  EXPECT_EQ(third->GetIndex(), before + 2);
  EXPECT_EQ(third->GetDensity(), 3. * g / cm3);
  EXPECT_EQ(G4Material::GetMaterial("Third"), third);
}

TEST(StandinMaterial, DuplicateNamesAreWarnedOfAndTheFirstIsFound)
{
  auto* original = new G4Material("Twice", 1., 1.008 * g / mole, 1. * g / cm3);
  OutputCapture capture;
  auto* duplicate = new G4Material("Twice", 1., 1.008 * g / mole, 2. * g / cm3);
  EXPECT_EQ(capture.Out(), "G4Material WARNING: duplicate name of material Twice\n");
  EXPECT_EQ(duplicate->GetIndex(), original->GetIndex() + 1);
  EXPECT_EQ(G4Material::GetMaterial("Twice"), original);
}

// Each constructor words its warning its own way.
TEST(StandinMaterial, DensityBelowTheUniverseMeanIsRaisedToIt)
{
  OutputCapture capture;
  const auto* element = new G4Material("ThinElement", 1., 1.008 * g / mole, 1e-30 * g / cm3);
  const auto* mixture = new G4Material("ThinMixture", 0., 1);
  EXPECT_EQ(element->GetDensity(), universe_mean_density);
  EXPECT_EQ(mixture->GetDensity(), universe_mean_density);
  EXPECT_EQ(capture.Out(),
            " G4Material WARNING: define a material with density=0 is not allowed. \n"
            " The material ThinElement will be constructed with the default minimal density: "
            "1e-25g/cm3\n"
            "--- Warning from G4Material::G4Material() define a material with density=0 is not "
            "allowed. \n"
            " The material ThinMixture will be constructed with the default minimal density: "
            "1e-25g/cm3\n");
}

TEST(StandinMaterial, ElementsOfAMixture)
{
  RecordingExceptionHandler handler;
  auto* hydrogen = new G4Material("Hydrogenish", 1., 1.008 * g / mole, 1. * g / cm3);
  auto* oxygen = new G4Material("Oxygenish", 8., 16. * g / mole, 1. * g / cm3);
  auto* pure = new G4Material("PureMix", 1. * g / cm3, 2);
  pure->AddMaterial(hydrogen, 0.5);
  pure->AddMaterial(hydrogen, 0.5);
  EXPECT_EQ(pure->GetNumberOfElements(), 1u);
  EXPECT_EQ(pure->GetZ(), 1.);
  auto* mix = new G4Material("TwoElementMix", 1. * g / cm3, 2);
  mix->AddMaterial(hydrogen, 0.5);
  mix->AddMaterial(oxygen, 0.5);
  EXPECT_EQ(mix->GetNumberOfElements(), 2u);
  EXPECT_EQ(handler.Count(), 0u);
  (void)mix->GetZ();
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4Material::GetZ()");
  EXPECT_EQ(handler.Reports()[0].code, "mat036");
  EXPECT_EQ(handler.Reports()[0].description,
            "For material TwoElementMix ERROR in GetZ() - Nelm=2 > 1, which is not allowed\n");
}

TEST(StandinMaterial, GetMaterialWarnsOnlyWhenAsked)
{
  OutputCapture capture;
  EXPECT_EQ(G4Material::GetMaterial("NoSuchMaterial", false), nullptr);
  EXPECT_EQ(capture.Out(), "");
  EXPECT_EQ(G4Material::GetMaterial("NoSuchMaterial"), nullptr);
  EXPECT_NE(capture.Out().find("NoSuchMaterial"), std::string::npos);
}

TEST(StandinMaterial, UndefinedStateFollowsDensity)
{
  const auto* dense = new G4Material("Dense", 1. * g / cm3, 1);
  const auto* thin = new G4Material("Thin", 1e-4 * g / cm3, 1);
  const auto* given = new G4Material("Given", 1e-4 * g / cm3, 1, kStateLiquid);
  // A material made from a base has the base's state: air made dense is
  // still a gas.
  const auto* denseAir = new G4Material("DenseAir", 2. * g / cm3,
                                        G4NistManager::Instance()->FindOrBuildMaterial("G4_AIR"));
  EXPECT_EQ(dense->GetState(), kStateSolid);
  EXPECT_EQ(thin->GetState(), kStateGas);
  EXPECT_EQ(given->GetState(), kStateLiquid);
  EXPECT_EQ(denseAir->GetState(), kStateGas);
}

struct NistCase
{
  const char* name;
  G4double density;  // g/cm3
  G4State state;
  std::size_t elements;
};

TEST(StandinNist, BuildsPredefinedMaterialsOnce)
{
  const NistCase cases[] = {
      {"G4_AIR", 0.00120479, kStateGas, 4},
      {"G4_WATER", 1.0, kStateLiquid, 2},
      {"G4_LUNG_ICRP", 1.04, kStateSolid, 9},
      {"G4_ADIPOSE_TISSUE_ICRP", 0.95, kStateSolid, 7},
      {"G4_MUSCLE_SKELETAL_ICRP", 1.05, kStateSolid, 9},
      {"G4_B-100_BONE", 1.45, kStateSolid, 6},
      {"G4_BONE_COMPACT_ICRU", 1.85, kStateSolid, 8},
      {"G4_BONE_CORTICAL_ICRP", 1.92, kStateSolid, 9},
      {"G4_Galactic", universe_mean_density / (g / cm3), kStateGas, 1},
  };
  G4NistManager* nist = G4NistManager::Instance();
  for (const NistCase& c : cases) {
    SCOPED_TRACE(c.name);
    G4Material* material = nist->FindOrBuildMaterial(c.name);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetName(), c.name);
    EXPECT_DOUBLE_EQ(material->GetDensity() / (g / cm3), c.density);
    EXPECT_EQ(material->GetState(), c.state);
    EXPECT_EQ(material->GetNumberOfElements(), c.elements);
    // Built materials are in the table; a second request returns the same one.
    EXPECT_EQ(G4Material::GetMaterial(c.name, false), material);
    EXPECT_EQ(nist->FindOrBuildMaterial(c.name), material);
  }
}

TEST(StandinNist, UnknownNameGivesNullptrSilently)
{
  OutputCapture capture;
  G4NistManager* nist = G4NistManager::Instance();
  EXPECT_EQ(nist->FindOrBuildMaterial("G4_UNOBTAINIUM"), nullptr);
  // Names are matched exactly, and even with warnings asked for nothing is
  // printed.
  EXPECT_EQ(nist->FindOrBuildMaterial("g4_water", true, true), nullptr);
  EXPECT_EQ(nist->FindMaterial("G4_UNOBTAINIUM"), nullptr);
  EXPECT_EQ(capture.Out(), "");
  EXPECT_EQ(capture.Err(), "");
}

TEST(StandinNist, NewDensityNeedsAKnownBaseAndANewName)
{
  RecordingExceptionHandler handler;
  OutputCapture capture;
  G4NistManager* nist = G4NistManager::Instance();
  EXPECT_EQ(nist->BuildMaterialWithNewDensity("OfNoBase", "G4_UNOBTAINIUM", 2. * g / cm3), nullptr);
  EXPECT_EQ(capture.Out(),
            "G4NistManager::BuildMaterialWithNewDensity ERROR: \n"
            " New material <OfNoBase> cannot be built because \n"
            " base material <G4_UNOBTAINIUM> does not exist.\n");
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4NistManager::BuildMaterialWithNewDensity()");
  EXPECT_EQ(handler.Reports()[0].code, "mat102");
  EXPECT_EQ(handler.Reports()[0].severity, FatalException);
  EXPECT_EQ(handler.Reports()[0].description, "Wrong material name");
  handler.Clear();
  capture.Clear();

  G4Material* first = nist->BuildMaterialWithNewDensity("DenseOnce", "G4_WATER", 1.1 * g / cm3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(nist->BuildMaterialWithNewDensity("DenseOnce", "G4_WATER", 1.3 * g / cm3), nullptr);
  EXPECT_EQ(capture.Out(),
            "G4NistManager::BuildMaterialWithNewDensity ERROR: \n"
            " New material <DenseOnce> cannot be built because material with the same name"
            " already exists.\n");
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "mat101");
  EXPECT_EQ(G4Material::GetMaterial("DenseOnce", false), first);
}

TEST(StandinNist, NewDensityKeepsTheBaseState)
{
  G4Material* denseWater = G4NistManager::Instance()->BuildMaterialWithNewDensity(
      "DenseWater", "G4_WATER", 1.2 * g / cm3);
  ASSERT_NE(denseWater, nullptr);
  EXPECT_EQ(denseWater->GetName(), "DenseWater");
  EXPECT_DOUBLE_EQ(denseWater->GetDensity(), 1.2 * g / cm3);
  EXPECT_EQ(denseWater->GetState(), kStateLiquid);
  EXPECT_EQ(G4Material::GetMaterial("DenseWater", false), denseWater);
}

TEST(StandinTolerance, GeantDefaults)
{
  const G4GeometryTolerance* tolerance = G4GeometryTolerance::GetInstance();
  EXPECT_EQ(tolerance, G4GeometryTolerance::GetInstance());
  EXPECT_EQ(tolerance->GetSurfaceTolerance(), 1e-9 * mm);
  EXPECT_EQ(tolerance->GetAngularTolerance(), 1e-9 * rad);
  EXPECT_EQ(tolerance->GetRadialTolerance(), 1e-9 * mm);
}
}  // namespace
