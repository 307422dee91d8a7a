/*
 * Gives the solids their common dump banner, their warnings and a surface normal chosen among
 * candidates, plus a range-checked double to int conversion. A solid feeds a NormalPicker one
 * signed distance and outward normal per surface, then asks for Result; on equal distances the
 * surface added first wins.
 */
#include "G4SolidHelpers.hh"

#include <climits>
#include <cmath>

namespace G4SolidHelpers
{
G4int TruncateToInt(G4double value)
{
  // Both limits are exact doubles; anything strictly between them truncates
  // into the int range.
  constexpr G4double below = static_cast<G4double>(INT_MIN) - 1.;
  constexpr G4double above = static_cast<G4double>(INT_MAX) + 1.;
  // Written as a negated test so that NaN, which fails both comparisons, also ends here.
  // 2147483647.9 passes and gives 2147483647, while 2147483648. gives INT_MIN.
  if (!(value > below && value < above)) {
    return INT_MIN;
  }
  return static_cast<G4int>(value);
}

void StreamHead(std::ostream& os, const G4VSolid& solid)
{
  os << "-----------------------------------------------------------\n"
     << "    *** Dump for solid - " << solid.GetName() << " ***\n"
     << "    ===================================================\n"
     << "Solid type: " << solid.GetEntityType() << "\n"
     << "Parameters: \n";
}

void StreamTail(std::ostream& os)
{
  os << "-----------------------------------------------------------\n";
}

void WarnNotProvided(const G4VSolid& solid, const char* method)
{
  G4ExceptionDescription message;
  message << method << " is not provided by this Geant4 stand-in for solid: " << solid.GetName()
          << " (" << solid.GetEntityType() << ")";
  G4Exception(method, "GeomSolids1001", JustWarning, message);
}

G4double DistanceToOutNotProvided(const G4VSolid& solid, const char* method, G4bool calcNorm,
                                  G4bool* validNorm)
{
  WarnNotProvided(solid, method);
  if (calcNorm && validNorm != nullptr) {
    *validNorm = false;
  }
  return 0.;
}

void NormalPicker::Add(G4double distance, const G4ThreeVector& normal)
{
  if (std::fabs(distance) <= fHalfTol) {
    fSum += normal;
    ++fOnSurface;
  }
  if (distance > fBestDistance) {
    fBestDistance = distance;
    fBestNormal = normal;
  }
}

void NormalPicker::AddZPlanes(G4double z, G4double dz)
{
  Add(std::fabs(z) - dz, G4ThreeVector(0., 0., std::copysign(1., z)));
}

G4ThreeVector NormalPicker::Result() const
{
  // A single normal is returned as it was added, with no rounding from normalising.
  if (fOnSurface == 1) {
    return fSum;
  }
  // Opposite normals can cancel to a null sum, which has no direction; the best single surface
  // then decides.
  if (fOnSurface > 1 && fSum.mag2() > 0.) {
    return fSum.unit();
  }
  return fBestNormal;
}
}  // namespace G4SolidHelpers
