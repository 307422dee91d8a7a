#include "G4Tubs.hh"

#include <algorithm>
#include <cmath>

#include "G4GeometryTolerance.hh"
#include "G4SolidHelpers.hh"
#include "G4VPVParameterisation.hh"

G4Tubs::G4Tubs(const G4String& pName, G4double pRMin, G4double pRMax, G4double pDz, G4double pSPhi,
               G4double pDPhi)
    : G4CSGSolid(pName),
      fRMin(pRMin),
      fRMax(pRMax),
      fDz(pDz),
      kRadTolerance(G4GeometryTolerance::GetInstance()->GetRadialTolerance()),
      kAngTolerance(G4GeometryTolerance::GetInstance()->GetAngularTolerance()),
      halfCarTolerance(0.5 * kCarTolerance),
      halfRadTolerance(0.5 * kRadTolerance),
      halfAngTolerance(0.5 * kAngTolerance)
{
  if (pDz <= 0) {
    G4ExceptionDescription message;
    message << "Negative Z half-length (" << pDz << ") in solid: " << GetName();
    G4Exception("G4Tubs::G4Tubs()", "GeomSolids0002", FatalException, message);
  }
  if ((pRMin >= pRMax) || (pRMin < 0)) {
    G4ExceptionDescription message;
    message << "Invalid values for radii in solid: " << GetName() << G4endl
            << "        pRMin = " << pRMin << ", pRMax = " << pRMax;
    G4Exception("G4Tubs::G4Tubs()", "GeomSolids0002", FatalException, message);
  }
  fPhi = PhiSection(pSPhi, pDPhi, kAngTolerance, *this, "G4Tubs::CheckDPhiAngle()");
}

void G4Tubs::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                               const G4VPhysicalVolume* pRep)
{
  p->ComputeDimensions(*this, n, pRep);
}

void G4Tubs::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const
{
  // The full cylinder's box: a sound, if loose, bound for any phi section.
  pMin.set(-fRMax, -fRMax, -fDz);
  pMax.set(fRMax, fRMax, fDz);
}

G4bool G4Tubs::CalculateExtent(const EAxis, const G4VoxelLimits&, const G4AffineTransform&,
                               G4double&, G4double&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Tubs::CalculateExtent()");
  return false;
}

// z against the surface tolerance, the radius (compared squared) against
// the radial tolerance and phi against the angular tolerance, each with a
// band of half its tolerance on both sides of the surface.
EInside G4Tubs::Inside(const G4ThreeVector& p) const
{
  const G4double absZ = std::fabs(p.z());
  if (absZ > fDz + halfCarTolerance) {
    return kOutside;
  }
  const G4double r2 = p.x() * p.x() + p.y() * p.y();
  const G4double outerMax = fRMax + halfRadTolerance;
  if (r2 > outerMax * outerMax) {
    return kOutside;
  }
  const G4double innerMin = fRMin - halfRadTolerance;
  if (innerMin > 0 && r2 < innerMin * innerMin) {
    return kOutside;
  }
  const G4double outerIn = fRMax - halfRadTolerance;
  const G4double innerIn = (fRMin > 0) ? fRMin + halfRadTolerance : 0.;
  const G4bool wellInside =
      absZ <= fDz - halfCarTolerance && r2 <= outerIn * outerIn && r2 >= innerIn * innerIn;
  const EInside in = wellInside ? kInside : kSurface;
  if (fPhi.IsFull()) {
    return in;
  }
  // On the axis of an open tube the phi edges meet: always the surface.
  if (wellInside) {
    if (fRMin == 0 && std::fabs(p.x()) <= halfCarTolerance &&
        std::fabs(p.y()) <= halfCarTolerance) {
      return kSurface;
    }
  }
  else if (r2 <= halfRadTolerance * halfRadTolerance) {
    return kSurface;
  }
  return fPhi.Restrict(in, p.x(), p.y(), halfAngTolerance);
}

G4ThreeVector G4Tubs::SurfaceNormal(const G4ThreeVector& p) const
{
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  const G4ThreeVector radial =
      (rho > 0) ? G4ThreeVector(p.x() / rho, p.y() / rho, 0.) : G4ThreeVector(1., 0., 0.);
  G4SolidHelpers::NormalPicker picker(std::max(halfCarTolerance, halfRadTolerance));
  picker.AddZPlanes(p.z(), fDz);
  picker.Add(rho - fRMax, radial);
  if (fRMin > 0) {
    picker.Add(fRMin - rho, -radial);
  }
  fPhi.AddNearerEdge(picker, p.x(), p.y());
  return picker.Result();
}

G4double G4Tubs::DistanceToIn(const G4ThreeVector&, const G4ThreeVector&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Tubs::DistanceToIn(p,v)");
  return kInfinity;
}

// The largest of the distances to the z planes, the two cylinders and the
// phi edges: each is at most the distance to the solid.
G4double G4Tubs::DistanceToIn(const G4ThreeVector& p) const
{
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  G4double safe = std::max({std::fabs(p.z()) - fDz, rho - fRMax, fRMin - rho});
  safe = std::max(safe, fPhi.SignedEdgeDistance(p.x(), p.y()));
  return (safe > 0) ? safe : 0.;
}

G4double G4Tubs::DistanceToOut(const G4ThreeVector&, const G4ThreeVector&, const G4bool calcNorm,
                               G4bool* validNorm, G4ThreeVector*) const
{
  return G4SolidHelpers::DistanceToOutNotProvided(*this, "G4Tubs::DistanceToOut(p,v)", calcNorm,
                                                  validNorm);
}

G4double G4Tubs::DistanceToOut(const G4ThreeVector& p) const
{
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  G4double safe = std::min(fDz - std::fabs(p.z()), fRMax - rho);
  if (fRMin > 0) {
    safe = std::min(safe, rho - fRMin);
  }
  safe = std::min(safe, -fPhi.SignedEdgeDistance(p.x(), p.y()));
  return (safe > 0) ? safe : 0.;
}

G4double G4Tubs::GetCubicVolume()
{
  return fPhi.Delta() * fDz * (fRMax * fRMax - fRMin * fRMin);
}

G4GeometryType G4Tubs::GetEntityType() const
{
  return G4String("G4Tubs");
}

G4VSolid* G4Tubs::Clone() const
{
  return new G4Tubs(*this);
}

std::ostream& G4Tubs::StreamInfo(std::ostream& os) const
{
  G4SolidHelpers::StreamHead(os, *this);
  os << "   inner radius : " << fRMin << " mm \n"
     << "   outer radius : " << fRMax << " mm \n"
     << "   half length Z: " << fDz << " mm \n"
     << "   starting phi : " << fPhi.Start() << " rad \n"
     << "   delta phi    : " << fPhi.Delta() << " rad \n";
  G4SolidHelpers::StreamTail(os);
  return os;
}

// This stand-in has no visualisation: there is nothing to describe to.
void G4Tubs::DescribeYourselfTo(G4VGraphicsScene&) const {}
