/*
 * Models a tube, or a phi section of one, from two radii, a half length in z and a phi range held
 * in fPhi. Inside classifies a point by z, then radius, then phi, and its two phi helpers share
 * FoldedPhi so that they agree near the 0 / 2*pi seam. SurfaceNormal and the point-only distances
 * work instead from signed distances to the surfaces, with fPhi supplying the phi edges. The
 * distances along a direction and CalculateExtent compute nothing and report through
 * G4SolidHelpers.
 */
#include "G4Tubs.hh"

#include <algorithm>
#include <cmath>

#include <CLHEP/Units/PhysicalConstants.h>

#include "G4GeometryTolerance.hh"
#include "G4SolidHelpers.hh"
#include "G4VPVParameterisation.hh"

const G4CSGSolid::PhiSection::BadDeltaReport G4Tubs::kDeltaReport = {
    "G4Tubs::CheckDPhiAngle()", "Negative or zero delta-Phi", ", for solid: "};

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
  // pDz is half the length: 5 gives a tube from z = -5 to z = 5.
  if (pDz <= 0) {
    G4ExceptionDescription message;
    message << "Negative Z half-length (" << pDz << ") in solid: " << GetName();
    G4Exception("G4Tubs::G4Tubs()", "GeomSolids0002", FatalException, message);
  }
  // Equal radii are refused because the wall would have no thickness; an inner radius of 0 is
  // allowed and gives a solid cylinder.
  if ((pRMin >= pRMax) || (pRMin < 0)) {
    G4ExceptionDescription message;
    message << "Invalid values for radii in solid: " << GetName() << G4endl
            << "        pRMin = " << pRMin << ", pRMax = " << pRMax;
    G4Exception("G4Tubs::G4Tubs()", "GeomSolids0002", FatalException, message);
  }
  // Set in the body, when kAngTolerance has its value whatever order the class declares its
  // members in.
  fPhi = PhiSection(pSPhi, pDPhi, kAngTolerance, *this, kDeltaReport, true);
}

// The setters check as Geant4's do, and set the value whatever the check
// said.
void G4Tubs::SetInnerRadius(G4double newRMin)
{
  if (newRMin < 0) {
    G4ExceptionDescription message;
    message << "Invalid radii." << G4endl << "Invalid values for radii in solid " << GetName()
            << G4endl << "        newRMin = " << newRMin << ", fRMax = " << fRMax << G4endl
            << "        Negative inner radius!";
    G4Exception("G4Tubs::SetInnerRadius()", "GeomSolids0002", FatalException, message);
  }
  fRMin = newRMin;
}

void G4Tubs::SetOuterRadius(G4double newRMax)
{
  if (newRMax <= 0) {
    G4ExceptionDescription message;
    message << "Invalid radii." << G4endl << "Invalid values for radii in solid " << GetName()
            << G4endl << "        fRMin = " << fRMin << ", newRMax = " << newRMax << G4endl
            << "        Invalid outer radius!";
    G4Exception("G4Tubs::SetOuterRadius()", "GeomSolids0002", FatalException, message);
  }
  fRMax = newRMax;
}

void G4Tubs::SetZHalfLength(G4double newDz)
{
  if (newDz <= 0) {
    G4ExceptionDescription message;
    message << "Invalid Z half-length." << G4endl << "Negative Z half-length (" << newDz
            << "), for solid: " << GetName();
    G4Exception("G4Tubs::SetZHalfLength()", "GeomSolids0002", FatalException, message);
  }
  fDz = newDz;
}

void G4Tubs::SetStartPhiAngle(G4double newSPhi, G4bool trig)
{
  fPhi.SetStart(newSPhi, trig);
}

void G4Tubs::SetDeltaPhiAngle(G4double newDPhi)
{
  fPhi.SetDelta(newDPhi, *this, kDeltaReport);
}

void G4Tubs::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                               const G4VPhysicalVolume* pRep)
{
  // Here *this has the static type G4Tubs, so the call selects the parameterisation's overload for
  // tubes.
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
  // The two output arguments keep whatever the caller had in them.
  return false;
}

// Geant4's classification, step by step: z against half the surface
// tolerance, the radius (compared squared) against half the radial
// tolerance, then phi against half the angular tolerance, with its own
// folding of the angle for sections that start before or after phi = 0.
EInside G4Tubs::Inside(const G4ThreeVector& p) const
{
  const G4double absZ = std::fabs(p.z());
  if (absZ > fDz + halfCarTolerance) {
    return kOutside;
  }
  const G4double r2 = p.x() * p.x() + p.y() * p.y();
  // Only this narrowed test can lead to kInside; a point that fails it can end only as kSurface or
  // kOutside below.
  if (absZ <= fDz - halfCarTolerance) {
    // Without an inner wall the bound is exactly 0, so points on the axis pass, and InsidePhi can
    // recognise the case by comparing with 0.
    const G4double tolRMin = (fRMin != 0) ? fRMin + halfRadTolerance : 0.;
    const G4double tolRMax = fRMax - halfRadTolerance;
    if (r2 >= tolRMin * tolRMin && r2 <= tolRMax * tolRMax) {
      return InsidePhi(p, tolRMin);
    }
  }
  // Clamped because the bound is squared: with fRMin = 0 a negative bound would square to a
  // positive one and put points on the axis outside.
  const G4double tolRMin = std::max(fRMin - halfRadTolerance, 0.);
  const G4double tolRMax = fRMax + halfRadTolerance;
  if (r2 < tolRMin * tolRMin || r2 > tolRMax * tolRMax) {
    return kOutside;
  }
  // Continuous in phi, or on the axis.
  if (fPhi.IsFull() || r2 <= halfRadTolerance * halfRadTolerance) {
    return kSurface;
  }
  // The point lies on a z plane or a cylinder within tolerance, so phi only decides whether that
  // part of the surface exists.
  return WithinOuterPhi(std::atan2(p.y(), p.x())) ? kSurface : kOutside;
}

// A point well within z and the radii: inside, unless the phi edges say
// otherwise (on the axis of an open tube they meet: the surface).
EInside G4Tubs::InsidePhi(const G4ThreeVector& p, G4double tolRMin) const
{
  if (fPhi.IsFull()) {
    return kInside;
  }
  if (tolRMin == 0 && std::fabs(p.x()) <= halfCarTolerance &&
      std::fabs(p.y()) <= halfCarTolerance) {
    return kSurface;
  }
  G4double pPhi = FoldedPhi(std::atan2(p.y(), p.x()));
  const G4double sPhi = fPhi.Start();
  const G4double dPhi = fPhi.Delta();
  // A section starting at or after 0 is compared directly: narrowed by half the tolerance at both
  // ends for kInside, then widened by as much for kSurface.
  if (sPhi >= 0) {
    if (pPhi >= sPhi + halfAngTolerance && pPhi <= sPhi + dPhi - halfAngTolerance) {
      return kInside;
    }
    return (pPhi >= sPhi - halfAngTolerance && pPhi <= sPhi + dPhi + halfAngTolerance) ? kSurface
                                                                                       : kOutside;
  }
  // With a negative start the section wraps past 0, so the gap it leaves is tested instead. For
  // sPhi = -pi/2 and dPhi = pi the gap runs from pi/2 to 3*pi/2: a point at pi is outside, while
  // one at -pi/4 folds to 7*pi/4, beyond the gap, and is inside.
  if (pPhi <= sPhi + CLHEP::twopi - halfAngTolerance && pPhi >= sPhi + dPhi + halfAngTolerance) {
    return kOutside;
  }
  // The same gap, now widened. Its middle has already returned, so only the bands around the two
  // edges match.
  if (pPhi <= sPhi + CLHEP::twopi + halfAngTolerance && pPhi >= sPhi + dPhi - halfAngTolerance) {
    return kSurface;
  }
  return kInside;
}

// The angle in [0, 2*pi) (from just below 0), and taken as 2*pi for a
// section that ends at 2*pi.
G4double G4Tubs::FoldedPhi(G4double pPhi) const
{
  // Angles a hair below 0 stay negative so that they still count as close to a section starting at
  // 0. Folded to almost 2*pi, they would miss the start edge of a quarter tube.
  if (pPhi < -halfAngTolerance) {
    pPhi += CLHEP::twopi;
  }
  const G4double sPhi = fPhi.Start();
  // For a section from pi to 2*pi, a point at phi = 0 lies on the end edge, but 0 would compare as
  // below the start; moved to 2*pi it matches.
  if (sPhi >= 0 && std::fabs(pPhi) < halfAngTolerance &&
      std::fabs(sPhi + fPhi.Delta() - CLHEP::twopi) < halfAngTolerance) {
    pPhi += CLHEP::twopi;
  }
  return pPhi;
}

// Within the phi range widened by half the angular tolerance.
G4bool G4Tubs::WithinOuterPhi(G4double phi) const
{
  const G4double pPhi = FoldedPhi(phi);
  const G4double sPhi = fPhi.Start();
  const G4double dPhi = fPhi.Delta();
  if (sPhi >= 0) {
    return pPhi >= sPhi - halfAngTolerance && pPhi <= sPhi + dPhi + halfAngTolerance;
  }
  // The gap test of InsidePhi, negated: whatever is not clearly in the gap counts as within.
  return !(pPhi <= sPhi + CLHEP::twopi - halfAngTolerance &&
           pPhi >= sPhi + dPhi + halfAngTolerance);
}

G4ThreeVector G4Tubs::SurfaceNormal(const G4ThreeVector& p) const
{
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  // On the axis the radial direction is undefined; the x axis stands in and avoids a division by
  // zero.
  const G4ThreeVector radial =
      (rho > 0) ? G4ThreeVector(p.x() / rho, p.y() / rho, 0.) : G4ThreeVector(1., 0., 0.);
  G4SolidHelpers::NormalPicker picker(std::max(halfCarTolerance, halfRadTolerance));
  picker.AddZPlanes(p.z(), fDz);
  picker.Add(rho - fRMax, radial);
  // The solid lies outside the inner wall, so both the distance and the normal change sign. With
  // fRMin = 0 there is no such surface to offer.
  if (fRMin > 0) {
    picker.Add(fRMin - rho, -radial);
  }
  fPhi.AddNearerEdge(picker, p.x(), p.y());
  return picker.Result();
}

G4double G4Tubs::DistanceToIn(const G4ThreeVector&, const G4ThreeVector&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Tubs::DistanceToIn(p,v)");
  // Geant4's value for a ray that does not hit the solid, returned here for every ray.
  return kInfinity;
}

// The largest of the distances to the z planes, the two cylinders and the
// phi edges: each is at most the distance to the solid.
G4double G4Tubs::DistanceToIn(const G4ThreeVector& p) const
{
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  // Each term is positive on the outer side of its surface. With fRMin = 10, fRMax = 20 and fDz =
  // 30, the point (25, 0, 34) gives 4, 5 and -15, so 5 before phi is considered; the true distance
  // to the full tube is about 6.4.
  G4double safe = std::max({std::fabs(p.z()) - fDz, rho - fRMax, fRMin - rho});
  safe = std::max(safe, fPhi.SignedEdgeDistance(p.x(), p.y()));
  // A negative maximum means the point is inside every surface; the distance is then 0.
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
  // For a solid cylinder rho - fRMin would be the distance to the axis, which is no surface, and
  // would force the result to 0 there.
  if (fRMin > 0) {
    safe = std::min(safe, rho - fRMin);
  }
  // The edge distance is positive outside the section, as DistanceToIn uses it, so it is negated
  // here.
  safe = std::min(safe, -fPhi.SignedEdgeDistance(p.x(), p.y()));
  return (safe > 0) ? safe : 0.;
}

G4double G4Tubs::GetCubicVolume()
{
  // The ring sector's area is delta/2 * (fRMax^2 - fRMin^2) and the length 2 * fDz, so the factors
  // of 2 cancel. Radii 1 and 2 with fDz = 3 and a full turn give 18*pi.
  return fPhi.Delta() * fDz * (fRMax * fRMax - fRMin * fRMin);
}

G4GeometryType G4Tubs::GetEntityType() const
{
  return G4String("G4Tubs");
}

G4VSolid* G4Tubs::Clone() const
{
  // The copy is a new heap object, separate from this one.
  return new G4Tubs(*this);
}

std::ostream& G4Tubs::StreamInfo(std::ostream& os) const
{
  G4SolidHelpers::StreamHead(os, *this);
  // Printed without dividing by a unit, since mm and rad are both 1 in CLHEP's system of units.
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
