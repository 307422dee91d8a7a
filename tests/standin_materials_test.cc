// The stand-in's materials, predefined NIST materials and geometry
// tolerances, as the library and the hosts rely on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "G4GeometryTolerance.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4PhysicalConstants.hh"
#include "G4SystemOfUnits.hh"
#include "OutputCapture.hh"

namespace
{
// Linear search by address. A material that is not in the table gives the table's size, which
// cannot equal a valid index, so the comparison with GetIndex() fails cleanly.
std::size_t PositionInTable(const G4Material* material)
{
  const G4MaterialTable& table = *G4Material::GetMaterialTable();
  return static_cast<std::size_t>(std::find(table.begin(), table.end(), material) - table.begin());
}

TEST(StandinMaterial, TableFollowsConstructionAndDestruction)
{
  // The table is shared by the whole process and other tests leave materials in it, so counts and
  // indices are checked relative to this starting size.
  const std::size_t before = G4Material::GetNumberOfMaterials();
  auto first = std::make_unique<G4Material>("First", 1., 1.008 * g / mole, 1. * g / cm3);
  auto second = std::make_unique<G4Material>("Second", 2. * g / cm3, 2);
  auto third = std::make_unique<G4Material>("Third", 3. * g / cm3, second.get());
  ASSERT_EQ(G4Material::GetNumberOfMaterials(), before + 3);
  EXPECT_EQ(first->GetIndex(), before);
  EXPECT_EQ(third->GetIndex(), before + 2);
  EXPECT_EQ(third->GetDensity(), 3. * g / cm3);

  // Removing one from the middle keeps every index equal to the position.
  second.reset();
  EXPECT_EQ(G4Material::GetNumberOfMaterials(), before + 2);
  EXPECT_EQ(G4Material::GetMaterial("Second", false), nullptr);
  // The third material moves down from before + 2 to before + 1 when its neighbour goes.
  EXPECT_EQ(third->GetIndex(), before + 1);
  EXPECT_EQ(PositionInTable(third.get()), third->GetIndex());
  EXPECT_EQ(G4Material::GetMaterial("Third"), third.get());
}

TEST(StandinMaterial, GetMaterialWarnsOnlyWhenAsked)
{
  OutputCapture capture;
  // The silent lookup comes first: after the warning one, the captured output could no longer be
  // empty.
  EXPECT_EQ(G4Material::GetMaterial("NoSuchMaterial", false), nullptr);
  EXPECT_EQ(capture.Out(), "");
  EXPECT_EQ(G4Material::GetMaterial("NoSuchMaterial"), nullptr);
  EXPECT_NE(capture.Out().find("NoSuchMaterial"), std::string::npos);
}

// Without an explicit state the density decides: 1 g/cm3 gives a solid and 1e-4 g/cm3 a gas. A
// state passed in wins, even at the density that would otherwise give a gas.
TEST(StandinMaterial, UndefinedStateFollowsDensity)
{
  const G4Material dense("Dense", 1. * g / cm3, 1);
  const G4Material thin("Thin", 1e-4 * g / cm3, 1);
  const G4Material given("Given", 1e-4 * g / cm3, 1, kStateLiquid);
  EXPECT_EQ(dense.GetState(), kStateSolid);
  EXPECT_EQ(thin.GetState(), kStateGas);
  EXPECT_EQ(given.GetState(), kStateLiquid);
}

// One expected row per predefined material, compared after the material is looked up by name.
struct NistCase
{
  const char* name;
  G4double density;  // g/cm3
  G4State state;
};

TEST(StandinNist, BuildsPredefinedMaterialsOnce)
{
  // Densities are plain numbers in g/cm3. The universe mean density is a constant in internal
  // units, so it is divided by that unit to fit the column.
  const NistCase cases[] = {
      {"G4_AIR", 0.00120479, kStateGas},
      {"G4_WATER", 1.0, kStateLiquid},
      {"G4_LUNG_ICRP", 1.04, kStateSolid},
      {"G4_ADIPOSE_TISSUE_ICRP", 0.95, kStateSolid},
      {"G4_MUSCLE_SKELETAL_ICRP", 1.05, kStateSolid},
      {"G4_B-100_BONE", 1.45, kStateSolid},
      {"G4_BONE_COMPACT_ICRU", 1.85, kStateSolid},
      {"G4_BONE_CORTICAL_ICRP", 1.92, kStateSolid},
      {"G4_Galactic", universe_mean_density / (g / cm3), kStateGas},
  };
  G4NistManager* nist = G4NistManager::Instance();
  for (const NistCase& c : cases) {
    SCOPED_TRACE(c.name);
    G4Material* material = nist->FindOrBuildMaterial(c.name);
    // Stops the test on a null pointer, which the next lines dereference; the scoped trace adds
    // the material's name to the failure.
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetName(), c.name);
    EXPECT_DOUBLE_EQ(material->GetDensity() / (g / cm3), c.density);
    EXPECT_EQ(material->GetState(), c.state);
    // Built materials are in the table; a second request returns the same one.
    EXPECT_EQ(G4Material::GetMaterial(c.name, false), material);
    EXPECT_EQ(nist->FindOrBuildMaterial(c.name), material);
  }
}

TEST(StandinNist, UnknownNameGivesNullptr)
{
  OutputCapture capture;
  G4NistManager* nist = G4NistManager::Instance();
  EXPECT_EQ(nist->FindOrBuildMaterial("G4_UNOBTAINIUM"), nullptr);
  EXPECT_EQ(capture.Out(), "");
  // Names are case-sensitive, so the lower-case spelling is unknown too. The last argument asks
  // for a warning; the call before it left that out and had to stay silent.
  EXPECT_EQ(nist->FindOrBuildMaterial("g4_water", true, true), nullptr);
  EXPECT_NE(capture.Out().find("g4_water"), std::string::npos);
  EXPECT_EQ(nist->FindMaterial("G4_UNOBTAINIUM"), nullptr);
  // An unknown base gives no material, whatever the new density is.
  EXPECT_EQ(nist->BuildMaterialWithNewDensity("Dense", "G4_UNOBTAINIUM", 2. * g / cm3), nullptr);
}

TEST(StandinNist, NewDensityKeepsTheBaseState)
{
  // At 1.2 g/cm3 the density rule alone would give a solid, so the liquid state must come from
  // G4_WATER. Nothing here deletes the result, which stays in the material table for later tests.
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
  // Repeated calls must return the same object, since callers may hold on to the pointer. The
  // values are compared exactly, because the solids' boundary tests are scaled by them.
  const G4GeometryTolerance* tolerance = G4GeometryTolerance::GetInstance();
  EXPECT_EQ(tolerance, G4GeometryTolerance::GetInstance());
  EXPECT_EQ(tolerance->GetSurfaceTolerance(), 1e-9 * mm);
  EXPECT_EQ(tolerance->GetAngularTolerance(), 1e-9 * rad);
  EXPECT_EQ(tolerance->GetRadialTolerance(), 1e-9 * mm);
}
}  // namespace
