#include "G4tgrVolumeMgr.hh"

#include "G4tgrSolid.hh"

G4tgrVolumeMgr* G4tgrVolumeMgr::GetInstance()
{
  // Never destroyed, as in Geant4: the solids it names stay reachable.
  static G4tgrVolumeMgr* const theInstance = new G4tgrVolumeMgr();
  return theInstance;
}

void G4tgrVolumeMgr::RegisterMe(G4tgrSolid* sol)
{
  if (theG4tgrSolidMap.count(sol->GetName()) != 0) {
    G4Exception("G4tgrVolumeMgr::RegisterMe()", "InvalidSetup", FatalException,
                ("Cannot be two solids with the same name... " + sol->GetName()).c_str());
    return;
  }
  theG4tgrSolidMap[sol->GetName()] = sol;
}

// Geant4 reports a solid whose name is registered, and erases nothing; for
// one whose name is not, it would erase past the end of its map. The stand-in
// reports the first and ignores the second.
void G4tgrVolumeMgr::UnRegisterMe(G4tgrSolid* sol)
{
  if (theG4tgrSolidMap.count(sol->GetName()) != 0) {
    G4Exception("G4tgrSolidMgr::unRegisterMe()", "InvalidSetup", FatalException,
                ("Cannot unregister a solid that is not registered... " + sol->GetName()).c_str());
  }
}

G4tgrSolid* G4tgrVolumeMgr::FindSolid(const G4String& name, G4bool exists)
{
  const auto found = theG4tgrSolidMap.find(name);
  if (found != theG4tgrSolidMap.end()) {
    return found->second;
  }
  if (exists) {
    // The names there are, first (on G4cerr, as Geant4 writes them).
    for (const auto& entry : theG4tgrSolidMap) {
      G4cerr << " VOL:" << entry.first << G4endl;
    }
    G4Exception("G4tgrVolumeMgr::FindSolid()", "InvalidSetup", FatalException,
                ("Solid not found... " + name).c_str());
  }
  return nullptr;
}
