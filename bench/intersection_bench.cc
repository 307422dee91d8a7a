// Micro-benchmarks of the intersection's corner test: the solid's Inside call
// alone, the bare corner loop over a phantom of half a million voxels, and
// the whole user-solid command on that phantom (corner tests, voxel lookup
// and the sub-phantom file).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchDirectory.hh"
#include "CornerLoop.hh"
#include "DicomIntersectVolume.hh"
#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4Orb.hh"
#include "G4PVParameterised.hh"
#include "G4PVPlacement.hh"
#include "G4PhantomParameterisation.hh"
#include "G4StateManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4UImanager.hh"
#include "MaterialLookup.hh"
#include "geomdefs.hh"

namespace
{
// 128 x 128 x 32 voxels of 2 mm; an orb of radius 85 mm at the centre holds
// about a third of them, as in the benchmark of bench/run.sh.
constexpr G4int kNx = 128;
constexpr G4int kNy = 128;
constexpr G4int kNz = 32;
const G4double kHalf = 1. * mm;
const G4double kOrbRadius = 85. * mm;
const char* const kOrbCommand = "/dicom/intersectWithUserVolume 0 0 0 0 0 0 ORB 85";

G4Material* BenchMaterial(const G4String& name, G4double density)
{
  G4Material* material = FindLiveMaterial(name);
  // Geant4's material table owns the materials it is given.
  return material != nullptr ? material : new G4Material(name, 1., 1.008 * g / mole, density);
}

// World, container and the parameterised phantom, in the geometry stores
// while alive. Materials alternate by voxel so that the lookup is not trivial.
class BenchPhantom
{
 public:
  BenchPhantom()
  {
    materials = {BenchMaterial("BenchLung", 0.3 * g / cm3),
                 BenchMaterial("BenchWater", 1. * g / cm3),
                 BenchMaterial("BenchBone", 1.85 * g / cm3)};
    indices.resize(static_cast<std::size_t>(kNx) * kNy * kNz);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      indices[i] = (i / 7) % materials.size();
    }
    const G4ThreeVector half(kNx * kHalf, kNy * kHalf, kNz * kHalf);
    G4LogicalVolume* world = Logical(std::make_unique<G4Box>("BenchWorld", 1. * m, 1. * m, 1. * m));
    Keep(new G4PVPlacement(nullptr, G4ThreeVector(), world, "BenchWorld", nullptr, false, 0));
    G4LogicalVolume* container =
        Logical(std::make_unique<G4Box>("BenchContainer", half.x(), half.y(), half.z()));
    G4VPhysicalVolume* containerPV = Keep(
        new G4PVPlacement(nullptr, G4ThreeVector(), container, "BenchContainer", world, false, 0));
    G4LogicalVolume* voxel = Logical(std::make_unique<G4Box>("BenchVoxel", kHalf, kHalf, kHalf));

    param = std::make_unique<G4PhantomParameterisation>();
    param->SetVoxelDimensions(kHalf, kHalf, kHalf);
    param->SetNoVoxels(kNx, kNy, kNz);
    param->SetMaterials(materials);
    param->SetMaterialIndices(indices.data());
    param->BuildContainerSolid(containerPV);
    auto* phantom = new G4PVParameterised("BenchPhantom", voxel, container, kUndefined,
                                          static_cast<G4int>(indices.size()), param.get());
    phantom->SetRegularStructureId(1);
    Keep(phantom);
  }

 private:
  G4LogicalVolume* Logical(std::unique_ptr<G4VSolid> solid)
  {
    logicals.push_back(
        std::make_unique<G4LogicalVolume>(solid.get(), materials[1], solid->GetName()));
    solids.push_back(std::move(solid));
    return logicals.back().get();
  }
  G4VPhysicalVolume* Keep(G4VPhysicalVolume* pv)
  {
    physicals.emplace_back(pv);
    return pv;
  }

  std::vector<G4Material*> materials;
  std::vector<std::size_t> indices;
  std::vector<std::unique_ptr<G4VSolid>> solids;
  std::vector<std::unique_ptr<G4LogicalVolume>> logicals;
  std::unique_ptr<G4PhantomParameterisation> param;
  std::vector<std::unique_ptr<G4VPhysicalVolume>> physicals;
};

// Inside on the corners of the voxels of one phantom row through the orb's
// centre: a mix of inside, surface-near and outside points.
void BM_OrbInside(benchmark::State& state)
{
  const G4Orb orb("BenchOrb", kOrbRadius);
  std::vector<G4ThreeVector> corners;
  for (G4int ix = 0; ix < kNx; ++ix) {
    for (const G4double dy : {-kHalf, kHalf}) {
      corners.emplace_back((2 * ix + 1 - kNx) * kHalf, dy, kHalf);
    }
  }
  for (auto _ : state) {
    for (const G4ThreeVector& corner : corners) {
      benchmark::DoNotOptimize(orb.Inside(corner));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corners.size()));
}
BENCHMARK(BM_OrbInside);

// The bare corner loop on the same grid and orb: the Inside calls that the
// command below makes, and nothing else.
void BM_BareCornerLoop(benchmark::State& state)
{
  const G4Orb orb("BenchOrb", kOrbRadius);
  const DicomVoxelGrid grid{kNx, kNy, kNz, kHalf, kHalf, kHalf};
  const DicomIntersectSolid::Placement placement;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CountInsideCalls(orb, grid, placement));
  }
  state.SetItemsProcessed(state.iterations() * kNx * kNy * kNz);
}
BENCHMARK(BM_BareCornerLoop)->Unit(benchmark::kMillisecond);

// The whole command: every voxel's corner test, the flags, the row ranges,
// the material indices and densities of the voxels inside, and the file.
void BM_IntersectCommand(benchmark::State& state)
{
  const BenchDirectory directory;
  const BenchPhantom phantom;
  G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
  {
    const DicomIntersectVolume messenger;
    G4UImanager* ui = G4UImanager::GetUIpointer();
    for (auto _ : state) {
      benchmark::DoNotOptimize(ui->ApplyCommand(kOrbCommand));
    }
  }
  G4StateManager::GetStateManager()->SetNewState(G4State_PreInit);
  state.SetItemsProcessed(state.iterations() * kNx * kNy * kNz);
}
BENCHMARK(BM_IntersectCommand)->Unit(benchmark::kMillisecond);
}  // namespace
