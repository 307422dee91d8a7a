#include "G4Box.hh"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "G4SolidHelpers.hh"
#include "G4VPVParameterisation.hh"

G4Box::G4Box(const G4String& pName, G4double pX, G4double pY, G4double pZ)
    : G4CSGSolid(pName), fDx(pX), fDy(pY), fDz(pZ), delta(0.5 * kCarTolerance)
{
  if (pX < 2 * kCarTolerance || pY < 2 * kCarTolerance || pZ < 2 * kCarTolerance) {
    G4ExceptionDescription message;
    message << "Dimensions too small for Solid: " << GetName() << "!" << G4endl
            << "     hX, hY, hZ = " << pX << ", " << pY << ", " << pZ;
    G4Exception("G4Box::G4Box()", "GeomSolids0002", FatalException, message);
  }
}

// A half length too small for the tolerance is reported and not kept.
G4bool G4Box::AcceptHalfLength(G4double value, const char* axis, const char* origin) const
{
  if (value > 2 * kCarTolerance) {
    return true;
  }
  G4ExceptionDescription message;
  message << "Dimension " << axis << " too small for solid: " << GetName() << "!" << G4endl
          << "       h" << axis << " = " << value;
  G4Exception(origin, "GeomSolids0002", FatalException, message);
  return false;
}

void G4Box::SetXHalfLength(G4double dx)
{
  if (AcceptHalfLength(dx, "X", "G4Box::SetXHalfLength()")) {
    fDx = dx;
  }
}

void G4Box::SetYHalfLength(G4double dy)
{
  if (AcceptHalfLength(dy, "Y", "G4Box::SetYHalfLength()")) {
    fDy = dy;
  }
}

void G4Box::SetZHalfLength(G4double dz)
{
  if (AcceptHalfLength(dz, "Z", "G4Box::SetZHalfLength()")) {
    fDz = dz;
  }
}

void G4Box::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                              const G4VPhysicalVolume* pRep)
{
  p->ComputeDimensions(*this, n, pRep);
}

void G4Box::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const
{
  pMin.set(-fDx, -fDy, -fDz);
  pMax.set(fDx, fDy, fDz);
}

G4bool G4Box::CalculateExtent(const EAxis, const G4VoxelLimits&, const G4AffineTransform&,
                              G4double&, G4double&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Box::CalculateExtent()");
  return false;
}

EInside G4Box::Inside(const G4ThreeVector& p) const
{
  const G4double dist =
      std::max({std::fabs(p.x()) - fDx, std::fabs(p.y()) - fDy, std::fabs(p.z()) - fDz});
  if (dist > delta) {
    return kOutside;
  }
  return (dist > -delta) ? kSurface : kInside;
}

G4ThreeVector G4Box::SurfaceNormal(const G4ThreeVector& p) const
{
  G4SolidHelpers::NormalPicker picker(delta);
  picker.Add(std::fabs(p.x()) - fDx, G4ThreeVector(std::copysign(1., p.x()), 0., 0.));
  picker.Add(std::fabs(p.y()) - fDy, G4ThreeVector(0., std::copysign(1., p.y()), 0.));
  picker.Add(std::fabs(p.z()) - fDz, G4ThreeVector(0., 0., std::copysign(1., p.z())));
  return picker.Result();
}

// Slab method: the ray enters when it has crossed the near plane of every
// axis and leaves at the first far plane.
G4double G4Box::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const
{
  // On or beyond a face and not moving towards it: no entry.
  if (std::fabs(p.x()) - fDx >= -delta && p.x() * v.x() >= 0) {
    return kInfinity;
  }
  if (std::fabs(p.y()) - fDy >= -delta && p.y() * v.y() >= 0) {
    return kInfinity;
  }
  if (std::fabs(p.z()) - fDz >= -delta && p.z() * v.z() >= 0) {
    return kInfinity;
  }
  const G4double half[3] = {fDx, fDy, fDz};
  G4double tmin = -kInfinity;
  G4double tmax = kInfinity;
  for (G4int i = 0; i < 3; ++i) {
    const G4double inv = (v[i] == 0.) ? DBL_MAX : -1. / v[i];
    const G4double h = std::copysign(half[i], inv);
    tmin = std::max(tmin, (p[i] - h) * inv);
    tmax = std::min(tmax, (p[i] + h) * inv);
  }
  if (tmax <= tmin + delta) {
    return kInfinity;  // misses, or only touches an edge
  }
  return (tmin < delta) ? 0. : tmin;
}

G4double G4Box::DistanceToIn(const G4ThreeVector& p) const
{
  const G4double dist =
      std::max({std::fabs(p.x()) - fDx, std::fabs(p.y()) - fDy, std::fabs(p.z()) - fDz});
  return (dist > 0.) ? dist : 0.;
}

G4double G4Box::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm,
                              G4bool* validNorm, G4ThreeVector* n) const
{
  const G4double half[3] = {fDx, fDy, fDz};
  // On a face and moving out through it: zero distance.
  for (G4int i = 0; i < 3; ++i) {
    if (std::fabs(p[i]) - half[i] >= -delta && p[i] * v[i] > 0) {
      if (calcNorm) {
        *validNorm = true;
        G4ThreeVector normal(0., 0., 0.);
        normal[i] = (p[i] < 0) ? -1. : 1.;
        *n = normal;
      }
      return 0.;
    }
  }
  G4double t[3];
  for (G4int i = 0; i < 3; ++i) {
    t[i] = (v[i] == 0.) ? DBL_MAX : (std::copysign(half[i], v[i]) - p[i]) / v[i];
  }
  const G4double tmax = std::min({t[0], t[1], t[2]});
  if (calcNorm) {
    // Through an edge or a corner Geant4 names the z face first, then x;
    // the other components carry the sign of the direction.
    const G4int exitAxis = (t[2] == tmax) ? 2 : ((t[0] == tmax) ? 0 : 1);
    G4ThreeVector normal;
    for (G4int i = 0; i < 3; ++i) {
      normal[i] = (i == exitAxis) ? ((v[i] < 0) ? -1. : 1.) : std::copysign(0., v[i]);
    }
    *validNorm = true;
    *n = normal;
  }
  return tmax;
}

G4double G4Box::DistanceToOut(const G4ThreeVector& p) const
{
  const G4double dist =
      std::min({fDx - std::fabs(p.x()), fDy - std::fabs(p.y()), fDz - std::fabs(p.z())});
  return (dist > 0.) ? dist : 0.;
}

G4double G4Box::GetCubicVolume()
{
  return 8 * fDx * fDy * fDz;
}

G4double G4Box::GetSurfaceArea()
{
  return 8 * (fDx * fDy + fDx * fDz + fDy * fDz);
}

G4GeometryType G4Box::GetEntityType() const
{
  return G4String("G4Box");
}

G4bool G4Box::IsFaceted() const
{
  return true;
}

G4VSolid* G4Box::Clone() const
{
  return new G4Box(*this);
}

std::ostream& G4Box::StreamInfo(std::ostream& os) const
{
  G4SolidHelpers::StreamHead(os, *this);
  os << "   half length X: " << fDx << " mm \n"
     << "   half length Y: " << fDy << " mm \n"
     << "   half length Z: " << fDz << " mm \n";
  G4SolidHelpers::StreamTail(os);
  return os;
}

// This stand-in has no visualisation: there is nothing to describe to.
void G4Box::DescribeYourselfTo(G4VGraphicsScene&) const {}
