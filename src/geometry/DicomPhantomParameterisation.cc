#include "DicomPhantomParameterisation.hh"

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
  const G4int last = static_cast<G4int>(voxels) - 1;
  // The position in voxel widths from the lower wall; a point before it
  // (within a tolerance, or a lost one) belongs to the first voxel.
  const G4double position = (local + wall) / width;
  if (!(position > 0.)) {
    return 0;
  }
  if (position >= last + 2) {
    return last;
  }
  // Truncation, not floor: the position is positive here, and this is the
  // navigator's hottest path.
  G4int index = static_cast<G4int>(position);
  const G4double aboveLowerFace = (position - index) * width;
  if (aboveLowerFace <= 0.5 * kCarTolerance) {
    // On the voxel's lower face.
    if (direction < 0.) {
      --index;
    }
  }
  else if (width - aboveLowerFace <= 0.5 * kCarTolerance) {
    // On its upper face.
    if (!(direction < 0.)) {
      ++index;
    }
  }
  if (index < 0) {
    return 0;
  }
  return index < last ? index : last;
}
