// The stand-in's answers where Geant4's phantom parameterisation reads past
// its arrays or through null pointers: out-of-range copy numbers, material
// indices beyond the materials, a missing container. The reports are those
// of Geant4 (checked in the shared geometry tests where Geant4 defines what
// follows); the values are the stand-in's safe ones.
#include <gtest/gtest.h>

#include <vector>

#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4PVParameterised.hh"
#include "G4PhantomParameterisation.hh"
#include "G4SystemOfUnits.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
// A 2 x 1 x 1 phantom of two materials.
class StandinPhantomTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    for (const char* name : {"StandinPhantomA", "StandinPhantomB"}) {
      G4Material* existing = G4Material::GetMaterial(name, false);
      materials.push_back(existing != nullptr
                              ? existing
                              : new G4Material(name, 1., 1.008 * g / mole, 1. * g / cm3));
    }
    param.SetVoxelDimensions(1., 1., 1.);
    param.SetNoVoxels(2, 1, 1);
    param.SetMaterials(materials);
    param.SetMaterialIndices(indices.data());
    containerLogical = new G4LogicalVolume(new G4Box("Container", 2., 1., 1.), nullptr, "C");
    param.BuildContainerSolid(containerLogical->GetSolid());
    phantom = new G4PVParameterised(
        "Phantom", new G4LogicalVolume(new G4Box("Voxel", 1., 1., 1.), nullptr, "V"),
        containerLogical, kUndefined, 2, &param);
  }

  std::vector<G4Material*> materials;
  std::vector<std::size_t> indices = {1, 0};
  G4PhantomParameterisation param;
  G4LogicalVolume* containerLogical = nullptr;
  G4PVParameterised* phantom = nullptr;
  RecordingExceptionHandler handler;
};

TEST_F(StandinPhantomTest, OutOfRangeCopyNumbersGiveSafeValues)
{
  for (const G4int copyNo : {-1, 2}) {
    SCOPED_TRACE(copyNo);
    EXPECT_EQ(param.GetTranslation(copyNo), G4ThreeVector());
    EXPECT_EQ(handler.Count(), 2u);
    handler.Clear();
    // Checked once by the material lookup and once more by the index lookup.
    EXPECT_EQ(param.ComputeMaterial(copyNo, phantom), nullptr);
    EXPECT_EQ(handler.Count(), 2u);
    handler.Clear();
  }
  EXPECT_EQ(param.GetMaterialIndex(std::size_t{2}), 0u);
  EXPECT_EQ(handler.Count(), 1u);
  EXPECT_EQ(param.GetMaterial(std::size_t{2}), nullptr);
  EXPECT_EQ(handler.Count(), 2u);
  for (const ExceptionReport& report : handler.Reports()) {
    EXPECT_EQ(report.origin, "G4PhantomParameterisation::CheckCopyNo()");
    EXPECT_EQ(report.severity, FatalErrorInArgument);
  }
}

TEST_F(StandinPhantomTest, MaterialIndexBeyondTheMaterialsIsReported)
{
  indices[1] = 2;
  EXPECT_EQ(param.GetMaterial(std::size_t{1}), nullptr);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4PhantomParameterisation::GetMaterial()");
  EXPECT_EQ(handler.Reports()[0].description,
            "Material index 2 of voxel 1 is beyond the 2 materials set.");
}

TEST_F(StandinPhantomTest, MissingContainerIsReportedOrNamedAsNone)
{
  param.BuildContainerSolid(static_cast<G4VPhysicalVolume*>(nullptr));
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4PhantomParameterisation::BuildContainerSolid()");
  handler.Clear();

  G4PhantomParameterisation bare;
  bare.SetVoxelDimensions(1., 1., 1.);
  bare.SetNoVoxels(1, 1, 1);
  bare.CheckVoxelsFillContainer(2., 1., 1.);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(
      handler.Reports()[0].description.rfind("Voxels do not fully fill the container: (none)", 0),
      0u)
      << handler.Reports()[0].description;
}
}  // namespace
