#include "G4LogicalVolumeStore.hh"

#include "G4VolumeStoreIndex.hh"

namespace
{
// Set while the store deletes its volumes (Clean, destruction): the volumes
// then must not deregister themselves. It stays set once the store itself is
// destroyed.
G4bool storeLocked = false;
G4VStoreNotifier* storeNotifier = nullptr;
}  // namespace

G4LogicalVolumeStore::G4LogicalVolumeStore()
{
  reserve(100);
}

G4LogicalVolumeStore::~G4LogicalVolumeStore()
{
  Clean();
  storeLocked = true;
}

G4LogicalVolumeStore* G4LogicalVolumeStore::GetInstance()
{
  static G4LogicalVolumeStore worldStore;
  return &worldStore;
}

void G4LogicalVolumeStore::SetNotifier(G4VStoreNotifier* pNotifier)
{
  storeNotifier = pNotifier;
}

void G4LogicalVolumeStore::Register(G4LogicalVolume* pVolume)
{
  G4LogicalVolumeStore* store = GetInstance();
  G4VolumeStoreIndex::AddVolume(*store, store->fNameMap, store->fMapValid, pVolume, storeNotifier);
}

void G4LogicalVolumeStore::DeRegister(G4LogicalVolume* pVolume)
{
  if (storeLocked) {
    return;
  }
  G4LogicalVolumeStore* store = GetInstance();
  G4VolumeStoreIndex::RemoveVolume(*store, store->fNameMap, store->fMapValid, pVolume,
                                   storeNotifier);
}

void G4LogicalVolumeStore::Clean()
{
  G4LogicalVolumeStore* store = GetInstance();
  storeLocked = true;
  G4VolumeStoreIndex::DeleteVolumes(*store, store->fNameMap, storeNotifier);
  store->fMapValid = false;
  storeLocked = false;
}

void G4LogicalVolumeStore::UpdateMap()
{
  G4VolumeStoreIndex::Rebuild(fNameMap, *this);
  fMapValid = true;
}

G4LogicalVolume* G4LogicalVolumeStore::GetVolume(const G4String& name, G4bool verbose,
                                                 G4bool reverseSearch) const
{
  // The name index is rebuilt on demand; the store is a singleton, so the
  // instance is the object this lookup was asked of.
  G4LogicalVolumeStore* store = GetInstance();
  if (!store->fMapValid) {
    store->UpdateMap();
  }
  return G4VolumeStoreIndex::FindOrWarn(store->fNameMap, name, verbose, reverseSearch,
                                        "logical volume", "G4LogicalVolumeStore::GetVolume()");
}
