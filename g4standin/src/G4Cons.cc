#include "G4Cons.hh"

#include <algorithm>
#include <cmath>

#include <CLHEP/Units/PhysicalConstants.h>

#include "G4GeometryTolerance.hh"
#include "G4SolidHelpers.hh"
#include "G4VPVParameterisation.hh"

const G4CSGSolid::PhiSection::BadDeltaReport G4Cons::kDeltaReport = {
    "G4Cons::CheckDPhiAngle()", "Negative or zero delta-Phi", " in solid: "};

G4Cons::G4Cons(const G4String& pName, G4double pRmin1, G4double pRmax1, G4double pRmin2,
               G4double pRmax2, G4double pDz, G4double pSPhi, G4double pDPhi)
    : G4CSGSolid(pName),
      fRmin1(pRmin1),
      fRmax1(pRmax1),
      fRmin2(pRmin2),
      fRmax2(pRmax2),
      fDz(pDz),
      kRadTolerance(G4GeometryTolerance::GetInstance()->GetRadialTolerance()),
      kAngTolerance(G4GeometryTolerance::GetInstance()->GetAngularTolerance()),
      halfCarTolerance(0.5 * kCarTolerance),
      halfRadTolerance(0.5 * kRadTolerance),
      halfAngTolerance(0.5 * kAngTolerance)
{
  if (pDz < 0) {
    G4ExceptionDescription message;
    message << "Invalid Z half-length for Solid: " << GetName() << G4endl << "        hZ = " << pDz;
    G4Exception("G4Cons::G4Cons()", "GeomSolids0002", FatalException, message);
  }
  // Geant4's own test: it only fires when pRmin2 is negative.
  if (((pRmin1 >= pRmax1) || (pRmin2 >= pRmax2) || (pRmin1 < 0)) && (pRmin2 < 0)) {
    G4ExceptionDescription message;
    message << "Invalid values of radii for Solid: " << GetName() << G4endl
            << "        pRmin1 = " << pRmin1 << ", pRmin2 = " << pRmin2 << ", pRmax1 = " << pRmax1
            << ", pRmax2 = " << pRmax2;
    G4Exception("G4Cons::G4Cons()", "GeomSolids0002", FatalException, message);
  }
  if ((pRmin1 == 0.0) && (pRmin2 > 0.0)) {
    fRmin1 = 1e3 * kRadTolerance;
  }
  if ((pRmin2 == 0.0) && (pRmin1 > 0.0)) {
    fRmin2 = 1e3 * kRadTolerance;
  }
  UpdateSlopes();
  fPhi = PhiSection(pSPhi, pDPhi, kAngTolerance, *this, kDeltaReport, true);
}

void G4Cons::UpdateSlopes()
{
  fRminMid = 0.5 * (fRmin1 + fRmin2);
  fRmaxMid = 0.5 * (fRmax1 + fRmax2);
  // A cone of zero length is a disc: its radii are taken at mid-height.
  fRminSlope = (fDz > 0) ? 0.5 * (fRmin2 - fRmin1) / fDz : 0.;
  fRmaxSlope = (fDz > 0) ? 0.5 * (fRmax2 - fRmax1) / fDz : 0.;
}

void G4Cons::SetInnerRadiusMinusZ(G4double Rmin1)
{
  fRmin1 = Rmin1;
  UpdateSlopes();
}

void G4Cons::SetOuterRadiusMinusZ(G4double Rmax1)
{
  fRmax1 = Rmax1;
  UpdateSlopes();
}

void G4Cons::SetInnerRadiusPlusZ(G4double Rmin2)
{
  fRmin2 = Rmin2;
  UpdateSlopes();
}

void G4Cons::SetOuterRadiusPlusZ(G4double Rmax2)
{
  fRmax2 = Rmax2;
  UpdateSlopes();
}

void G4Cons::SetZHalfLength(G4double newDz)
{
  fDz = newDz;
  UpdateSlopes();
}

void G4Cons::SetStartPhiAngle(G4double newSPhi, G4bool trig)
{
  fPhi.SetStart(newSPhi, trig);
}

void G4Cons::SetDeltaPhiAngle(G4double newDPhi)
{
  fPhi.SetDelta(newDPhi, *this, kDeltaReport);
}

void G4Cons::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                               const G4VPhysicalVolume* pRep)
{
  p->ComputeDimensions(*this, n, pRep);
}

void G4Cons::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const
{
  const G4double rmax = std::max(fRmax1, fRmax2);
  pMin.set(-rmax, -rmax, -fDz);
  pMax.set(rmax, rmax, fDz);
}

G4bool G4Cons::CalculateExtent(const EAxis, const G4VoxelLimits&, const G4AffineTransform&,
                               G4double&, G4double&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Cons::CalculateExtent()");
  return false;
}

// z against the surface tolerance; the radius against the inner and outer
// radius at that height, each widened or narrowed by half the radial
// tolerance (a radial, not a perpendicular, distance); phi against the
// angular tolerance. A point on the axis of an open cone is on its surface.
EInside G4Cons::Inside(const G4ThreeVector& p) const
{
  const G4double absZ = std::fabs(p.z());
  if (absZ > fDz + halfCarTolerance) {
    return kOutside;
  }
  EInside in = (absZ >= fDz - halfCarTolerance) ? kSurface : kInside;

  // The radii at that height, interpolated as Geant4 does (not from the
  // slope), so that the comparisons round alike.
  const G4double r2 = p.x() * p.x() + p.y() * p.y();
  const G4double rl = 0.5 * (fRmin2 * (p.z() + fDz) + fRmin1 * (fDz - p.z())) / fDz;
  const G4double rh = 0.5 * (fRmax2 * (p.z() + fDz) + fRmax1 * (fDz - p.z())) / fDz;
  const G4double outerMin = std::max(rl - halfRadTolerance, 0.);
  const G4double outerMax = rh + halfRadTolerance;
  if (r2 < outerMin * outerMin || r2 > outerMax * outerMax) {
    return kOutside;
  }
  if (in == kInside) {
    const G4double innerMin = (rl != 0) ? rl + halfRadTolerance : 0.;
    const G4double innerMax = rh - halfRadTolerance;
    if (r2 < innerMin * innerMin || r2 >= innerMax * innerMax) {
      in = kSurface;
    }
  }
  if (fPhi.IsFull()) {
    return in;
  }
  if (p.x() == 0 && p.y() == 0) {
    return kSurface;
  }
  return fPhi.Restrict(in, std::atan2(p.y(), p.x()), halfAngTolerance);
}

G4double G4Cons::OuterConeDistance(G4double rho, G4double z) const
{
  return (rho - OuterRadiusAt(z)) / std::sqrt(1. + fRmaxSlope * fRmaxSlope);
}

G4double G4Cons::InnerConeDistance(G4double rho, G4double z) const
{
  return (InnerRadiusAt(z) - rho) / std::sqrt(1. + fRminSlope * fRminSlope);
}

G4ThreeVector G4Cons::SurfaceNormal(const G4ThreeVector& p) const
{
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  const G4double cx = (rho > 0) ? p.x() / rho : 1.;
  const G4double cy = (rho > 0) ? p.y() / rho : 0.;
  G4SolidHelpers::NormalPicker picker(std::max(halfCarTolerance, halfRadTolerance));
  picker.AddZPlanes(p.z(), fDz);
  picker.Add(OuterConeDistance(rho, p.z()), G4ThreeVector(cx, cy, -fRmaxSlope).unit());
  if (fRmin1 > 0 || fRmin2 > 0) {
    picker.Add(InnerConeDistance(rho, p.z()), G4ThreeVector(-cx, -cy, fRminSlope).unit());
  }
  fPhi.AddNearerEdge(picker, p.x(), p.y());
  return picker.Result();
}

G4double G4Cons::DistanceToIn(const G4ThreeVector&, const G4ThreeVector&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Cons::DistanceToIn(p,v)");
  return kInfinity;
}

// Each term is the distance to the half-space beyond one surface, so the
// largest is at most the distance to the solid.
G4double G4Cons::DistanceToIn(const G4ThreeVector& p) const
{
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  G4double safe = std::max(std::fabs(p.z()) - fDz, OuterConeDistance(rho, p.z()));
  if (fRmin1 > 0 || fRmin2 > 0) {
    safe = std::max(safe, InnerConeDistance(rho, p.z()));
  }
  safe = std::max(safe, fPhi.SignedEdgeDistance(p.x(), p.y()));
  return (safe > 0) ? safe : 0.;
}

G4double G4Cons::DistanceToOut(const G4ThreeVector&, const G4ThreeVector&, const G4bool calcNorm,
                               G4bool* validNorm, G4ThreeVector*) const
{
  return G4SolidHelpers::DistanceToOutNotProvided(*this, "G4Cons::DistanceToOut(p,v)", calcNorm,
                                                  validNorm);
}

G4double G4Cons::DistanceToOut(const G4ThreeVector& p) const
{
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  G4double safe = std::min(fDz - std::fabs(p.z()), -OuterConeDistance(rho, p.z()));
  if (fRmin1 > 0 || fRmin2 > 0) {
    safe = std::min(safe, -InnerConeDistance(rho, p.z()));
  }
  safe = std::min(safe, -fPhi.SignedEdgeDistance(p.x(), p.y()));
  return (safe > 0) ? safe : 0.;
}

G4double G4Cons::GetCubicVolume()
{
  // Frustum volumes (h/3)(R1^2 + R1*R2 + R2^2) per radius, scaled by dphi/(2*pi).
  const auto frustum = [this](G4double r1, G4double r2) {
    return 2 * fDz * (r1 * r1 + r1 * r2 + r2 * r2) / 3.;
  };
  return 0.5 * fPhi.Delta() * (frustum(fRmax1, fRmax2) - frustum(fRmin1, fRmin2));
}

G4GeometryType G4Cons::GetEntityType() const
{
  return G4String("G4Cons");
}

G4VSolid* G4Cons::Clone() const
{
  return new G4Cons(*this);
}

std::ostream& G4Cons::StreamInfo(std::ostream& os) const
{
  G4SolidHelpers::StreamHead(os, *this);
  os << "   inside  -fDz radius: " << fRmin1 << " mm \n"
     << "   outside -fDz radius: " << fRmax1 << " mm \n"
     << "   inside  +fDz radius: " << fRmin2 << " mm \n"
     << "   outside +fDz radius: " << fRmax2 << " mm \n"
     << "   half length in Z   : " << fDz << " mm \n"
     << "   starting angle of segment: " << fPhi.Start() << " rad \n"
     << "   delta angle of segment   : " << fPhi.Delta() << " rad \n";
  G4SolidHelpers::StreamTail(os);
  return os;
}

// This stand-in has no visualisation: there is nothing to describe to.
void G4Cons::DescribeYourselfTo(G4VGraphicsScene&) const {}
