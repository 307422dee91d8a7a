// Reads a text phantom file for the geometry: one Geant4 material per name
// of its head, the head itself through DicomPhantomZSliceHeader, and the
// material index of every voxel.
#ifndef PHANTOMLOADER_HH
#define PHANTOMLOADER_HH

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DicomPhantomZSliceHeader.hh"
#include "G4Material.hh"

struct LoadedPhantom
{
  DicomPhantomZSliceHeader header;
  std::vector<G4Material*> materials;        // by material index
  std::vector<std::size_t> materialIndices;  // one per voxel, by copy number
  // The materials made for the phantom (they leave Geant4's table when deleted).
  std::vector<std::unique_ptr<G4Material>> ownedMaterials;
};

// The phantom of the file, or nothing with `error` set. Problems the file
// reader finds are reported through G4Exception on the way.
std::optional<LoadedPhantom> LoadPhantom(const std::string& path, std::string& error);

#endif
