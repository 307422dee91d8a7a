// The voxel grid of a phantom as an intersection walks it: the voxel counts
// and half-widths (mm) along each axis, the grid centred on the phantom's
// origin, and the centre of a voxel along an axis.
#ifndef DicomVoxelGrid_h
#define DicomVoxelGrid_h 1

#include "globals.hh"

struct DicomVoxelGrid
{
  G4int nx = 0;
  G4int ny = 0;
  G4int nz = 0;
  G4double hx = 0.;
  G4double hy = 0.;
  G4double hz = 0.;
};

// The centre coordinate of voxel i of n along an axis: the integer 2i+1-n is
// formed exactly first (in 64 bits, so large counts cannot overflow), then
// scaled by the half-width.
inline G4double DicomVoxelCentre(G4int i, G4int n, G4double halfWidth)
{
  return static_cast<G4double>(2 * static_cast<G4long>(i) + 1 - n) * halfWidth;
}

#endif
