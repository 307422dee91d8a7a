/*
 * Keeps the list of solids, finds them by name and deletes them. Registration appends to the list
 * and, while the name map is valid, to the map as well; Clean marks the map invalid and the next
 * GetSolid rebuilds it from the list. The lock flag makes DeRegister and Clean do nothing while
 * solids are being deleted.
 */
#include "G4SolidStore.hh"

#include "G4VStoreNotifier.hh"
#include "G4VolumeStoreIndex.hh"

namespace
{
G4VStoreNotifier* gNotifier = nullptr;

// Set while Clean() deletes the solids, so that their destructors do not
// edit the list being walked, and once the store itself is gone, so that
// solids destroyed later in program shutdown do not touch it.
G4bool gLocked = false;
}  // namespace

G4SolidStore::G4SolidStore()
{
  reserve(100);
}

G4SolidStore::~G4SolidStore()
{
  Clean();
  // Set after Clean, which leaves the flag false when it ends.
  gLocked = true;
}

G4SolidStore* G4SolidStore::GetInstance()
{
  static G4SolidStore theStore;
  return &theStore;
}

void G4SolidStore::SetNotifier(G4VStoreNotifier* pNotifier)
{
  GetInstance();
  gNotifier = pNotifier;
}

void G4SolidStore::Register(G4VSolid* pSolid)
{
  G4SolidStore* store = GetInstance();
  store->push_back(pSolid);
  // An invalid map is left alone, as the rebuild takes in the whole list, this solid included.
  if (store->mvalid) {
    G4VolumeStoreIndex::Add(store->bmap, pSolid);
  }
  if (gNotifier != nullptr) {
    gNotifier->NotifyRegistration();
  }
}

void G4SolidStore::DeRegister(G4VSolid* pSolid)
{
  if (gLocked) {
    return;
  }
  G4SolidStore* store = GetInstance();
  if (gNotifier != nullptr) {
    gNotifier->NotifyDeRegistration();
  }
  G4VolumeStoreIndex::Erase<G4VSolid>(*store, pSolid);
  if (store->mvalid) {
    G4VolumeStoreIndex::Remove(store->bmap, pSolid);
  }
}

void G4SolidStore::Clean()
{
  if (gLocked) {
    return;
  }
  G4SolidStore* store = GetInstance();
  gLocked = true;
  for (G4VSolid* solid : *store) {
    if (gNotifier != nullptr) {
      gNotifier->NotifyDeRegistration();
    }
    delete solid;
  }
  // The pointers dangle after the loop, so both list and map are emptied before the lock is
  // lifted.
  store->clear();
  store->bmap.clear();
  store->mvalid = false;
  gLocked = false;
}

void G4SolidStore::UpdateMap()
{
  G4VolumeStoreIndex::Rebuild<G4VSolid>(bmap, *this);
  mvalid = true;
}

G4VSolid* G4SolidStore::GetSolid(const G4String& name, G4bool verbose, G4bool reverseSearch) const
{
  if (!mvalid) {
    // Being const, the lookup rebuilds through the instance; that is this same object, so bmap
    // below is the fresh map.
    GetInstance()->UpdateMap();
  }
  G4VSolid* found = G4VolumeStoreIndex::FindAndWarnOfDuplicates(
      bmap, name, verbose, reverseSearch, "solid", "G4SolidStore::GetSolid()");
  if (found == nullptr && verbose) {
    G4ExceptionDescription message;
    message << "Solid " << name << " not found in store !" << G4endl << "Returning NULL pointer.";
    G4Exception("G4SolidStore::GetSolid()", "GeomMgt1001", JustWarning, message);
  }
  return found;
}
