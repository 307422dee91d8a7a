#include "G4tgrVolumeMgr.hh"

#include "G4tgrSolid.hh"

G4tgrVolumeMgr* G4tgrVolumeMgr::GetInstance()
{
  static G4tgrVolumeMgr theInstance;
  return &theInstance;
}

G4tgrVolumeMgr::~G4tgrVolumeMgr()
{
  fClosing = true;
  for (auto& entry : theG4tgrSolidMap) {
    delete entry.second;
  }
  theG4tgrSolidMap.clear();
}

void G4tgrVolumeMgr::RegisterMe(G4tgrSolid* sol)
{
  theG4tgrSolidMap.emplace(sol->GetName(), sol);
}

void G4tgrVolumeMgr::UnRegisterMe(G4tgrSolid* sol)
{
  if (fClosing) {
    return;
  }
  for (auto it = theG4tgrSolidMap.begin(); it != theG4tgrSolidMap.end(); ++it) {
    if (it->second == sol) {
      theG4tgrSolidMap.erase(it);
      return;
    }
  }
}

G4tgrSolid* G4tgrVolumeMgr::FindSolid(const G4String& name, G4bool exists)
{
  const auto range = theG4tgrSolidMap.equal_range(name);
  if (range.first != range.second) {
    return std::prev(range.second)->second;
  }
  if (exists) {
    G4String ErrMessage = "Solid not found... " + name;
    G4Exception("G4tgrVolumeMgr::FindSolid()", "InvalidSetup", FatalException, ErrMessage);
  }
  return nullptr;
}
