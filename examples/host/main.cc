// A Geant4 application on the installed package: converts the CT series of
// the current directory ("Data.dat", "CT2Density.dat" and the slices), reads
// one written phantom back, places it in its world with
// DicomPhantomGeometry::Build in its DetectorConstruction, and shoots
// geantinos through it, printing the millimetres each travelled in every
// material. The tissue materials of `dicom-index --tissue-materials` are
// defined with their compositions from "DicomMaterials.txt".
//
// Against the bundled Geant4 stand-in, which has no transport, the host
// builds the same geometry and stops there.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DicomHandler.hh"
#include "DicomMaterialFile.hh"
#include "DicomPhantomGeometry.hh"
#include "DicomVoxelPhantom.hh"
#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4SystemOfUnits.hh"

#if __has_include("G4RunManagerFactory.hh")
#define HOST_HAS_TRANSPORT 1
#include <unistd.h>

#include "G4Event.hh"
#include "G4Geantino.hh"
#include "G4ParticleGun.hh"
#include "G4RunManagerFactory.hh"
#include "G4Step.hh"
#include "G4UserSteppingAction.hh"
#include "G4VUserActionInitialization.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserPhysicsList.hh"
#include "G4VUserPrimaryGeneratorAction.hh"
#endif

namespace
{
// The world (vacuum) around a phantom placed in its own frame.
G4LogicalVolume* MakeWorld(const DicomVoxelPhantom& phantom)
{
  const G4double half =
      2. * std::max({std::abs(phantom.xMin), std::abs(phantom.xMax), std::abs(phantom.yMin),
                     std::abs(phantom.yMax), std::abs(phantom.zMin), std::abs(phantom.zMax)}) +
      100. * mm;
  return new G4LogicalVolume(new G4Box("World", half, half, half),
                             G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic"),
                             "World");
}

#ifdef HOST_HAS_TRANSPORT
class DetectorConstruction : public G4VUserDetectorConstruction
{
 public:
  explicit DetectorConstruction(const DicomVoxelPhantom& phantom) : phantom(phantom) {}

  G4VPhysicalVolume* Construct() override
  {
    G4LogicalVolume* world = MakeWorld(phantom);
    // The container, voxels, parameterisation and materials in one call
    // (phantom frame; options.frame = Patient places it by its sidecar).
    geometry = DicomPhantomGeometry::Build(phantom, world);
    return new G4PVPlacement(nullptr, G4ThreeVector(), world, "World", nullptr, false, 0);
  }

  const DicomPhantomGeometry* Geometry() const { return geometry.get(); }

 private:
  const DicomVoxelPhantom& phantom;
  std::unique_ptr<DicomPhantomGeometry> geometry;
};

class GeantinoPhysics : public G4VUserPhysicsList
{
 public:
  void ConstructParticle() override { G4Geantino::GeantinoDefinition(); }
  void ConstructProcess() override { AddTransportation(); }
};

// Geantinos along X through the phantom, one per row of the middle layer
// a few rows apart.
class Gun : public G4VUserPrimaryGeneratorAction
{
 public:
  explicit Gun(const DicomVoxelPhantom& phantom) : phantom(phantom), gun(1)
  {
    gun.SetParticleDefinition(G4Geantino::GeantinoDefinition());
    gun.SetParticleEnergy(1. * MeV);
    gun.SetParticleMomentumDirection(G4ThreeVector(1., 0., 0.));
  }
  void GeneratePrimaries(G4Event* event) override
  {
    const G4double y =
        phantom.yMin + (event->GetEventID() + 0.5) * (phantom.yMax - phantom.yMin) / kGeantinos;
    gun.SetParticlePosition(
        G4ThreeVector(phantom.xMin - 10. * mm, y, (phantom.zMin + phantom.zMax) / 2.));
    gun.GeneratePrimaryVertex(event);
  }
  static constexpr int kGeantinos = 4;

 private:
  const DicomVoxelPhantom& phantom;
  G4ParticleGun gun;
};

// The length of every step in a voxel, by the name of the phantom's
// material there: the copy number is the voxel's offset in the phantom.
class PathLengths : public G4UserSteppingAction
{
 public:
  PathLengths(const DicomVoxelPhantom& phantom, const DetectorConstruction& detector,
              std::map<std::string, G4double>& lengths)
      : phantom(phantom), detector(detector), lengths(lengths)
  {
  }
  void UserSteppingAction(const G4Step* step) override
  {
    const G4StepPoint* pre = step->GetPreStepPoint();
    if (pre->GetPhysicalVolume() != detector.Geometry()->GetVoxels()) {
      return;
    }
    const std::size_t offset =
        detector.Geometry()->VoxelOffsetOf(pre->GetTouchable()->GetReplicaNumber());
    lengths[phantom.materialNames[phantom.materialIndices[offset]]] += step->GetStepLength();
  }

 private:
  const DicomVoxelPhantom& phantom;
  const DetectorConstruction& detector;
  std::map<std::string, G4double>& lengths;
};

class Actions : public G4VUserActionInitialization
{
 public:
  Actions(const DicomVoxelPhantom& phantom, const DetectorConstruction& detector,
          std::map<std::string, G4double>& lengths)
      : phantom(phantom), detector(detector), lengths(lengths)
  {
  }
  void Build() const override
  {
    SetUserAction(new Gun(phantom));
    SetUserAction(new PathLengths(phantom, detector, lengths));
  }

 private:
  const DicomVoxelPhantom& phantom;
  const DetectorConstruction& detector;
  std::map<std::string, G4double>& lengths;
};

// Geant4 does not start without G4ENSDFSTATEDATA; geantinos need no
// nuclear data, so an empty file will do (in a folder of the host's own,
// removed when the host is done).
class EmptyNuclearData
{
 public:
  EmptyNuclearData()
  {
    if (std::getenv("G4ENSDFSTATEDATA") != nullptr) {
      return;
    }
    folder = std::filesystem::temp_directory_path() /
             ("example-host-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ENSDFSTATE.dat");
    setenv("G4ENSDFSTATEDATA", folder.c_str(), 1);
  }
  ~EmptyNuclearData()
  {
    if (!folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }

 private:
  std::filesystem::path folder;
};

// Shoots the geantinos; returns the length travelled in the phantom, or
// nothing when the geometry was not built.
std::optional<G4double> Simulate(const DicomVoxelPhantom& phantom)
{
  const EmptyNuclearData nuclearData;
  std::unique_ptr<G4RunManager> runManager(
      G4RunManagerFactory::CreateRunManager(G4RunManagerType::SerialOnly));
  auto* detector = new DetectorConstruction(phantom);
  std::map<std::string, G4double> lengths;
  runManager->SetUserInitialization(detector);
  runManager->SetUserInitialization(new GeantinoPhysics);
  runManager->SetUserInitialization(new Actions(phantom, *detector, lengths));
  runManager->Initialize();
  if (detector->Geometry() == nullptr) {
    return std::nullopt;
  }
  runManager->BeamOn(Gun::kGeantinos);
  G4double total = 0.;
  for (const auto& [name, length] : lengths) {
    std::cout << "example-host: " << name << " " << length / mm << " mm\n";
    total += length;
  }
  return total;
}
#else
// Without transport: the geometry alone.
std::optional<G4double> Simulate(const DicomVoxelPhantom& phantom)
{
  const auto geometry = DicomPhantomGeometry::Build(phantom, MakeWorld(phantom));
  if (!geometry) {
    return std::nullopt;
  }
  std::cout << "example-host: " << geometry->GetMaterials().size()
            << " materials placed (no transport in the Geant4 stand-in)\n";
  return 0.;
}
#endif
}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::cerr << "usage: example-host PHANTOM (a phantom file written by the conversion)\n";
    return 2;
  }
  DicomHandler handler;
  handler.CheckFileFormat();

  std::size_t withComposition = 0;
  if (std::ifstream("DicomMaterials.txt")) {
    withComposition = DefineDicomMaterials().size();
  }
  const std::optional<DicomVoxelPhantom> phantom = ReadDicomVoxelPhantom(argv[1]);
  if (!phantom) {
    std::cerr << "example-host: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::optional<G4double> travelled = Simulate(*phantom);
  if (!travelled) {
    std::cerr << "example-host: the geometry of " << argv[1] << " was not built\n";
    return 1;
  }
  std::cout << "example-host: " << phantom->voxelsX << " x " << phantom->voxelsY << " x "
            << phantom->voxelsZ << " voxels, " << phantom->MaterialCount() << " materials ("
            << withComposition << " from DicomMaterials.txt)";
#ifdef HOST_HAS_TRANSPORT
  std::cout << ", geantinos travelled " << *travelled / mm << " mm in the phantom";
#endif
  std::cout << "\n";
  return 0;
}
