#include "IntersectGeometry.hh"

#include <algorithm>
#include <limits>
#include <optional>
#include <sstream>

#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4PVParameterised.hh"
#include "G4PVPlacement.hh"
#include "G4SystemOfUnits.hh"
#include "G4ThreeVector.hh"
#include "G4VSolid.hh"
#include "G4tgbVolume.hh"
#include "G4tgrSolid.hh"
#include "VoxelParameterisation.hh"
#include "geomdefs.hh"
#include "intersect/DicomSolidWords.hh"

namespace
{
// The regular-structure id that marks the parameterised volume of a phantom.
constexpr G4int kPhantomStructureId = 1;
// The world reaches well beyond the phantom, so that placed solids fit.
constexpr G4double kWorldToPhantomRatio = 10.;
const G4double kMinimumWorldHalfLength = 1. * m;

// NAME TYPE, three position words and three angle words, at least one parameter.
constexpr std::size_t kMinimumPlacementWords = 9;

std::vector<std::string> SplitAtWhiteSpace(const std::string& text)
{
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}
}  // namespace

IntersectGeometry::IntersectGeometry(LoadedPhantom& phantom)
{
  worldMaterial = G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic");
  BuildPhantom(phantom);
}

IntersectGeometry::~IntersectGeometry()
{
  // Daughters before mothers, volumes before their solids; each leaves its store.
  while (!physicals.empty())
    physicals.pop_back();
  parameterisation.reset();
  while (!logicals.empty())
    logicals.pop_back();
  while (!ownSolids.empty())
    ownSolids.pop_back();
}

G4LogicalVolume* IntersectGeometry::MakeLogical(G4VSolid* solid, G4Material* material,
                                                const std::string& name)
{
  logicals.push_back(std::make_unique<G4LogicalVolume>(solid, material, name));
  return logicals.back().get();
}

G4VPhysicalVolume* IntersectGeometry::KeepPhysical(G4VPhysicalVolume* pv)
{
  physicals.emplace_back(pv);
  return pv;
}

void IntersectGeometry::BuildPhantom(LoadedPhantom& phantom)
{
  const DicomPhantomZSliceHeader& header = phantom.header;
  const G4int nx = header.GetVoxelsX();
  const G4int ny = header.GetVoxelsY();
  const G4int nz = header.GetVoxelsZ();
  const G4ThreeVector halfSize((header.GetXMax() - header.GetXMin()) / 2.,
                               (header.GetYMax() - header.GetYMin()) / 2.,
                               (header.GetZMax() - header.GetZMin()) / 2.);
  const G4double worldHalf =
      std::max(kMinimumWorldHalfLength,
               kWorldToPhantomRatio * std::max({halfSize.x(), halfSize.y(), halfSize.z()}));

  ownSolids.push_back(std::make_unique<G4Box>("World", worldHalf, worldHalf, worldHalf));
  worldLogical = MakeLogical(ownSolids.back().get(), worldMaterial, "World");
  KeepPhysical(
      new G4PVPlacement(nullptr, G4ThreeVector(), worldLogical, "World", nullptr, false, 0));

  ownSolids.push_back(
      std::make_unique<G4Box>("PhantomContainer", halfSize.x(), halfSize.y(), halfSize.z()));
  G4LogicalVolume* container =
      MakeLogical(ownSolids.back().get(), worldMaterial, "PhantomContainer");
  G4VPhysicalVolume* containerPV = KeepPhysical(new G4PVPlacement(
      nullptr, G4ThreeVector(), container, "PhantomContainer", worldLogical, false, 0));

  const G4ThreeVector voxelHalf(halfSize.x() / nx, halfSize.y() / ny, halfSize.z() / nz);
  ownSolids.push_back(
      std::make_unique<G4Box>("PhantomVoxel", voxelHalf.x(), voxelHalf.y(), voxelHalf.z()));
  G4LogicalVolume* voxel = MakeLogical(ownSolids.back().get(), worldMaterial, "PhantomVoxel");

  parameterisation = std::make_unique<VoxelParameterisation>(phantom.voxels.materialIndices);
  parameterisation->SetVoxelDimensions(voxelHalf.x(), voxelHalf.y(), voxelHalf.z());
  parameterisation->SetNoVoxels(static_cast<std::size_t>(nx), static_cast<std::size_t>(ny),
                                static_cast<std::size_t>(nz));
  parameterisation->SetMaterials(phantom.materials);
  parameterisation->BuildContainerSolid(containerPV);

  // The file reader keeps each count below 2^31, but not their product.
  const auto nVoxels = static_cast<G4int>(
      std::min<std::size_t>(phantom.voxels.materialIndices.size(),
                            static_cast<std::size_t>(std::numeric_limits<G4int>::max())));
  auto* phantomPV = new G4PVParameterised("Phantom", voxel, container, kUndefined, nVoxels,
                                          parameterisation.get());
  phantomPV->SetRegularStructureId(kPhantomStructureId);
  KeepPhysical(phantomPV);
}

bool IntersectGeometry::PlaceSolid(const std::string& description, std::string& error)
{
  const std::vector<std::string> words = SplitAtWhiteSpace(description);
  if (words.size() < kMinimumPlacementWords) {
    error =
        "--place needs NAME TYPE POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z and at least one "
        "parameter, got " +
        std::to_string(words.size()) + " words in \"" + description + "\"";
    return false;
  }
  G4double numbers[DicomSolidWords::kPlacementWords];
  for (std::size_t i = 0; i < DicomSolidWords::kPlacementWords; ++i) {
    const std::optional<G4double> number = DicomSolidWords::ParseNumber(words[2 + i]);
    if (!number) {
      error = std::string("--place \"") + description +
              "\": " + DicomSolidWords::kPlacementWordNames[i] + " '" + words[2 + i] +
              "' is not a number";
      return false;
    }
    numbers[i] = *number;
  }
  const G4String name = words[0];
  const std::vector<G4String> parameters(words.begin() + 8, words.end());
  if (const std::optional<std::string> fault =
          DicomSolidWords::CheckSolidParameters(words[1], parameters)) {
    error = "--place \"" + description + "\": " + *fault;
    return false;
  }

  // The text-geometry layout: tag, name, type, parameters.
  std::vector<G4String> solidWords = {":SOLID", name, words[1]};
  solidWords.insert(solidWords.end(), parameters.begin(), parameters.end());
  // A solid description registers itself with the text-geometry volume
  // manager, which keeps it; the solid made from it belongs to Geant4's store.
  auto* solidDescription = new G4tgrSolid(solidWords);
  G4tgbVolume volumeBuilder;
  G4VSolid* solid = volumeBuilder.FindOrConstructG4Solid(solidDescription);
  if (solid == nullptr) {
    error = "--place \"" + description + "\": no solid of type " + words[1] + " could be made";
    return false;
  }

  // Built as the user-solid command builds its rotation: R = Rz * Ry * Rx.
  auto rotation = std::make_unique<G4RotationMatrix>();
  rotation->rotateX(numbers[3]);
  rotation->rotateY(numbers[4]);
  rotation->rotateZ(numbers[5]);
  G4LogicalVolume* logical = MakeLogical(solid, worldMaterial, name);
  KeepPhysical(new G4PVPlacement(rotation.get(), G4ThreeVector(numbers[0], numbers[1], numbers[2]),
                                 logical, name, worldLogical, false, 0));
  rotations.push_back(std::move(rotation));
  return true;
}
