#include "G4Orb.hh"

#include <algorithm>
#include <cmath>

#include <CLHEP/Units/PhysicalConstants.h>

#include "G4SolidHelpers.hh"
#include "G4VPVParameterisation.hh"

namespace
{
// The orb's tolerance relative to its radius.
const G4double kRelativeTolerance = 2.e-11;
}  // namespace

G4Orb::G4Orb(const G4String& pName, G4double pRmax) : G4CSGSolid(pName), fRmax(pRmax)
{
  Initialize();
}

void G4Orb::Initialize()
{
  if (fRmax < 10 * kCarTolerance) {
    G4Exception("G4Orb::Initialize()", "GeomSolids0002", FatalException,
                "Invalid radius < 10*kCarTolerance.");
  }
  halfRmaxTol = 0.5 * std::max(kCarTolerance, kRelativeTolerance * fRmax);
  const G4double rmaxPlusTol = fRmax + halfRmaxTol;
  const G4double rmaxMinusTol = fRmax - halfRmaxTol;
  sqrRmaxPlusTol = rmaxPlusTol * rmaxPlusTol;
  sqrRmaxMinusTol = rmaxMinusTol * rmaxMinusTol;
}

void G4Orb::SetRadius(G4double newRmax)
{
  fRmax = newRmax;
  Initialize();
}

void G4Orb::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                              const G4VPhysicalVolume* pRep)
{
  p->ComputeDimensions(*this, n, pRep);
}

void G4Orb::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const
{
  pMin.set(-fRmax, -fRmax, -fRmax);
  pMax.set(fRmax, fRmax, fRmax);
}

G4bool G4Orb::CalculateExtent(const EAxis, const G4VoxelLimits&, const G4AffineTransform&,
                              G4double&, G4double&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Orb::CalculateExtent()");
  return false;
}

EInside G4Orb::Inside(const G4ThreeVector& p) const
{
  const G4double rr = p.mag2();
  if (rr > sqrRmaxPlusTol) {
    return kOutside;
  }
  return (rr > sqrRmaxMinusTol) ? kSurface : kInside;
}

G4ThreeVector G4Orb::SurfaceNormal(const G4ThreeVector& p) const
{
  const G4double r = p.mag();
  return (r > 0.) ? p / r : G4ThreeVector(0., 0., 1.);
}

// Solves |p + t*v|^2 = R^2 for its smaller root.
G4double G4Orb::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const
{
  const G4double rr = p.mag2();
  const G4double pv = p.dot(v);
  if (rr >= sqrRmaxMinusTol && pv >= 0) {
    return kInfinity;  // on or outside the surface and moving away
  }
  const G4double D = pv * pv - rr + fRmax * fRmax;
  if (D < 0) {
    return kInfinity;
  }
  const G4double sqrtD = std::sqrt(D);
  G4double dist = -pv - sqrtD;
  // Far away, the root loses precision: step to near the orb and solve again.
  const G4double Dmax = 32 * fRmax;
  if (dist > Dmax) {
    dist = dist - 1.e-8 * dist - fRmax;
    dist += DistanceToIn(p + dist * v, v);
    return (dist >= kInfinity) ? kInfinity : dist;
  }
  if (sqrtD * 2 <= halfRmaxTol) {
    return kInfinity;  // only touches
  }
  return (dist < halfRmaxTol) ? 0. : dist;
}

G4double G4Orb::DistanceToIn(const G4ThreeVector& p) const
{
  const G4double dist = p.mag() - fRmax;
  return (dist > 0) ? dist : 0.;
}

G4double G4Orb::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm,
                              G4bool* validNorm, G4ThreeVector* n) const
{
  const G4double rr = p.mag2();
  const G4double pv = p.dot(v);
  if (rr >= sqrRmaxMinusTol && pv > 0) {
    if (calcNorm) {
      *validNorm = true;
      *n = p * (1. / std::sqrt(rr));
    }
    return 0.;
  }
  const G4double D = pv * pv - rr + fRmax * fRmax;
  G4double tmax = (D <= 0) ? 0. : std::sqrt(D) - pv;
  if (tmax < halfRmaxTol) {
    tmax = 0.;
  }
  if (calcNorm) {
    *validNorm = true;
    const G4ThreeVector pmax = p + tmax * v;
    *n = pmax * (1. / pmax.mag());
  }
  return tmax;
}

G4double G4Orb::DistanceToOut(const G4ThreeVector& p) const
{
  const G4double dist = fRmax - p.mag();
  return (dist > 0) ? dist : 0.;
}

G4double G4Orb::GetCubicVolume()
{
  return 4. / 3. * CLHEP::pi * fRmax * fRmax * fRmax;
}

G4double G4Orb::GetSurfaceArea()
{
  return 4. * CLHEP::pi * fRmax * fRmax;
}

G4GeometryType G4Orb::GetEntityType() const
{
  return G4String("G4Orb");
}

G4VSolid* G4Orb::Clone() const
{
  return new G4Orb(*this);
}

std::ostream& G4Orb::StreamInfo(std::ostream& os) const
{
  G4SolidHelpers::StreamHead(os, *this);
  os << "   outer radius: " << fRmax << " mm \n";
  G4SolidHelpers::StreamTail(os);
  return os;
}

// This stand-in has no visualisation: there is nothing to describe to.
void G4Orb::DescribeYourselfTo(G4VGraphicsScene&) const {}
