// The registry of the text geometry's solids (G4tgrSolid), by name. This
// stand-in keeps only the solids. As in Geant4, a name holds one solid: a
// second solid of that name is refused (FatalException) and the first stays;
// nothing is ever removed (UnRegisterMe reports and keeps the solid, as in
// Geant4), and the manager lives, with the solids it names, until the
// program ends.
#ifndef G4TGRVOLUMEMGR_HH
#define G4TGRVOLUMEMGR_HH

#include <map>

#include "globals.hh"

class G4tgrSolid;

using G4mapssol = std::map<G4String, G4tgrSolid*>;

class G4tgrVolumeMgr
{
 public:
  static G4tgrVolumeMgr* GetInstance();

  void RegisterMe(G4tgrSolid* vol);
  void UnRegisterMe(G4tgrSolid* vol);

  // The solid registered under that name; none, when one must exist, lists
  // the names there are on G4cerr and is reported (Fatal, "InvalidSetup"),
  // and gives null.
  G4tgrSolid* FindSolid(const G4String& name, G4bool exists = false);

  const G4mapssol& GetSolidMap() { return theG4tgrSolidMap; }

  G4tgrVolumeMgr(const G4tgrVolumeMgr&) = delete;
  G4tgrVolumeMgr& operator=(const G4tgrVolumeMgr&) = delete;

 private:
  G4tgrVolumeMgr() = default;
  ~G4tgrVolumeMgr() = default;

  G4mapssol theG4tgrSolidMap;
};

#endif
