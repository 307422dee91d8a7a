#include "G4Trd.hh"

#include <algorithm>
#include <cmath>

#include "G4SolidHelpers.hh"
#include "G4VPVParameterisation.hh"

G4Trd::G4Trd(const G4String& pName, G4double pdx1, G4double pdx2, G4double pdy1, G4double pdy2,
             G4double pdz)
    : G4CSGSolid(pName),
      fDx1(pdx1),
      fDx2(pdx2),
      fDy1(pdy1),
      fDy2(pdy2),
      fDz(pdz),
      halfCarTolerance(0.5 * kCarTolerance)
{
  CheckParameters();
  MakePlanes();
}

void G4Trd::SetAllParameters(G4double pdx1, G4double pdx2, G4double pdy1, G4double pdy2,
                             G4double pdz)
{
  fDx1 = pdx1;
  fDx2 = pdx2;
  fDy1 = pdy1;
  fDy2 = pdy2;
  fDz = pdz;
  CheckParameters();
  MakePlanes();
}

void G4Trd::CheckParameters() const
{
  const G4double dmin = 2 * kCarTolerance;
  if ((fDx1 < 0 || fDx2 < 0 || fDy1 < 0 || fDy2 < 0 || fDz < dmin) ||
      (fDx1 < dmin && fDx2 < dmin) || (fDy1 < dmin && fDy2 < dmin)) {
    G4ExceptionDescription message;
    message << "Invalid (too small or negative) dimensions for Solid: " << GetName() << "\n  X - "
            << fDx1 << ", " << fDx2 << "\n  Y - " << fDy1 << ", " << fDy2 << "\n  Z - " << fDz;
    G4Exception("G4Trd::CheckParameters()", "GeomSolids0002", FatalException, message);
  }
}

// Each side face passes through the half-width at -dz and at +dz; its unit
// normal in the (x or y, z) plane is (2*dz, w1 - w2) normalised. The
// coefficients are computed as Geant4 computes them, so that Inside rounds
// alike.
void G4Trd::MakePlanes()
{
  const G4double dx = fDx1 - fDx2;
  const G4double dy = fDy1 - fDy2;
  const G4double dz = 2 * fDz;
  const G4double magx = std::sqrt(dx * dx + dz * dz);
  const G4double magy = std::sqrt(dy * dy + dz * dz);
  // With no z length (reported as fatal) Geant4 divides by zero; the
  // stand-in keeps the vertical planes through the larger half-width.
  if (magx == 0. || magy == 0.) {
    const G4double wx = std::max(fDx1, fDx2);
    const G4double wy = std::max(fDy1, fDy2);
    fPlanes[0] = {0., -1., 0., -wy};
    fPlanes[1] = {0., 1., 0., -wy};
    fPlanes[2] = {-1., 0., 0., -wx};
    fPlanes[3] = {1., 0., 0., -wx};
    return;
  }
  fPlanes[0] = {0., -dz / magy, dy / magy, 0.};
  fPlanes[0].d = fPlanes[0].b * fDy1 + fPlanes[0].c * fDz;
  fPlanes[1] = {0., dz / magy, dy / magy, fPlanes[0].d};
  fPlanes[2] = {-dz / magx, 0., dx / magx, 0.};
  fPlanes[2].d = fPlanes[2].a * fDx1 + fPlanes[2].c * fDz;
  fPlanes[3] = {dz / magx, 0., dx / magx, fPlanes[2].d};
}

void G4Trd::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                              const G4VPhysicalVolume* pRep)
{
  p->ComputeDimensions(*this, n, pRep);
}

void G4Trd::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const
{
  const G4double dx = std::max(fDx1, fDx2);
  const G4double dy = std::max(fDy1, fDy2);
  pMin.set(-dx, -dy, -fDz);
  pMax.set(dx, dy, fDz);
}

G4bool G4Trd::CalculateExtent(const EAxis, const G4VoxelLimits&, const G4AffineTransform&,
                              G4double&, G4double&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Trd::CalculateExtent()");
  return false;
}

void G4Trd::FaceDistances(const G4ThreeVector& p, G4double dist[6]) const
{
  for (G4int i = 0; i < 4; ++i) {
    const Plane& s = fPlanes[i];
    dist[i] = s.a * p.x() + s.b * p.y() + s.c * p.z() + s.d;
  }
  dist[4] = -p.z() - fDz;
  dist[5] = p.z() - fDz;
}

G4ThreeVector G4Trd::FaceNormal(G4int face) const
{
  if (face < 4) {
    return G4ThreeVector(fPlanes[face].a, fPlanes[face].b, fPlanes[face].c);
  }
  return G4ThreeVector(0., 0., (face == 4) ? -1. : 1.);
}

EInside G4Trd::Inside(const G4ThreeVector& p) const
{
  // The +x and +y planes applied to |x| and |y| stand for both sides.
  const G4double dx = fPlanes[3].a * std::fabs(p.x()) + fPlanes[3].c * p.z() + fPlanes[3].d;
  const G4double dy = fPlanes[1].b * std::fabs(p.y()) + fPlanes[1].c * p.z() + fPlanes[1].d;
  const G4double dist = std::max({dx, dy, std::fabs(p.z()) - fDz});
  if (dist > halfCarTolerance) {
    return kOutside;
  }
  return (dist > -halfCarTolerance) ? kSurface : kInside;
}

G4ThreeVector G4Trd::SurfaceNormal(const G4ThreeVector& p) const
{
  G4double dist[6];
  FaceDistances(p, dist);
  G4SolidHelpers::NormalPicker picker(halfCarTolerance);
  for (G4int i = 0; i < 6; ++i) {
    picker.Add(dist[i], FaceNormal(i));
  }
  return picker.Result();
}

// The trapezoid is convex: the ray is inside between the last entering and
// the first leaving crossing of the six face planes.
G4double G4Trd::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const
{
  G4double dist[6];
  FaceDistances(p, dist);
  G4double tmin = 0.;
  G4double tmax = kInfinity;
  for (G4int i = 0; i < 6; ++i) {
    const G4double cosa = FaceNormal(i).dot(v);
    if (dist[i] >= -halfCarTolerance && cosa >= 0) {
      return kInfinity;  // on or beyond this face and not moving towards it
    }
    if (cosa < 0) {
      tmin = std::max(tmin, -dist[i] / cosa);
    }
    else if (cosa > 0) {
      tmax = std::min(tmax, -dist[i] / cosa);
    }
  }
  if (tmax <= tmin + halfCarTolerance) {
    return kInfinity;
  }
  return (tmin < halfCarTolerance) ? 0. : tmin;
}

G4double G4Trd::DistanceToIn(const G4ThreeVector& p) const
{
  G4double dist[6];
  FaceDistances(p, dist);
  const G4double safety = *std::max_element(dist, dist + 6);
  return (safety > 0) ? safety : 0.;
}

G4double G4Trd::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm,
                              G4bool* validNorm, G4ThreeVector* n) const
{
  G4double dist[6];
  FaceDistances(p, dist);
  G4double tmax = kInfinity;
  G4int exitFace = 5;
  for (G4int i = 0; i < 6; ++i) {
    const G4double cosa = FaceNormal(i).dot(v);
    if (cosa <= 0) {
      continue;
    }
    if (dist[i] >= -halfCarTolerance) {
      tmax = 0.;  // on this face and moving out through it
      exitFace = i;
      break;
    }
    const G4double t = -dist[i] / cosa;
    if (t < tmax) {
      tmax = t;
      exitFace = i;
    }
  }
  if (calcNorm) {
    *validNorm = true;
    *n = FaceNormal(exitFace);
  }
  return tmax;
}

G4double G4Trd::DistanceToOut(const G4ThreeVector& p) const
{
  G4double dist[6];
  FaceDistances(p, dist);
  const G4double safety = -*std::max_element(dist, dist + 6);
  return (safety > 0) ? safety : 0.;
}

G4double G4Trd::GetCubicVolume()
{
  // Integral over z of the rectangle 4*dx(z)*dy(z), dx and dy linear in z.
  return 2 * fDz * ((fDx1 + fDx2) * (fDy1 + fDy2) + (fDx2 - fDx1) * (fDy2 - fDy1) / 3);
}

G4GeometryType G4Trd::GetEntityType() const
{
  return G4String("G4Trd");
}

G4bool G4Trd::IsFaceted() const
{
  return true;
}

G4VSolid* G4Trd::Clone() const
{
  return new G4Trd(*this);
}

std::ostream& G4Trd::StreamInfo(std::ostream& os) const
{
  G4SolidHelpers::StreamHead(os, *this);
  os << "   half length X, surface -dZ: " << fDx1 << " mm \n"
     << "   half length X, surface +dZ: " << fDx2 << " mm \n"
     << "   half length Y, surface -dZ: " << fDy1 << " mm \n"
     << "   half length Y, surface +dZ: " << fDy2 << " mm \n"
     << "   half length Z             : " << fDz << " mm \n";
  G4SolidHelpers::StreamTail(os);
  return os;
}

// This stand-in has no visualisation: there is nothing to describe to.
void G4Trd::DescribeYourselfTo(G4VGraphicsScene&) const {}
