// The corner test of an intersection: a voxel lies wholly inside a solid
// when none of its eight corners, taken into the solid's frame, is outside
// it. It runs once per voxel, tens of millions of times for a large phantom,
// so it is all inline here and calls nothing but the solid's Inside: the
// terms of a corner that don't depend on x are formed once per row, and the
// test stops at the first corner outside. The sub-phantom writer's voxel
// pass and the benchmark's bare loop of Inside calls both use it.
#ifndef DicomCornerTest_h
#define DicomCornerTest_h 1

#include "intersect/DicomIntersectSolid.hh"

#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "G4VSolid.hh"
#include "geomdefs.hh"
#include "globals.hh"

namespace DicomCornerTest
{
constexpr G4int kCorners = 8;

// The corner terms of a voxel row that do not depend on x: S * (0, y, z) + T
// for the four (y, z) corners in test order (-,-), (-,+), (+,-), (+,+).
struct RowTerms
{
  G4ThreeVector terms[4];
};

inline RowTerms MakeRowTerms(const DicomIntersectSolid::Placement& placement, G4double yc,
                             G4double hy, G4double zc, G4double hz)
{
  const G4RotationMatrix& s = placement.rotation;
  const G4ThreeVector& t = placement.translation;
  RowTerms row;
  std::size_t k = 0;
  for (const G4double y : {yc - hy, yc + hy}) {
    for (const G4double z : {zc - hz, zc + hz}) {
      row.terms[k++] =
          G4ThreeVector(s.xy() * y + s.xz() * z + t.x(), s.yy() * y + s.yz() * z + t.y(),
                        s.zy() * y + s.zz() * z + t.z());
    }
  }
  return row;
}

// The column of S that multiplies x, read out of the matrix once per pass.
struct XColumn
{
  explicit XColumn(const DicomIntersectSolid::Placement& placement)
      : xx(placement.rotation.xx()), yx(placement.rotation.yx()), zx(placement.rotation.zx())
  {
  }
  G4double xx;
  G4double yx;
  G4double zx;
};

// The number of the voxel's first corner outside the solid (0 to 7, in test
// order), or kCorners when none is: the Inside calls made are that number
// plus one, or kCorners. Corners are tested with x outermost (-1 then +1),
// then y, then z; the voxel is centred at x = xc in its row.
inline G4int FirstCornerOutside(const G4VSolid& solid, G4double xc, G4double hx,
                                const XColumn& column, const RowTerms& row)
{
  G4int corner = 0;
  for (const G4double x : {xc - hx, xc + hx}) {
    const G4double px = column.xx * x;
    const G4double py = column.yx * x;
    const G4double pz = column.zx * x;
    for (const G4ThreeVector& term : row.terms) {
      if (solid.Inside(G4ThreeVector(px + term.x(), py + term.y(), pz + term.z())) == kOutside) {
        return corner;
      }
      ++corner;
    }
  }
  return corner;
}

// True when none of the voxel's eight corners is outside the solid.
inline G4bool VoxelInside(const G4VSolid& solid, G4double xc, G4double hx, const XColumn& column,
                          const RowTerms& row)
{
  return FirstCornerOutside(solid, xc, hx, column, row) == kCorners;
}
}  // namespace DicomCornerTest

#endif
