// bench-geometry: the voxel geometry of a phantom, timed. Reads the phantom,
// builds its geometry with DicomPhantomGeometry::Build (default options:
// density bins, skipping equal materials), and reports the build's time and
// the peak memory it adds beyond the phantom read, per voxel. Then places
// beside it the same phantom as a regular phantom set up by hand with
// Geant4's G4PhantomParameterisation (one material per name, as a user
// would), and the project's with one material per name too, and shoots the
// same random geantinos through each, skipping equal materials and not, in
// alternation: geantinos per second of each and the ratios project / stock.
//
//   bench-geometry PHANTOM [GEANTINOS] [ROUNDS]
//
// Lines "bench-geometry: KEY VALUE..." for bench/run.sh.
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "DicomPhantomGeometry.hh"
#include "DicomPhantomParameterisation.hh"
#include "DicomVoxelPhantom.hh"
#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4PVParameterised.hh"
#include "G4PVPlacement.hh"
#include "G4PhantomParameterisation.hh"
#include "GeantinoRun.hh"

namespace
{
using Clock = std::chrono::steady_clock;

long PeakKiB()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

G4double SecondsSince(Clock::time_point start)
{
  return std::chrono::duration<G4double>(Clock::now() - start).count();
}

G4ThreeVector HalfLengths(const DicomVoxelPhantom& phantom)
{
  return {(phantom.xMax - phantom.xMin) / 2., (phantom.yMax - phantom.yMin) / 2.,
          (phantom.zMax - phantom.zMin) / 2.};
}

// The regular phantom a user sets up by hand: the stock parameterisation,
// one material per name, a size_t index per voxel.
struct StockPhantom
{
  std::vector<std::size_t> indices;
  G4PhantomParameterisation* parameterisation = nullptr;
};

void PlaceStock(const DicomVoxelPhantom& phantom, G4LogicalVolume* world,
                const G4ThreeVector& centre, StockPhantom& stock)
{
  std::vector<G4Material*> materials;
  for (const G4String& name : phantom.materialNames) {
    G4Material* material = G4Material::GetMaterial(name, false);
    materials.push_back(material != nullptr ? material
                                            : G4NistManager::Instance()->FindOrBuildMaterial(name));
  }
  stock.indices.assign(phantom.materialIndices.begin(), phantom.materialIndices.end());
  const G4ThreeVector half = HalfLengths(phantom);
  const G4double hx = half.x() / static_cast<G4double>(phantom.voxelsX);
  const G4double hy = half.y() / static_cast<G4double>(phantom.voxelsY);
  const G4double hz = half.z() / static_cast<G4double>(phantom.voxelsZ);
  auto* containerLogical =
      new G4LogicalVolume(new G4Box("stockContainer", half.x(), half.y(), half.z()),
                          materials.front(), "stockContainer");
  auto* container =
      new G4PVPlacement(nullptr, centre, containerLogical, "stockContainer", world, false, 0);
  stock.parameterisation = new G4PhantomParameterisation;
  stock.parameterisation->SetVoxelDimensions(hx, hy, hz);
  stock.parameterisation->SetNoVoxels(phantom.voxelsX, phantom.voxelsY, phantom.voxelsZ);
  stock.parameterisation->SetMaterials(materials);
  stock.parameterisation->SetMaterialIndices(stock.indices.data());
  stock.parameterisation->BuildContainerSolid(container);
  auto* voxelLogical =
      new G4LogicalVolume(new G4Box("stockVoxel", hx, hy, hz), materials.front(), "stockVoxel");
  auto* voxels =
      new G4PVParameterised("stockVoxel", voxelLogical, containerLogical, kUndefined,
                            static_cast<G4int>(phantom.VoxelCount()), stock.parameterisation);
  voxels->SetRegularStructureId(1);
}

struct Speed
{
  G4double perSecond = 0.;
  G4double steps = 0.;
};

Speed Shoot(GeantinoRun& run, const std::vector<GeantinoRay>& rays)
{
  const Clock::time_point start = Clock::now();
  const std::vector<GeantinoTrace> traces = run.Shoot(rays);
  const G4double seconds = SecondsSince(start);
  std::size_t steps = 0;
  for (const GeantinoTrace& trace : traces) {
    steps += trace.steps;
  }
  const auto count = static_cast<G4double>(rays.size());
  return {count / seconds, static_cast<G4double>(steps) / count};
}
}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: bench-geometry PHANTOM [GEANTINOS] [ROUNDS]\n";
    return 2;
  }
  const std::size_t geantinos = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  SupplyEnsdfStateData();

  const Clock::time_point readStart = Clock::now();
  const std::optional<DicomVoxelPhantom> phantom = ReadDicomVoxelPhantom(argv[1]);
  if (!phantom) {
    return 1;
  }
  const G4double readSeconds = SecondsSince(readStart);
  const long afterRead = PeakKiB();
  const G4ThreeVector half = HalfLengths(*phantom);
  const G4double reach = 2. * half.mag() + 100.;
  auto* world =
      new G4LogicalVolume(new G4Box("world", 4. * reach, 4. * reach, 4. * reach),
                          G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic"), "world");

  const Clock::time_point buildStart = Clock::now();
  const std::unique_ptr<DicomPhantomGeometry> binned = DicomPhantomGeometry::Build(*phantom, world);
  const G4double buildSeconds = SecondsSince(buildStart);
  const long afterBuild = PeakKiB();
  if (!binned) {
    return 1;
  }
  const auto voxels = static_cast<G4double>(phantom->VoxelCount());
  std::cout << "bench-geometry: voxels " << phantom->VoxelCount() << "\n"
            << "bench-geometry: read " << readSeconds << " s\n"
            << "bench-geometry: build " << buildSeconds << " s, " << binned->GetMaterials().size()
            << " materials\n"
            << "bench-geometry: peak beyond read "
            << static_cast<G4double>(afterBuild - afterRead) * 1024. / voxels
            << " bytes per voxel\n";

  // The phantom three times, side by side along X: the project's with
  // density bins (built above, at the origin), with one material per name,
  // and the stock hand-built one.
  const G4ThreeVector step(2. * half.x() + 50., 0., 0.);
  DicomVoxelPhantom nominalPhantom = *phantom;
  nominalPhantom.xMin += step.x();
  nominalPhantom.xMax += step.x();
  DicomPhantomGeometryOptions nominalOptions;
  nominalOptions.nominalDensities = true;
  nominalOptions.name = "nominal";
  const std::unique_ptr<DicomPhantomGeometry> nominal =
      DicomPhantomGeometry::Build(nominalPhantom, world, nominalOptions);
  StockPhantom stock;
  const G4ThreeVector centre = binned->GetTranslation();
  PlaceStock(*phantom, world, centre + 2. * step, stock);
  auto* worldPhysical = new G4PVPlacement(nullptr, {}, world, "world", nullptr, false, 0);
  GeantinoRun run([worldPhysical] { return worldPhysical; }, 1);

  const G4RotationMatrix identity;
  const std::vector<GeantinoRay> rays = RandomRaysThrough(half, identity, centre, geantinos);
  const auto moved = [&rays](const G4ThreeVector& by) {
    std::vector<GeantinoRay> shifted = rays;
    for (GeantinoRay& ray : shifted) {
      ray.start += by;
    }
    return shifted;
  };
  const std::vector<GeantinoRay> nominalRays = moved(step);
  const std::vector<GeantinoRay> stockRays = moved(2. * step);
  for (const bool skip : {true, false}) {
    binned->GetParameterisation()->SetSkipEqualMaterials(skip);
    nominal->GetParameterisation()->SetSkipEqualMaterials(skip);
    stock.parameterisation->SetSkipEqualMaterials(skip);
    for (int round = 0; round < rounds; ++round) {
      const Speed ours = Shoot(run, nominalRays);
      const Speed theirs = Shoot(run, stockRays);
      const Speed bins = Shoot(run, rays);
      const char* mode = skip ? "skip" : "noskip";
      std::cout << "bench-geometry: " << mode << " nominal " << ours.perSecond << " " << ours.steps
                << " stock " << theirs.perSecond << " " << theirs.steps << " bins "
                << bins.perSecond << " " << bins.steps << "\n";
    }
  }
  return 0;
}
