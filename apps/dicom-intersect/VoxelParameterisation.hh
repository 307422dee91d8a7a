// The phantom's parameterisation in dicom-intersect: a
// G4PhantomParameterisation that takes each voxel's material from the
// phantom's own 16-bit material indices, so that the geometry holds no array
// of 8-byte indices beside them (Geant4's SetMaterialIndices). The
// intersection reads the indices through DicomMaterialIndexSource.
#ifndef VOXELPARAMETERISATION_HH
#define VOXELPARAMETERISATION_HH

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DicomIntersectVolume.hh"
#include "G4PhantomParameterisation.hh"

class VoxelParameterisation : public G4PhantomParameterisation, public DicomMaterialIndexSource
{
 public:
  // `indices` (one per copy number, each below the materials' count) must
  // outlive the parameterisation.
  explicit VoxelParameterisation(const std::vector<std::uint16_t>& indices) : indices_(indices) {}

  G4Material* ComputeMaterial(const G4int copyNo, G4VPhysicalVolume* /*volume*/,
                              const G4VTouchable* /*parent*/ = nullptr) override
  {
    if (copyNo < 0 || static_cast<std::size_t>(copyNo) >= indices_.size()) {
      return nullptr;
    }
    return fMaterials[indices_[static_cast<std::size_t>(copyNo)]];
  }

  std::size_t MaterialIndexOf(std::size_t copyNo) const override { return indices_[copyNo]; }

 private:
  const std::vector<std::uint16_t>& indices_;
};

#endif
