#include "G4EllipticalTube.hh"

#include <algorithm>
#include <cmath>

#include <CLHEP/Units/PhysicalConstants.h>

#include "G4SolidHelpers.hh"

G4EllipticalTube::G4EllipticalTube(const G4String& name, G4double Dx, G4double Dy, G4double Dz)
    : G4VSolid(name), fDx(Dx), fDy(Dy), fDz(Dz), halfTolerance(0.5 * kCarTolerance)
{
  CheckParameters();
}

void G4EllipticalTube::SetDx(G4double Dx)
{
  fDx = Dx;
  CheckParameters();
}

void G4EllipticalTube::SetDy(G4double Dy)
{
  fDy = Dy;
  CheckParameters();
}

void G4EllipticalTube::SetDz(G4double Dz)
{
  fDz = Dz;
  CheckParameters();
}

void G4EllipticalTube::CheckParameters()
{
  const G4double dmin = 2 * kCarTolerance;
  if (fDx < dmin || fDy < dmin || fDz < dmin) {
    G4ExceptionDescription message;
    message << "Invalid (too small or negative) dimensions for Solid: " << GetName() << "\n"
            << "  Dx = " << fDx << "\n"
            << "  Dy = " << fDy << "\n"
            << "  Dz = " << fDz;
    G4Exception("G4EllipticalTube::CheckParameters()", "GeomSolids0002", FatalException, message);
  }
  fR = std::min(fDx, fDy);
  if (fR > 0) {
    fSx = fR / fDx;
    fSy = fR / fDy;
    fQ1 = 0.5 / fR;
    fQ2 = 0.5 * (fR + halfTolerance * halfTolerance / fR);
  }
  else {
    // Degenerate (already reported): nothing is inside.
    fQ1 = 0.;
    fQ2 = -kInfinity;
  }
}

void G4EllipticalTube::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const
{
  pMin.set(-fDx, -fDy, -fDz);
  pMax.set(fDx, fDy, fDz);
}

G4bool G4EllipticalTube::CalculateExtent(const EAxis, const G4VoxelLimits&,
                                         const G4AffineTransform&, G4double&, G4double&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4EllipticalTube::CalculateExtent()");
  return false;
}

// With x' = x*R/Dx, y' = y*R/Dy, (x'^2 + y'^2)/(2R) - (R/2 + h^2/(2R)) is
// exactly +h at x'^2 + y'^2 = (R + h)^2 and -h at (R - h)^2.
EInside G4EllipticalTube::Inside(const G4ThreeVector& p) const
{
  const G4double x = p.x() * fSx;
  const G4double y = p.y() * fSy;
  const G4double distR = fQ1 * (x * x + y * y) - fQ2;
  const G4double distZ = std::fabs(p.z()) - fDz;
  const G4double dist = std::max(distR, distZ);
  if (dist > halfTolerance) {
    return kOutside;
  }
  return (dist > -halfTolerance) ? kSurface : kInside;
}

G4double G4EllipticalTube::ScaledRadialDistance(const G4ThreeVector& p) const
{
  const G4double x = p.x() * fSx;
  const G4double y = p.y() * fSy;
  return std::sqrt(x * x + y * y) - fR;
}

G4ThreeVector G4EllipticalTube::SurfaceNormal(const G4ThreeVector& p) const
{
  const G4double x = p.x() * fSx;
  const G4double y = p.y() * fSy;
  G4SolidHelpers::NormalPicker picker(halfTolerance);
  picker.AddZPlanes(p.z(), fDz);
  // The gradient of x^2/Dx^2 + y^2/Dy^2, or +x on the axis.
  const G4ThreeVector gradient(p.x() / (fDx * fDx), p.y() / (fDy * fDy), 0.);
  const G4ThreeVector lateral = (gradient.mag2() > 0) ? gradient.unit() : G4ThreeVector(1., 0., 0.);
  picker.Add(fQ1 * (x * x + y * y) - fQ2, lateral);
  return picker.Result();
}

G4double G4EllipticalTube::DistanceToIn(const G4ThreeVector&, const G4ThreeVector&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4EllipticalTube::DistanceToIn(p,v)");
  return kInfinity;
}

G4double G4EllipticalTube::DistanceToIn(const G4ThreeVector& p) const
{
  const G4double safe = std::max(ScaledRadialDistance(p), std::fabs(p.z()) - fDz);
  return (safe > 0) ? safe : 0.;
}

G4double G4EllipticalTube::DistanceToOut(const G4ThreeVector&, const G4ThreeVector&,
                                         const G4bool calcNorm, G4bool* validNorm,
                                         G4ThreeVector*) const
{
  return G4SolidHelpers::DistanceToOutNotProvided(*this, "G4EllipticalTube::DistanceToOut(p,v)",
                                                  calcNorm, validNorm);
}

G4double G4EllipticalTube::DistanceToOut(const G4ThreeVector& p) const
{
  const G4double safe = std::min(-ScaledRadialDistance(p), fDz - std::fabs(p.z()));
  return (safe > 0) ? safe : 0.;
}

G4double G4EllipticalTube::GetCubicVolume()
{
  return 2 * CLHEP::pi * fDx * fDy * fDz;
}

G4GeometryType G4EllipticalTube::GetEntityType() const
{
  return G4String("G4EllipticalTube");
}

G4VSolid* G4EllipticalTube::Clone() const
{
  return new G4EllipticalTube(*this);
}

std::ostream& G4EllipticalTube::StreamInfo(std::ostream& os) const
{
  G4SolidHelpers::StreamHead(os, *this);
  os << "   length Z: " << fDz << " mm \n"
     << "   lateral surface equation: \n"
     << "   (X / " << fDx << ")^2 + (Y / " << fDy << ")^2 = 1 \n";
  G4SolidHelpers::StreamTail(os);
  return os;
}

// This stand-in has no visualisation: there is nothing to describe to.
void G4EllipticalTube::DescribeYourselfTo(G4VGraphicsScene&) const {}
