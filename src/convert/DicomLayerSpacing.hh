// The Z layers of a merged phantom, from its slices' positions: each layer
// spans from halfway to its lower neighbour to halfway to its upper one,
// the outer layers as far again beyond their centres, whatever the slices'
// Slice Thickness (an overlapping reconstruction, 3 mm every 2 mm, or thin
// slices, 1 mm every 2 mm, has layers of 2 mm). A phantom has one voxel
// height, so the positions must be evenly spaced: a gap (a missing slice),
// uneven distances or two slices at one Z give no layout, and the reason
// names the slices and the distances. A single slice is as thick as its
// Slice Thickness says.
#ifndef DicomLayerSpacing_h
#define DicomLayerSpacing_h 1

#include <optional>
#include <vector>

#include "globals.hh"

struct DicomStackedSlice
{
  G4String name;
  G4double z = 0.;
  std::optional<G4double> thickness;  // the file's Slice Thickness
};

struct DicomLayerLayout
{
  G4double zMin = 0.;
  G4double zMax = 0.;
  // The distance between neighbouring slices; unset for a single slice.
  std::optional<G4double> spacing;
  // Why the slices make no even stack; empty when they do.
  G4String fault;
};

// How far a slice may lie from its layer's centre in the even stack from
// the first slice to the last: 0.01 mm or 1 % of the spacing, whichever is
// larger (a distance between neighbours may so be off by twice that).
G4double SpacingTolerance(G4double spacing);

// The layout of `slices`, given in ascending Z.
DicomLayerLayout LayOutLayers(const std::vector<DicomStackedSlice>& slices);

#endif
