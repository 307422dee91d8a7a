// Reads a text phantom file for the geometry: one Geant4 material per name
// of its head, the head itself through DicomPhantomZSliceHeader, and the
// material index of every voxel (2 bytes each, the densities let go once
// the materials have their mean densities).
#ifndef PHANTOMLOADER_HH
#define PHANTOMLOADER_HH

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DicomPhantomZSliceHeader.hh"
#include "DicomVoxelPhantom.hh"
#include "G4Material.hh"

struct LoadedPhantom
{
  DicomPhantomZSliceHeader header;
  std::vector<G4Material*> materials;  // by material index
  // The material index of every voxel, by copy number (no densities).
  DicomVoxelPhantom voxels;
  // The materials made for the phantom (they leave Geant4's table when deleted).
  std::vector<std::unique_ptr<G4Material>> ownedMaterials;
};

// The phantom of the file, or nothing with `error` set. Problems the file
// reader finds are reported through G4Exception on the way.
std::optional<LoadedPhantom> LoadPhantom(const std::string& path, std::string& error);

#endif
