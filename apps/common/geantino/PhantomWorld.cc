#include "PhantomWorld.hh"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "DicomVoxelPhantom.hh"
#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"

namespace
{
// Room around the phantom and the starts in the world.
constexpr G4double kWorldMargin = 100.;  // mm

// A world of G4_Galactic centred on the origin that holds the phantom in
// either frame and every point given, with room to spare.
G4LogicalVolume* MakeVacuumWorld(const DicomVoxelPhantom& phantom,
                                 const std::vector<G4ThreeVector>& points)
{
  const G4ThreeVector diagonal(phantom.xMax - phantom.xMin, phantom.yMax - phantom.yMin,
                               phantom.zMax - phantom.zMin);
  G4double reach = 0.;
  auto include = [&reach](const G4ThreeVector& point) {
    reach = std::max({reach, std::abs(point.x()), std::abs(point.y()), std::abs(point.z())});
  };
  include({phantom.xMin, phantom.yMin, phantom.zMin});
  include({phantom.xMax, phantom.yMax, phantom.zMax});
  if (phantom.patientFrame) {
    include(phantom.patientFrame->firstVoxelCentre);
  }
  for (const G4ThreeVector& point : points) {
    include(point);
  }
  const G4double half = reach + diagonal.mag() + kWorldMargin;
  return new G4LogicalVolume(new G4Box("world", half, half, half),
                             G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic"),
                             "world");
}
}  // namespace

G4String TissueMaterialsBeside(const std::string& phantomPath)
{
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder = fs::is_directory(phantomPath, error)
                              ? fs::path(phantomPath)
                              : fs::path(phantomPath).parent_path();
  const fs::path file = (folder.empty() ? fs::path(".") : folder) / "DicomMaterials.txt";
  return fs::is_regular_file(file, error) ? G4String(file.string()) : G4String();
}

PhantomInWorld PlacePhantomInVacuum(const DicomVoxelPhantom& phantom,
                                    const std::vector<G4ThreeVector>& points,
                                    const DicomPhantomGeometryOptions& options)
{
  G4LogicalVolume* worldLogical = MakeVacuumWorld(phantom, points);
  PhantomInWorld placed;
  placed.geometry = DicomPhantomGeometry::Build(phantom, worldLogical, options);
  if (placed.geometry) {
    placed.world =
        new G4PVPlacement(nullptr, G4ThreeVector(), worldLogical, "world", nullptr, false, 0);
  }
  return placed;
}

bool ParseGeometryFrame(const std::string& word, DicomPhantomGeometryOptions& options)
{
  if (word == "phantom") {
    options.frame = DicomPhantomGeometryOptions::Frame::Phantom;
  }
  else if (word == "patient") {
    options.frame = DicomPhantomGeometryOptions::Frame::Patient;
  }
  else {
    return false;
  }
  return true;
}
