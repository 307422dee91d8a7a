#include "G4CSGSolid.hh"

#include <algorithm>
#include <cmath>

#include <CLHEP/Units/PhysicalConstants.h>

#include "G4SolidHelpers.hh"

G4CSGSolid::G4CSGSolid(const G4String& pName) : G4VSolid(pName) {}

G4CSGSolid::G4CSGSolid(__void__& a) : G4VSolid(a) {}

std::ostream& G4CSGSolid::StreamInfo(std::ostream& os) const
{
  G4SolidHelpers::StreamHead(os, *this);
  G4SolidHelpers::StreamTail(os);
  return os;
}

G4CSGSolid::PhiSection::PhiSection(G4double sPhi, G4double dPhi, G4double angTolerance,
                                   const G4VSolid& solid, const BadDeltaReport& report,
                                   G4bool fullStartsAtZero)
    : fAngTolerance(angTolerance), fFullStartsAtZero(fullStartsAtZero)
{
  CheckPhiAngles(sPhi, dPhi, solid, report);
}

void G4CSGSolid::PhiSection::SetStart(G4double sPhi, G4bool computeTrigonometry)
{
  CheckStart(sPhi);
  fFull = false;
  if (computeTrigonometry) {
    ComputeTrigonometry();
  }
}

void G4CSGSolid::PhiSection::SetDelta(G4double dPhi, const G4VSolid& solid,
                                      const BadDeltaReport& report)
{
  CheckPhiAngles(fStart, dPhi, solid, report);
}

// The delta first, then the start for it; a start of 0 is kept as it is.
void G4CSGSolid::PhiSection::CheckPhiAngles(G4double sPhi, G4double dPhi, const G4VSolid& solid,
                                            const BadDeltaReport& report)
{
  CheckDelta(dPhi, solid, report);
  const G4bool open = fFullStartsAtZero ? (fDelta < CLHEP::twopi) : !fFull;
  if (open && sPhi != 0.) {
    CheckStart(sPhi);
  }
  ComputeTrigonometry();
}

// A delta of zero or less is reported and the one before kept.
void G4CSGSolid::PhiSection::CheckDelta(G4double dPhi, const G4VSolid& solid,
                                        const BadDeltaReport& report)
{
  using CLHEP::twopi;
  if (dPhi >= twopi - 0.5 * fAngTolerance) {
    fFull = true;
    fDelta = twopi;
    if (fFullStartsAtZero) {
      fStart = 0.;
    }
    return;
  }
  fFull = false;
  if (dPhi > 0.) {
    fDelta = dPhi;
    return;
  }
  G4ExceptionDescription message;
  message << "Invalid dphi." << G4endl << report.lead << " (" << dPhi << ")" << report.joiner
          << solid.GetName();
  G4Exception(report.origin, "GeomSolids0002", FatalException, message);
}

// The start into [0, 2*pi), or made negative when the range crosses phi = 0.
void G4CSGSolid::PhiSection::CheckStart(G4double sPhi)
{
  using CLHEP::twopi;
  if (sPhi < 0.) {
    fStart = twopi - std::fmod(std::fabs(sPhi), twopi);
  }
  else {
    fStart = std::fmod(sPhi, twopi);
  }
  if (fStart + fDelta > twopi) {
    fStart -= twopi;
  }
}

void G4CSGSolid::PhiSection::ComputeTrigonometry()
{
  fHalfGap = 0.5 * (CLHEP::twopi - fDelta);
  fSinStart = std::sin(fStart);
  fCosStart = std::cos(fStart);
  fSinEnd = std::sin(fStart + fDelta);
  fCosEnd = std::cos(fStart + fDelta);
}

EInside G4CSGSolid::PhiSection::Classify(G4double x, G4double y, G4double halfAngTol) const
{
  using CLHEP::twopi;
  if (fFull) {
    return kInside;
  }
  G4double u = std::atan2(y, x) - fStart;
  while (u < -fHalfGap) {
    u += twopi;
  }
  while (u >= twopi - fHalfGap) {
    u -= twopi;
  }
  if (u >= halfAngTol && u <= fDelta - halfAngTol) {
    return kInside;
  }
  if (u >= -halfAngTol && u <= fDelta + halfAngTol) {
    return kSurface;
  }
  return kOutside;
}

EInside G4CSGSolid::PhiSection::Restrict(EInside in, G4double pPhi, G4double halfAngTol) const
{
  if (fFull) {
    return in;
  }
  const G4double end = fStart + fDelta;
  if (pPhi < fStart - halfAngTol) {
    pPhi += CLHEP::twopi;
  }
  else if (pPhi > end + halfAngTol) {
    pPhi -= CLHEP::twopi;
  }
  if (pPhi < fStart - halfAngTol || pPhi > end + halfAngTol) {
    return kOutside;
  }
  if (in == kInside && (pPhi < fStart + halfAngTol || pPhi > end - halfAngTol)) {
    return kSurface;
  }
  return in;
}

// Distance to the half-plane {t*(cos a, sin a), t >= 0} (extended in z):
// the perpendicular distance in front of the axis, the distance to the
// axis behind it.
namespace
{
G4double HalfPlaneDistance(G4double x, G4double y, G4double sinA, G4double cosA)
{
  if (x * cosA + y * sinA >= 0.) {
    return std::fabs(x * sinA - y * cosA);
  }
  return std::sqrt(x * x + y * y);
}
}  // namespace

G4double G4CSGSolid::PhiSection::StartEdgeDistance(G4double x, G4double y) const
{
  return HalfPlaneDistance(x, y, fSinStart, fCosStart);
}

G4double G4CSGSolid::PhiSection::EndEdgeDistance(G4double x, G4double y) const
{
  return HalfPlaneDistance(x, y, fSinEnd, fCosEnd);
}

G4double G4CSGSolid::PhiSection::EdgeDistance(G4double x, G4double y) const
{
  if (fFull) {
    return kInfinity;
  }
  return std::min(StartEdgeDistance(x, y), EndEdgeDistance(x, y));
}

G4double G4CSGSolid::PhiSection::SignedEdgeDistance(G4double x, G4double y) const
{
  if (fFull) {
    return -kInfinity;
  }
  const G4double d = EdgeDistance(x, y);
  return (Classify(x, y, 0.) == kOutside) ? d : -d;
}

G4ThreeVector G4CSGSolid::PhiSection::NearerEdgeNormal(G4double x, G4double y) const
{
  if (StartEdgeDistance(x, y) <= EndEdgeDistance(x, y)) {
    return G4ThreeVector(fSinStart, -fCosStart, 0.);
  }
  return G4ThreeVector(-fSinEnd, fCosEnd, 0.);
}

void G4CSGSolid::PhiSection::AddNearerEdge(G4SolidHelpers::NormalPicker& picker, G4double x,
                                           G4double y) const
{
  if (!fFull) {
    picker.Add(SignedEdgeDistance(x, y), NearerEdgeNormal(x, y));
  }
}
