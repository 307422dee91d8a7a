/*
 * Models a spherical shell that may be cut in phi and theta, and answers where a point lies, which
 * normal applies there and how far the boundary is at least. The radii and theta range are kept
 * here, the phi range in a PhiSection. Inside compares squared radii and angles with tolerances,
 * while SurfaceNormal and the point-only distances work on signed distances, positive outside a
 * surface, from the radii, the phi edges and ThetaSignedDistance. The distances along a direction
 * only warn and return a fixed value.
 */
#include "G4Sphere.hh"

#include <algorithm>
#include <cmath>

#include <CLHEP/Units/PhysicalConstants.h>

#include "G4GeometryTolerance.hh"
#include "G4SolidHelpers.hh"
#include "G4VPVParameterisation.hh"

namespace
{
// The radial tolerance relative to each radius.
const G4double kRelativeTolerance = 2.e-11;
}  // namespace

const G4CSGSolid::PhiSection::BadDeltaReport G4Sphere::kDeltaReport = {
    "G4Sphere::CheckDPhiAngle()", "Negative delta-Phi", ", for solid: "};

G4Sphere::G4Sphere(const G4String& pName, G4double pRmin, G4double pRmax, G4double pSPhi,
                   G4double pDPhi, G4double pSTheta, G4double pDTheta)
    : G4CSGSolid(pName),
      fRmin(pRmin),
      fRmax(pRmax),
      kRadTolerance(G4GeometryTolerance::GetInstance()->GetRadialTolerance()),
      kAngTolerance(G4GeometryTolerance::GetInstance()->GetAngularTolerance()),
      fRminTolerance((pRmin != 0) ? std::max(kRadTolerance, kRelativeTolerance * pRmin) : 0.),
      fRmaxTolerance(std::max(kRadTolerance, kRelativeTolerance * pRmax)),
      halfAngTolerance(0.5 * kAngTolerance)
{
  // Rejects an empty or inverted shell and an outer radius so small that the tolerance would
  // swallow it.
  if ((pRmin >= pRmax) || (pRmax < 1.1 * kRadTolerance) || (pRmin < 0)) {
    G4ExceptionDescription message;
    message << "Invalid radii for Solid: " << GetName() << G4endl << "        pRmin = " << pRmin
            << ", pRmax = " << pRmax;
    G4Exception("G4Sphere::G4Sphere()", "GeomSolids0002", FatalException, message);
  }
  fPhi = PhiSection(pSPhi, pDPhi, kAngTolerance, *this, kDeltaReport, false);
  CheckThetaAngles(pSTheta, pDTheta);
}

// As in Geant4: a bad start is reported and not kept, yet the delta is
// measured from it; a bad delta is reported and the one before kept.
void G4Sphere::CheckThetaAngles(G4double sTheta, G4double dTheta)
{
  using CLHEP::pi;
  if ((sTheta < 0) || (sTheta > pi)) {
    G4ExceptionDescription message;
    message << "sTheta outside 0-PI range." << G4endl
            << "Invalid starting Theta angle for solid: " << GetName();
    G4Exception("G4Sphere::CheckThetaAngles()", "GeomSolids0002", FatalException, message);
  }
  else {
    fSTheta = sTheta;
  }
  // A range running past pi is cut there: a start of 2 and a delta of 2 give a delta of pi - 2,
  // about 1.14. With a start below pi, a delta of 0 is an error like a negative one.
  if (dTheta + sTheta >= pi) {
    fDTheta = pi - sTheta;
  }
  else if (dTheta > 0) {
    fDTheta = dTheta;
  }
  else {
    G4ExceptionDescription message;
    message << "Invalid dTheta." << G4endl << "Negative delta-Theta (" << dTheta
            << "), for solid: " << GetName();
    G4Exception("G4Sphere::CheckThetaAngles()", "GeomSolids0002", FatalException, message);
  }
  // Start 0 with delta pi sets the flag; start 0.5 is cut to a delta of pi - 0.5, so the
  // difference is pi - 1 and the flag stays clear.
  fFullThetaSphere = fDTheta - fSTheta >= pi;
}

void G4Sphere::SetInnerRadius(G4double newRmin)
{
  fRmin = newRmin;
  // Inside reads this tolerance, so it must follow the radius. It is 0 without an inner radius, as
  // there is then no inner surface to blur. A radius of 1000 gives at least 2e-8.
  fRminTolerance = (fRmin != 0) ? std::max(kRadTolerance, kRelativeTolerance * fRmin) : 0.;
}

void G4Sphere::SetOuterRadius(G4double newRmax)
{
  fRmax = newRmax;
  fRmaxTolerance = std::max(kRadTolerance, kRelativeTolerance * fRmax);
}

void G4Sphere::SetStartPhiAngle(G4double newSPhi, G4bool trig)
{
  fPhi.SetStart(newSPhi, trig);
}

void G4Sphere::SetDeltaPhiAngle(G4double newDPhi)
{
  fPhi.SetDelta(newDPhi, *this, kDeltaReport);
}

void G4Sphere::SetStartThetaAngle(G4double newSTheta)
{
  // The delta is checked again against the new start and may shrink for good: from start 0 and
  // delta pi, moving the start to 1 and back to 0 leaves a delta of pi - 1.
  CheckThetaAngles(newSTheta, fDTheta);
}

void G4Sphere::SetDeltaThetaAngle(G4double newDTheta)
{
  CheckThetaAngles(fSTheta, newDTheta);
}

void G4Sphere::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                                 const G4VPhysicalVolume* pRep)
{
  p->ComputeDimensions(*this, n, pRep);
}

void G4Sphere::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const
{
  // The box of the whole outer sphere: it holds the solid whatever the cuts, but is not tight for
  // every section.
  pMin.set(-fRmax, -fRmax, -fRmax);
  pMax.set(fRmax, fRmax, fRmax);
}

G4bool G4Sphere::CalculateExtent(const EAxis, const G4VoxelLimits&, const G4AffineTransform&,
                                 G4double&, G4double&) const
{
  // The extent arguments are left unwritten; the caller must go by the false result.
  G4SolidHelpers::WarnNotProvided(*this, "G4Sphere::CalculateExtent()");
  return false;
}

// The radius (compared squared) against each radius widened or narrowed by
// half its own tolerance, then phi, then theta, each against half the
// angular tolerance. The centre is outside a shell, on the surface of a
// section and inside a full sphere.
EInside G4Sphere::Inside(const G4ThreeVector& p) const
{
  using CLHEP::pi;
  const G4double halfRmaxTolerance = 0.5 * fRmaxTolerance;
  const G4double halfRminTolerance = 0.5 * fRminTolerance;
  const G4double rho2 = p.x() * p.x() + p.y() * p.y();
  const G4double rad2 = rho2 + p.z() * p.z();

  if (rad2 == 0.0) {
    if (fRmin > 0.0) {
      return kOutside;
    }
    return (!fPhi.IsFull() || !fFullThetaSphere) ? kSurface : kInside;
  }

  EInside in = kOutside;
  const G4double rmaxIn = fRmax - halfRmaxTolerance;
  // Without an inner radius the lower bound is 0, which any squared radius meets.
  const G4double rminIn = (fRmin > 0) ? fRmin + halfRminTolerance : 0.;
  if (rad2 <= rmaxIn * rmaxIn && rad2 >= rminIn * rminIn) {
    in = kInside;
  }
  else {
    const G4double rmaxOut = fRmax + halfRmaxTolerance;
    // Clamped at 0, since squaring a negative bound would make it positive and reject points close
    // to the centre.
    const G4double rminOut = std::max(fRmin - halfRminTolerance, 0.);
    if (rad2 > rmaxOut * rmaxOut || rad2 < rminOut * rminOut) {
      return kOutside;
    }
    in = kSurface;
  }

  // Phi: not defined on the z axis.
  if (rho2 != 0) {
    in = fPhi.Restrict(in, std::atan2(p.y(), p.x()), halfAngTolerance);
    if (in == kOutside) {
      return kOutside;
    }
  }

  if (!fFullThetaSphere) {
    const G4double pTheta = std::atan2(std::sqrt(rho2), p.z());
    const G4double eTheta = fSTheta + fDTheta;
    const G4bool hasStart = fSTheta > 0.0;
    const G4bool hasEnd = eTheta < pi;
    const G4bool withinOuter = (!hasStart || pTheta >= fSTheta - halfAngTolerance) &&
                               (!hasEnd || pTheta <= eTheta + halfAngTolerance);
    if (!withinOuter) {
      return kOutside;
    }
    // Between the widened and the narrowed range lies the surface band; a point already on a
    // radial or phi surface stays kSurface even when it is well within theta.
    const G4bool withinInner = (!hasStart || pTheta >= fSTheta + halfAngTolerance) &&
                               (!hasEnd || pTheta <= eTheta - halfAngTolerance);
    if (!withinInner) {
      in = kSurface;
    }
  }
  return in;
}

// Distance to the cone theta = theta0 is r*sin|theta - theta0| (or r, past
// a right angle, to its apex); the signed distance to the theta range is
// the one to its nearer cone, positive when theta is outside the range.
G4double G4Sphere::ThetaSignedDistance(const G4ThreeVector& p, G4ThreeVector* normal) const
{
  using CLHEP::halfpi;
  using CLHEP::pi;
  // Minus infinity never wins a maximum, so an uncut sphere is unaffected; the normal is not
  // written.
  if (fFullThetaSphere) {
    return -kInfinity;
  }
  const G4double r = p.mag();
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  const G4double pTheta = std::atan2(rho, p.z());
  const G4double eTheta = fSTheta + fDTheta;
  const auto coneDistance = [r](G4double dTheta) {
    // With r = 10, being pi/6 off the cone gives 5, while 2 radians off gives 10.
    return (std::fabs(dTheta) < halfpi) ? r * std::sin(std::fabs(dTheta)) : r;
  };
  // On the z axis phi is undefined, so the normal is taken in the x-z plane.
  const G4double cphi = (rho > 0) ? p.x() / rho : 1.;
  const G4double sphi = (rho > 0) ? p.y() / rho : 0.;
  G4double best = kInfinity;
  G4double sign = -1.;
  // Outward normals: towards smaller theta at the start cone, larger at the end.
  if (fSTheta > 0) {
    best = coneDistance(pTheta - fSTheta);
    sign = (pTheta < fSTheta) ? 1. : -1.;
    *normal =
        -G4ThreeVector(std::cos(fSTheta) * cphi, std::cos(fSTheta) * sphi, -std::sin(fSTheta));
  }
  if (eTheta < pi) {
    const G4double d = coneDistance(pTheta - eTheta);
    if (d < best) {
      best = d;
      sign = (pTheta > eTheta) ? 1. : -1.;
      *normal = G4ThreeVector(std::cos(eTheta) * cphi, std::cos(eTheta) * sphi, -std::sin(eTheta));
    }
  }
  // A point outside the range is outside whichever cone is nearer.
  if (pTheta < fSTheta || pTheta > eTheta) {
    sign = 1.;
  }
  return sign * best;
}

G4ThreeVector G4Sphere::SurfaceNormal(const G4ThreeVector& p) const
{
  const G4double r = p.mag();
  // The centre has no radial direction, so +z is used there.
  const G4ThreeVector radial = (r > 0) ? p / r : G4ThreeVector(0., 0., 1.);
  G4SolidHelpers::NormalPicker picker(0.5 * fRmaxTolerance);
  picker.Add(r - fRmax, radial);
  // Outward from the shell means towards the centre at the inner sphere.
  if (fRmin > 0) {
    picker.Add(fRmin - r, -radial);
  }
  fPhi.AddNearerEdge(picker, p.x(), p.y());
  if (!fFullThetaSphere) {
    G4ThreeVector thetaNormal(0., 0., 1.);
    const G4double d = ThetaSignedDistance(p, &thetaNormal);
    picker.Add(d, thetaNormal);
  }
  return picker.Result();
}

G4double G4Sphere::DistanceToIn(const G4ThreeVector&, const G4ThreeVector&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Sphere::DistanceToIn(p,v)");
  return kInfinity;
}

G4double G4Sphere::DistanceToIn(const G4ThreeVector& p) const
{
  const G4double r = p.mag();
  G4ThreeVector unused;
  // The largest signed distance is a lower bound on the way in: r = 12 outside radii 5 and 10
  // gives 2 and -7 from the spheres, hence 2 unless an angular cut is farther.
  G4double safe = std::max({r - fRmax, fRmin - r, fPhi.SignedEdgeDistance(p.x(), p.y())});
  safe = std::max(safe, ThetaSignedDistance(p, &unused));
  return (safe > 0) ? safe : 0.;
}

G4double G4Sphere::DistanceToOut(const G4ThreeVector&, const G4ThreeVector&, const G4bool calcNorm,
                                 G4bool* validNorm, G4ThreeVector*) const
{
  return G4SolidHelpers::DistanceToOutNotProvided(*this, "G4Sphere::DistanceToOut(p,v)", calcNorm,
                                                  validNorm);
}

G4double G4Sphere::DistanceToOut(const G4ThreeVector& p) const
{
  const G4double r = p.mag();
  G4ThreeVector unused;
  G4double safe = fRmax - r;
  // Needed because r - 0 would act as a distance to a surface at the centre: there a full sphere
  // of radius 10 would report 0, not 10.
  if (fRmin > 0) {
    safe = std::min(safe, r - fRmin);
  }
  safe = std::min({safe, -fPhi.SignedEdgeDistance(p.x(), p.y()), -ThetaSignedDistance(p, &unused)});
  return (safe > 0) ? safe : 0.;
}

G4double G4Sphere::GetCubicVolume()
{
  // The integral of r*r*sin(theta) over the three ranges; a full sphere of radius 1 gives 2*pi * 2
  // * 1/3, or 4*pi/3. It is worked out on every call, so the setters have no stored volume to
  // reset here.
  return fPhi.Delta() * (std::cos(fSTheta) - std::cos(fSTheta + fDTheta)) *
         (fRmax * fRmax * fRmax - fRmin * fRmin * fRmin) / 3.;
}

G4GeometryType G4Sphere::GetEntityType() const
{
  return G4String("G4Sphere");
}

G4VSolid* G4Sphere::Clone() const
{
  return new G4Sphere(*this);
}

std::ostream& G4Sphere::StreamInfo(std::ostream& os) const
{
  G4SolidHelpers::StreamHead(os, *this);
  os << "   inner radius: " << fRmin << " mm \n"
     << "   outer radius: " << fRmax << " mm \n"
     << "   starting phi of segment  : " << fPhi.Start() << " rad \n"
     << "   delta phi of segment     : " << fPhi.Delta() << " rad \n"
     << "   starting theta of segment: " << fSTheta << " rad \n"
     << "   delta theta of segment   : " << fDTheta << " rad \n";
  G4SolidHelpers::StreamTail(os);
  return os;
}

// This stand-in has no visualisation: there is nothing to describe to.
void G4Sphere::DescribeYourselfTo(G4VGraphicsScene&) const {}
