#include "G4tgbVolumeMgr.hh"

#include <algorithm>

#include "G4SolidStore.hh"
#include "G4VSolid.hh"

G4tgbVolumeMgr* G4tgbVolumeMgr::GetInstance()
{
  static G4tgbVolumeMgr theInstance;
  return &theInstance;
}

void G4tgbVolumeMgr::RegisterMe(const G4VSolid* solid)
{
  // Kept as Geant4 keeps it: the solids are handed back for use.
  theSolids.emplace(solid->GetName(), const_cast<G4VSolid*>(solid));
}

G4VSolid* G4tgbVolumeMgr::FindG4Solid(const G4String& name)
{
  // The registry does not own its solids, so one may have been deleted
  // since: only solids still in the solid store are answered.
  const G4SolidStore& store = *G4SolidStore::GetInstance();
  auto range = theSolids.equal_range(name);
  for (auto it = range.first; it != range.second;) {
    if (std::find(store.begin(), store.end(), it->second) != store.end()) {
      return it->second;
    }
    it = theSolids.erase(it);
  }
  return nullptr;
}
