// The bare loop of an intersection's solid tests: for every voxel of a
// centred grid, its eight corners taken into the solid's frame (x outermost,
// then y, then z) and handed to Inside, stopping at the first corner outside.
// The terms of a row that do not depend on x are formed once per row, and
// a corner is formed with as few operations as the command forms it. It is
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

// Row terms: s (0, y, z) + t for the four (y, z) corners in test order
// (-,-), (-,+), (+,-), (+,+), one array per coordinate.
struct CornerRowTerms
{
  G4double x[4], y[4], z[4];
};

inline CornerRowTerms MakeCornerRowTerms(const CornerPlacement& placement, G4double yc, G4double hy,
                                         G4double zc, G4double hz)
{
  const G4RotationMatrix& s = placement.s;
  const G4ThreeVector& t = placement.t;
  CornerRowTerms row{};
  G4int k = 0;
  for (const G4double y : {yc - hy, yc + hy}) {
    for (const G4double z : {zc - hz, zc + hz}) {
      row.x[k] = s.xy() * y + s.xz() * z + t.x();
      row.y[k] = s.yy() * y + s.yz() * z + t.y();
      row.z[k] = s.zy() * y + s.zz() * z + t.z();
      ++k;
    }
  }
  return row;
}

// The number of the voxel's first corner outside the solid (0 to 7, in test
// order), or 8 when none is: the voxel centred at x = xc is inside then. The
// calls made are that number plus one, or 8. (sxx, syx, szx) is the column
// of s that multiplies x.
inline G4int FirstCornerOutside(const G4VSolid& solid, G4double xc, G4double hx, G4double sxx,
                                G4double syx, G4double szx, const CornerRowTerms& row)
{
  G4int corner = 0;
  for (const G4double x : {xc - hx, xc + hx}) {
    const G4double px = sxx * x;
    const G4double py = syx * x;
    const G4double pz = szx * x;
    for (G4int k = 0; k < 4; ++k, ++corner) {
      if (solid.Inside(G4ThreeVector(px + row.x[k], py + row.y[k], pz + row.z[k])) == kOutside) {
        return corner;
      }
    }
  }
  return corner;
}

inline CornerCount CountInsideCalls(const G4VSolid& solid, const CornerGrid& grid,
                                    const CornerPlacement& placement)
{
  constexpr G4int kCorners = 8;
  const G4double sxx = placement.s.xx();
  const G4double syx = placement.s.yx();
  const G4double szx = placement.s.zx();
  CornerCount count;
  for (G4int iz = 0; iz < grid.nz; ++iz) {
    const G4double zc = CornerLoopCentre(iz, grid.nz, grid.hz);
    for (G4int iy = 0; iy < grid.ny; ++iy) {
      const CornerRowTerms row = MakeCornerRowTerms(
          placement, CornerLoopCentre(iy, grid.ny, grid.hy), grid.hy, zc, grid.hz);
      for (G4int ix = 0; ix < grid.nx; ++ix) {
        const G4double xc = CornerLoopCentre(ix, grid.nx, grid.hx);
        const G4int outside = FirstCornerOutside(solid, xc, grid.hx, sxx, syx, szx, row);
        const bool inside = outside == kCorners;
        count.insideCalls += inside ? kCorners : static_cast<std::uint64_t>(outside) + 1;
        count.voxelsInside += inside ? 1 : 0;
      }
    }
  }
  return count;
}

#endif
