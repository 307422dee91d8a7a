// Geantinos through regular phantoms of small voxels, without skipping equal
// materials, placed once with Geant4's G4PhantomParameterisation and once
// with DicomPhantomParameterisation: the stock class puts a point on a face
// that moves in the negative direction back into the voxel it leaves (the
// steps of zero length and the lost path below), the project's class gives
// every ray its full length, one voxel after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "DicomPhantomParameterisation.hh"
#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4PVParameterised.hh"
#include "G4PVPlacement.hh"
#include "G4PhantomParameterisation.hh"
#include "G4SystemOfUnits.hh"
#include "GeantinoRun.hh"

namespace
{
constexpr std::size_t kVoxels = 8;  // along each axis

struct Phantom
{
  G4double half;  // voxel half width
  bool stock;
  G4ThreeVector centre;
};

// The phantoms: two voxel sizes under 1.41 mm, each with either class, placed
// so that no ray of one crosses another.
const std::vector<Phantom> kPhantoms = {
    {0.9765625 / 2., true, {-60., -60., -60.}},
    {0.9765625 / 2., false, {-20., -20., -20.}},
    {1.25 / 2., true, {20., 20., 20.}},
    {1.25 / 2., false, {60., 60., 60.}},
};

// A checkerboard of water and bone, so that every face is a change of material.
std::vector<std::size_t>& Checkerboard()
{
  static std::vector<std::size_t> indices = [] {
    std::vector<std::size_t> board(kVoxels * kVoxels * kVoxels);
    for (std::size_t z = 0; z < kVoxels; ++z) {
      for (std::size_t y = 0; y < kVoxels; ++y) {
        for (std::size_t x = 0; x < kVoxels; ++x) {
          board[(z * kVoxels + y) * kVoxels + x] = (x + y + z) % 2;
        }
      }
    }
    return board;
  }();
  return indices;
}

void PlacePhantom(const Phantom& phantom, G4LogicalVolume* world, std::vector<G4Material*>& mats)
{
  const G4double wall = phantom.half * kVoxels;
  auto* containerLogical =
      new G4LogicalVolume(new G4Box("container", wall, wall, wall), mats[0], "container");
  auto* containerPhysical =
      new G4PVPlacement(nullptr, phantom.centre, containerLogical, "container", world, false, 0);
  G4PhantomParameterisation* parameterisation = nullptr;
  if (phantom.stock) {
    parameterisation = new G4PhantomParameterisation;
    parameterisation->SetMaterialIndices(Checkerboard().data());
  }
  else {
    auto* own = new DicomPhantomParameterisation;
    own->AdoptMaterialIndices(Checkerboard());
    parameterisation = own;
  }
  parameterisation->SetVoxelDimensions(phantom.half, phantom.half, phantom.half);
  parameterisation->SetNoVoxels(kVoxels, kVoxels, kVoxels);
  parameterisation->SetMaterials(mats);
  parameterisation->BuildContainerSolid(containerPhysical);
  parameterisation->SetSkipEqualMaterials(false);
  auto* voxelLogical = new G4LogicalVolume(
      new G4Box("voxel", phantom.half, phantom.half, phantom.half), mats[0], "voxel");
  auto* voxels =
      new G4PVParameterised("voxels", voxelLogical, containerLogical, kUndefined,
                            static_cast<G4int>(kVoxels * kVoxels * kVoxels), parameterisation);
  voxels->SetRegularStructureId(1);
}

G4VPhysicalVolume* BuildWorld()
{
  G4NistManager* nist = G4NistManager::Instance();
  std::vector<G4Material*> mats = {nist->FindOrBuildMaterial("G4_WATER"),
                                   nist->FindOrBuildMaterial("G4_BONE_COMPACT_ICRU")};
  auto* worldLogical = new G4LogicalVolume(new G4Box("world", 200., 200., 200.),
                                           nist->FindOrBuildMaterial("G4_Galactic"), "world");
  for (const Phantom& phantom : kPhantoms) {
    PlacePhantom(phantom, worldLogical, mats);
  }
  return new G4PVPlacement(nullptr, {}, worldLogical, "world", nullptr, false, 0);
}

// Negative directions through voxel centres along each axis, and obliques.
const std::vector<G4ThreeVector> kDirections = {
    {-1., 0., 0.}, {0., -1., 0.}, {0., 0., -1.}, {-1., -2., -3.}, {-3., 1., -2.}};

// Voxel centre (3, 4, 2) of a phantom, the point every ray goes through.
G4ThreeVector Target(const Phantom& phantom)
{
  const G4double w = 2. * phantom.half;
  const G4double wall = phantom.half * kVoxels;
  return phantom.centre + G4ThreeVector(3.5 * w - wall, 4.5 * w - wall, 2.5 * w - wall);
}

// The chord of a line through the phantom's box (slab method).
G4double Chord(const Phantom& phantom, const G4ThreeVector& start, const G4ThreeVector& dir)
{
  const G4double wall = phantom.half * kVoxels;
  G4double enter = -1e300;
  G4double leave = 1e300;
  for (int axis = 0; axis < 3; ++axis) {
    if (dir[axis] == 0.) {
      continue;
    }
    const G4double a = (phantom.centre[axis] - wall - start[axis]) / dir[axis];
    const G4double b = (phantom.centre[axis] + wall - start[axis]) / dir[axis];
    enter = std::max(enter, std::min(a, b));
    leave = std::min(leave, std::max(a, b));
  }
  return leave - enter;
}

struct Outcome
{
  G4double worstLengthError = 0.;
  std::size_t zeroSteps = 0;
  std::size_t raysWithExtraCrossings = 0;
};

TEST(PhantomParameterisation, FacesCrossedInTheNegativeDirectionLoseNoPath)
{
  SupplyEnsdfStateData();
  GeantinoRun run(BuildWorld, 1);
  std::vector<GeantinoRay> rays;
  for (const Phantom& phantom : kPhantoms) {
    for (const G4ThreeVector& dir : kDirections) {
      rays.push_back({Target(phantom) - 40. * dir.unit(), dir});
    }
  }
  const std::vector<GeantinoTrace> traces = run.Shoot(rays);
  ASSERT_EQ(traces.size(), rays.size());

  std::vector<Outcome> outcomes(kPhantoms.size());
  for (std::size_t p = 0; p < kPhantoms.size(); ++p) {
    for (std::size_t d = 0; d < kDirections.size(); ++d) {
      const std::size_t k = p * kDirections.size() + d;
      const GeantinoTrace& trace = traces[k];
      G4double total = 0.;
      for (const VoxelCrossing& crossing : trace.crossings) {
        total += crossing.length;
      }
      const G4double chord = Chord(kPhantoms[p], rays[k].start, rays[k].direction.unit());
      Outcome& outcome = outcomes[p];
      outcome.worstLengthError = std::max(outcome.worstLengthError, std::fabs(total - chord));
      outcome.zeroSteps += trace.zeroSteps;
      // Along an axis a ray crosses kVoxels voxels, each over its width.
      if (d < 3 && trace.crossings.size() != kVoxels) {
        ++outcome.raysWithExtraCrossings;
      }
    }
  }
  for (std::size_t p = 0; p < kPhantoms.size(); ++p) {
    SCOPED_TRACE(testing::Message() << "voxel width " << 2. * kPhantoms[p].half
                                    << (kPhantoms[p].stock ? " stock" : " project"));
    if (kPhantoms[p].stock) {
      EXPECT_GT(outcomes[p].zeroSteps, 0u);
      EXPECT_GT(outcomes[p].raysWithExtraCrossings, 0u);
    }
    else {
      EXPECT_EQ(outcomes[p].zeroSteps, 0u);
      EXPECT_EQ(outcomes[p].raysWithExtraCrossings, 0u);
      EXPECT_LT(outcomes[p].worstLengthError, 1e-9);
    }
  }
}
}  // namespace
