#include "G4Ellipsoid.hh"

#include <algorithm>
#include <cmath>

#include "G4SolidHelpers.hh"
#include "G4VPVParameterisation.hh"

G4Ellipsoid::G4Ellipsoid(const G4String& name, G4double xSemiAxis, G4double ySemiAxis,
                         G4double zSemiAxis, G4double zBottomCut, G4double zTopCut)
    : G4VSolid(name),
      fDx(xSemiAxis),
      fDy(ySemiAxis),
      fDz(zSemiAxis),
      fZBottomCut(zBottomCut),
      fZTopCut(zTopCut)
{
  CheckParameters();
}

void G4Ellipsoid::CheckParameters()
{
  halfTolerance = 0.5 * kCarTolerance;
  const G4double dmin = 2 * kCarTolerance;
  if (fDx < dmin || fDy < dmin || fDz < dmin) {
    G4ExceptionDescription message;
    message << "Invalid (too small or negative) dimensions for Solid: " << GetName() << "\n"
            << "  semi-axis x: " << fDx << "\n"
            << "  semi-axis y: " << fDy << "\n"
            << "  semi-axis z: " << fDz;
    G4Exception("G4Ellipsoid::CheckParameters()", "GeomSolids0002", FatalException, message);
  }
  const G4double A = fDx;
  const G4double B = fDy;
  const G4double C = fDz;

  if (fZBottomCut == 0. && fZTopCut == 0.) {
    fZBottomCut = -C;
    fZTopCut = C;
  }
  if (fZBottomCut >= C || fZTopCut <= -C || fZBottomCut >= fZTopCut) {
    G4ExceptionDescription message;
    message << "Invalid Z cuts for Solid: " << GetName() << "\n"
            << "  bottom cut: " << fZBottomCut << "\n"
            << "  top cut: " << fZTopCut;
    G4Exception("G4Ellipsoid::CheckParameters()", "GeomSolids0002", FatalException, message);
  }
  fZBottomCut = std::max(fZBottomCut, -C);
  fZTopCut = std::min(fZTopCut, C);

  // Cuts that both lie on one side of z = 0 shrink the lateral extent.
  fXmax = A;
  fYmax = B;
  if (C > 0 && fZBottomCut > 0.) {
    const G4double ratio = fZBottomCut / C;
    const G4double scale = std::sqrt((1. - ratio) * (1. + ratio));
    fXmax *= scale;
    fYmax *= scale;
  }
  if (C > 0 && fZTopCut < 0.) {
    const G4double ratio = fZTopCut / C;
    const G4double scale = std::sqrt((1. - ratio) * (1. + ratio));
    fXmax *= scale;
    fYmax *= scale;
  }

  fR = std::min({A, B, C});
  if (fR > 0) {
    fSx = fR / A;
    fSy = fR / B;
    fSz = fR / C;
    fQ1 = 0.5 / fR;
    fQ2 = 0.5 * fR + halfTolerance * halfTolerance * fQ1;
  }
  else {
    // Degenerate (already reported): nothing is inside.
    fQ1 = 0.;
    fQ2 = -kInfinity;
  }
  fZMidCut = 0.5 * (fZTopCut + fZBottomCut) * fSz;
  fZDimCut = 0.5 * (fZTopCut - fZBottomCut) * fSz;
}

void G4Ellipsoid::ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                                    const G4VPhysicalVolume* pRep)
{
  p->ComputeDimensions(*this, n, pRep);
}

void G4Ellipsoid::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const
{
  pMin.set(-fXmax, -fYmax, fZBottomCut);
  pMax.set(fXmax, fYmax, fZTopCut);
}

G4bool G4Ellipsoid::CalculateExtent(const EAxis, const G4VoxelLimits&, const G4AffineTransform&,
                                    G4double&, G4double&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Ellipsoid::CalculateExtent()");
  return false;
}

// As for the elliptical tube, in 3D: Q1*r'^2 - Q2 is exactly +h at the
// scaled radius R + h and -h at R - h; the cuts are tested in scaled z.
EInside G4Ellipsoid::Inside(const G4ThreeVector& p) const
{
  const G4double x = p.x() * fSx;
  const G4double y = p.y() * fSy;
  const G4double z = p.z() * fSz;
  const G4double rr = x * x + y * y + z * z;
  const G4double distZ = std::fabs(z - fZMidCut) - fZDimCut;
  const G4double distR = fQ1 * rr - fQ2;
  const G4double dist = std::max(distZ, distR);
  if (dist > halfTolerance) {
    return kOutside;
  }
  return (dist > -halfTolerance) ? kSurface : kInside;
}

G4double G4Ellipsoid::ScaledRadialDistance(const G4ThreeVector& p) const
{
  const G4ThreeVector scaled(p.x() * fSx, p.y() * fSy, p.z() * fSz);
  return scaled.mag() - fR;
}

G4double G4Ellipsoid::CutDistance(G4double z) const
{
  return std::max(fZBottomCut - z, z - fZTopCut);
}

G4ThreeVector G4Ellipsoid::SurfaceNormal(const G4ThreeVector& p) const
{
  G4SolidHelpers::NormalPicker picker(halfTolerance);
  const G4ThreeVector gradient(p.x() / (fDx * fDx), p.y() / (fDy * fDy), p.z() / (fDz * fDz));
  const G4ThreeVector radial = (gradient.mag2() > 0) ? gradient.unit() : G4ThreeVector(0, 0, 1);
  const G4double x = p.x() * fSx;
  const G4double y = p.y() * fSy;
  const G4double z = p.z() * fSz;
  picker.Add(fQ1 * (x * x + y * y + z * z) - fQ2, radial);
  if (fZBottomCut > -fDz) {
    picker.Add(fZBottomCut - p.z(), G4ThreeVector(0., 0., -1.));
  }
  if (fZTopCut < fDz) {
    picker.Add(p.z() - fZTopCut, G4ThreeVector(0., 0., 1.));
  }
  return picker.Result();
}

G4double G4Ellipsoid::DistanceToIn(const G4ThreeVector&, const G4ThreeVector&) const
{
  G4SolidHelpers::WarnNotProvided(*this, "G4Ellipsoid::DistanceToIn(p,v)");
  return kInfinity;
}

G4double G4Ellipsoid::DistanceToIn(const G4ThreeVector& p) const
{
  const G4double safe = std::max(ScaledRadialDistance(p), CutDistance(p.z()));
  return (safe > 0) ? safe : 0.;
}

G4double G4Ellipsoid::DistanceToOut(const G4ThreeVector&, const G4ThreeVector&,
                                    const G4bool calcNorm, G4bool* validNorm, G4ThreeVector*) const
{
  return G4SolidHelpers::DistanceToOutNotProvided(*this, "G4Ellipsoid::DistanceToOut(p,v)",
                                                  calcNorm, validNorm);
}

G4double G4Ellipsoid::DistanceToOut(const G4ThreeVector& p) const
{
  const G4double safe = std::min(-ScaledRadialDistance(p), -CutDistance(p.z()));
  return (safe > 0) ? safe : 0.;
}

G4GeometryType G4Ellipsoid::GetEntityType() const
{
  return G4String("G4Ellipsoid");
}

G4VSolid* G4Ellipsoid::Clone() const
{
  return new G4Ellipsoid(*this);
}

std::ostream& G4Ellipsoid::StreamInfo(std::ostream& os) const
{
  G4SolidHelpers::StreamHead(os, *this);
  os << "   semi-axis x: " << fDx << " mm \n"
     << "   semi-axis y: " << fDy << " mm \n"
     << "   semi-axis z: " << fDz << " mm \n"
     << "   lower cut in z: " << fZBottomCut << " mm \n"
     << "   upper cut in z: " << fZTopCut << " mm \n";
  G4SolidHelpers::StreamTail(os);
  return os;
}

// This stand-in has no visualisation: there is nothing to describe to.
void G4Ellipsoid::DescribeYourselfTo(G4VGraphicsScene&) const {}
