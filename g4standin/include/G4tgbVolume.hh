// Builds Geant4 objects from the text geometry's descriptions; here, the
// solid of a G4tgrSolid. This stand-in builds BOX, TUBE, TUBS, CONE, CONS,
// SPHERE, ORB, TRD, ELLIPTICALTUBE and ELLIPSOID as Geant4 does. The further
// types Geant4 builds (TORUS, TRAP, POLYCONE, ...) are reported (Fatal,
// "NotInStandin") as needing a build against Geant4; any other type, as in
// Geant4, as not implemented.
#ifndef G4TGBVOLUME_HH
#define G4TGBVOLUME_HH

#include "globals.hh"

class G4tgrSolid;
class G4tgrVolume;
class G4VSolid;

class G4tgbVolume
{
 public:
  G4tgbVolume();
  G4tgbVolume(G4tgrVolume* vol);
  ~G4tgbVolume();

  // The solid already registered under sol's name with G4tgbVolumeMgr, or a
  // new one of sol's type from its parameters (not registered). Null for a
  // null sol or a type it does not build (reported). A wrong number of
  // parameters is reported (Fatal, "InvalidSetup"); with too many the first
  // ones are used, with too few the stand-in builds nothing.
  G4VSolid* FindOrConstructG4Solid(const G4tgrSolid* sol);

  // Reports (Fatal, "InvalidSetup") when got differs from expected.
  void CheckNoSolidParams(const G4String& solidType, const unsigned int NoParamExpected,
                          const unsigned int NoParam);

 private:
  // Geant4 keeps the volume a builder was made for; the stand-in builds solids only.
  [[maybe_unused]] G4tgrVolume* theTgrVolume = nullptr;
};

#endif
