#include "DicomPhantomParameterisation.hh"

#include <cmath>
#include <utility>

DicomPhantomParameterisation::~DicomPhantomParameterisation() = default;

void DicomPhantomParameterisation::AdoptMaterialIndices(std::vector<std::size_t> indices)
{
  ownedIndices = std::move(indices);
  SetMaterialIndices(ownedIndices.data());
}

G4int DicomPhantomParameterisation::GetReplicaNo(const G4ThreeVector& localPoint,
                                                 const G4ThreeVector& localDir)
{
  const G4int ix =
      IndexAlong(localPoint.x(), localDir.x(), fContainerWallX, fVoxelHalfX, fNoVoxelsX);
  const G4int iy =
      IndexAlong(localPoint.y(), localDir.y(), fContainerWallY, fVoxelHalfY, fNoVoxelsY);
  const G4int iz =
      IndexAlong(localPoint.z(), localDir.z(), fContainerWallZ, fVoxelHalfZ, fNoVoxelsZ);
  return ix + static_cast<G4int>(fNoVoxelsX) * iy + static_cast<G4int>(fNoVoxelsXY) * iz;
}

G4int DicomPhantomParameterisation::IndexAlong(G4double local, G4double direction, G4double wall,
                                               G4double half, std::size_t voxels) const
{
  const G4double width = 2. * half;
  // The position in voxel widths from the lower wall, and the nearest face.
  const G4double position = (local + wall) / width;
  const G4double face = std::round(position);
  G4double index = std::floor(position);
  if (std::fabs(position - face) * width <= 0.5 * kCarTolerance) {
    index = direction < 0. ? face - 1. : face;
  }
  const G4double last = static_cast<G4double>(voxels) - 1.;
  if (!(index > 0.)) {
    return 0;
  }
  return static_cast<G4int>(index < last ? index : last);
}
