// The stand-in's material table after a material is deleted. Geant4 leaves
// the material's place empty, as the stand-in does, and then crashes when a
// material is constructed or looked up by name; the stand-in passes over the
// empty place instead.
#include <gtest/gtest.h>

#include <memory>

#include "G4Material.hh"
#include "G4SystemOfUnits.hh"
#include "OutputCapture.hh"

namespace
{
TEST(StandinMaterialTable, DeletionLeavesAnEmptyPlaceThatLookupsPassOver)
{
  const std::size_t before = G4Material::GetNumberOfMaterials();
  auto* first = new G4Material("KeptFirst", 1., 1.008 * g / mole, 1. * g / cm3);
  auto second = std::make_unique<G4Material>("Deleted", 2. * g / cm3, first);
  auto* third = new G4Material("KeptThird", 3. * g / cm3, first);
  second.reset();

  const G4MaterialTable& table = *G4Material::GetMaterialTable();
  ASSERT_EQ(G4Material::GetNumberOfMaterials(), before + 3);
  EXPECT_EQ(table[before + 1], nullptr);
  EXPECT_EQ(third->GetIndex(), before + 2);
  EXPECT_EQ(table[third->GetIndex()], third);

  OutputCapture capture;
  EXPECT_EQ(G4Material::GetMaterial("Deleted", false), nullptr);
  EXPECT_EQ(G4Material::GetMaterial("KeptThird"), third);
  // A new material goes at the end, and its name is checked past the gap.
  auto* fourth = new G4Material("KeptFirst", 1., 1.008 * g / mole, 4. * g / cm3);
  EXPECT_EQ(fourth->GetIndex(), before + 3);
  EXPECT_EQ(capture.Out(), "G4Material WARNING: duplicate name of material KeptFirst\n");
}
}  // namespace
