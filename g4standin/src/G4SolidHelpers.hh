// Pieces shared by the solids of this stand-in: the dump banner, the warning
// for what the stand-in does not compute, the choice of a surface normal
// among candidate surfaces; and the conversion of a double to an int that
// Geant4's geometry and text-geometry code rely on.
#ifndef G4SOLIDHELPERS_HH
#define G4SOLIDHELPERS_HH

#include <ostream>

#include "G4ThreeVector.hh"
#include "G4VSolid.hh"
#include "geomdefs.hh"

namespace G4SolidHelpers
{
// What G4int(value) gives on x86-64, where Geant4 is used: the value
// truncated towards zero, and INT_MIN for one beyond the int range (or NaN),
// which plain C++ leaves undefined.
G4int TruncateToInt(G4double value);

// The "*** Dump for solid ***" lines before and after a solid's parameters.
void StreamHead(std::ostream& os, const G4VSolid& solid);
void StreamTail(std::ostream& os);

// A JustWarning that this stand-in does not compute `method` for the solid.
void WarnNotProvided(const G4VSolid& solid, const char* method);

// DistanceToOut(p,v) of the solids that don't compute it: the warning, no
// valid normal, and a distance of 0.
G4double DistanceToOutNotProvided(const G4VSolid& solid, const char* method, G4bool calcNorm,
                                  G4bool* validNorm);

// Collects (signed distance, outward normal) pairs of the surfaces of a solid
// near a point. The result is the normalised sum of the normals of every
// surface within halfTol (so edges and corners get the mean direction), or,
// when the point is on none, the normal of the surface with the largest
// signed distance.
class NormalPicker
{
 public:
  explicit NormalPicker(G4double halfTol) : fHalfTol(halfTol) {}
  void Add(G4double distance, const G4ThreeVector& normal);
  // The nearer of the planes z = -dz and z = +dz.
  void AddZPlanes(G4double z, G4double dz);
  G4ThreeVector Result() const;

 private:
  G4double fHalfTol;
  G4ThreeVector fSum{0., 0., 0.};
  G4int fOnSurface = 0;
  G4double fBestDistance = -kInfinity;
  G4ThreeVector fBestNormal{0., 0., 1.};
};
}  // namespace G4SolidHelpers

#endif
