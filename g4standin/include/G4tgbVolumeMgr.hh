// The registry of the Geant4 solids built from the text geometry, by name,
// so that a solid described twice is built once. This stand-in keeps only
// the solids; it does not own them (the solid store does).
#ifndef G4TGBVOLUMEMGR_HH
#define G4TGBVOLUMEMGR_HH

#include <map>

#include "globals.hh"

class G4VSolid;

using G4mmssol = std::multimap<G4String, G4VSolid*>;

class G4tgbVolumeMgr
{
 public:
  static G4tgbVolumeMgr* GetInstance();

  void RegisterMe(const G4VSolid* solid);
  // The first registered solid of that name, or null.
  G4VSolid* FindG4Solid(const G4String& name);

  G4tgbVolumeMgr(const G4tgbVolumeMgr&) = delete;
  G4tgbVolumeMgr& operator=(const G4tgbVolumeMgr&) = delete;

 private:
  G4tgbVolumeMgr() = default;

  G4mmssol theSolids;
};

#endif
