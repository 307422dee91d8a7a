#include "G4PhysicalVolumeStore.hh"

#include "G4LogicalVolume.hh"
#include "G4VolumeStoreIndex.hh"

namespace
{
// Set while the store deletes its volumes (Clean, destruction): the volumes
// then must not deregister themselves nor touch their mothers, which may be
// gone already. It stays set once the store itself is destroyed.
G4bool storeLocked = false;
G4VStoreNotifier* storeNotifier = nullptr;
}  // namespace

G4PhysicalVolumeStore::G4PhysicalVolumeStore()
{
  reserve(100);
}

G4PhysicalVolumeStore::~G4PhysicalVolumeStore()
{
  Clean();
  storeLocked = true;
}

G4PhysicalVolumeStore* G4PhysicalVolumeStore::GetInstance()
{
  static G4PhysicalVolumeStore worldStore;
  return &worldStore;
}

void G4PhysicalVolumeStore::SetNotifier(G4VStoreNotifier* pNotifier)
{
  storeNotifier = pNotifier;
}

void G4PhysicalVolumeStore::Register(G4VPhysicalVolume* pVolume)
{
  G4PhysicalVolumeStore* store = GetInstance();
  G4VolumeStoreIndex::AddVolume(*store, store->fNameMap, store->fMapValid, pVolume, storeNotifier);
}

void G4PhysicalVolumeStore::DeRegister(G4VPhysicalVolume* pVolume)
{
  if (storeLocked) {
    return;
  }
  if (G4LogicalVolume* mother = pVolume->GetMotherLogical()) {
    mother->RemoveDaughter(pVolume);
  }
  G4PhysicalVolumeStore* store = GetInstance();
  G4VolumeStoreIndex::RemoveVolume(*store, store->fNameMap, store->fMapValid, pVolume,
                                   storeNotifier);
}

void G4PhysicalVolumeStore::Clean()
{
  G4PhysicalVolumeStore* store = GetInstance();
  storeLocked = true;
  G4VolumeStoreIndex::DeleteVolumes(*store, store->fNameMap, storeNotifier);
  store->fMapValid = false;
  storeLocked = false;
}

void G4PhysicalVolumeStore::UpdateMap()
{
  G4VolumeStoreIndex::Rebuild(fNameMap, *this);
  fMapValid = true;
}

G4VPhysicalVolume* G4PhysicalVolumeStore::GetVolume(const G4String& name, G4bool verbose,
                                                    G4bool reverseSearch) const
{
  // The name index is rebuilt on demand; the store is a singleton, so the
  // instance is the object this lookup was asked of.
  G4PhysicalVolumeStore* store = GetInstance();
  if (!store->fMapValid) {
    store->UpdateMap();
  }
  return G4VolumeStoreIndex::FindOrWarn(store->fNameMap, name, verbose, reverseSearch,
                                        "physical volume", "G4PhysicalVolumeStore::GetVolume()");
}
