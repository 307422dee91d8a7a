// The bare loop of an intersection's solid tests: for every voxel of a
// centred grid, the corner test of the intersection command
// (src/intersect/DicomCornerTest.hh, the very code the command runs),
// counting the Inside calls it makes. It is the yardstick of the command:
// the Inside calls the command must make, and nothing else.
#ifndef CORNERLOOP_HH
#define CORNERLOOP_HH

#include <cstdint>

#include "intersect/DicomCornerTest.hh"
#include "intersect/DicomIntersectSolid.hh"
#include "intersect/DicomVoxelGrid.hh"

struct CornerCount
{
  std::uint64_t insideCalls = 0;
  std::uint64_t voxelsInside = 0;
};

inline CornerCount CountInsideCalls(const G4VSolid& solid, const DicomVoxelGrid& grid,
                                    const DicomIntersectSolid::Placement& placement)
{
  using DicomCornerTest::kCorners;
  const DicomCornerTest::XColumn column(placement);
  CornerCount count;
  for (G4int iz = 0; iz < grid.nz; ++iz) {
    const G4double zc = DicomVoxelCentre(iz, grid.nz, grid.hz);
    for (G4int iy = 0; iy < grid.ny; ++iy) {
      const DicomCornerTest::RowTerms row = DicomCornerTest::MakeRowTerms(
          placement, DicomVoxelCentre(iy, grid.ny, grid.hy), grid.hy, zc, grid.hz);
      for (G4int ix = 0; ix < grid.nx; ++ix) {
        const G4double xc = DicomVoxelCentre(ix, grid.nx, grid.hx);
        const G4int outside = DicomCornerTest::FirstCornerOutside(solid, xc, grid.hx, column, row);
        const bool inside = outside == kCorners;
        count.insideCalls += inside ? kCorners : static_cast<std::uint64_t>(outside) + 1;
        count.voxelsInside += inside ? 1 : 0;
      }
    }
  }
  return count;
}

#endif
