// The bare loop of an intersection's solid tests: for every voxel of a
// centred grid, its eight corners taken into the solid's frame (x outermost,
// then y, then z) and handed to Inside, stopping at the first corner outside.
// The terms of a row that do not depend on x are formed once per row. It is
// the yardstick of the intersection command: the Inside calls the command
// must make, and nothing else.
#ifndef CORNERLOOP_HH
#define CORNERLOOP_HH

#include <cstdint>

#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "G4VSolid.hh"
#include "geomdefs.hh"

struct CornerGrid
{
  G4int nx = 0, ny = 0, nz = 0;
  G4double hx = 0., hy = 0., hz = 0.;  // voxel half-widths
};

// A phantom point q goes to s q + t in the solid's frame.
struct CornerPlacement
{
  G4RotationMatrix s;
  G4ThreeVector t;
};

struct CornerCount
{
  std::uint64_t insideCalls = 0;
  std::uint64_t voxelsInside = 0;
};

inline G4double CornerLoopCentre(G4int i, G4int n, G4double half)
{
  return static_cast<G4double>(2 * static_cast<std::int64_t>(i) + 1 - n) * half;
}

inline CornerCount CountInsideCalls(const G4VSolid& solid, const CornerGrid& grid,
                                    const CornerPlacement& placement)
{
  const G4RotationMatrix& s = placement.s;
  const G4ThreeVector xColumn(s.xx(), s.yx(), s.zx());
  CornerCount count;
  for (G4int iz = 0; iz < grid.nz; ++iz) {
    const G4double zc = CornerLoopCentre(iz, grid.nz, grid.hz);
    for (G4int iy = 0; iy < grid.ny; ++iy) {
      const G4double yc = CornerLoopCentre(iy, grid.ny, grid.hy);
      G4ThreeVector rowTerms[4];
      G4int k = 0;
      for (const G4double y : {yc - grid.hy, yc + grid.hy}) {
        for (const G4double z : {zc - grid.hz, zc + grid.hz}) {
          rowTerms[k++] = s * G4ThreeVector(0., y, z) + placement.t;
        }
      }
      for (G4int ix = 0; ix < grid.nx; ++ix) {
        const G4double xc = CornerLoopCentre(ix, grid.nx, grid.hx);
        bool inside = true;
        for (const G4double x : {xc - grid.hx, xc + grid.hx}) {
          const G4ThreeVector xTerm = x * xColumn;
          for (G4int corner = 0; corner < 4 && inside; ++corner) {
            ++count.insideCalls;
            inside = solid.Inside(xTerm + rowTerms[corner]) != kOutside;
          }
        }
        count.voxelsInside += inside ? 1 : 0;
      }
    }
  }
  return count;
}

#endif
