// The store of every physical volume in existence (a singleton). Volumes
// register themselves when constructed and deregister when deleted; deleting
// a single volume also detaches it from its mother logical volume, which must
// therefore still exist. Clean() and the store's destructor delete all
// volumes still registered without touching their mothers, so the two volume
// stores can be cleaned in either order.
#ifndef G4PHYSICALVOLUMESTORE_HH
#define G4PHYSICALVOLUMESTORE_HH

#include <map>
#include <vector>

#include "G4VPhysicalVolume.hh"

class G4VStoreNotifier;

class G4PhysicalVolumeStore : public std::vector<G4VPhysicalVolume*>
{
 public:
  static void Register(G4VPhysicalVolume* pVolume);
  static void DeRegister(G4VPhysicalVolume* pVolume);
  static G4PhysicalVolumeStore* GetInstance();
  static void SetNotifier(G4VStoreNotifier* pNotifier);
  static void Clean();

  // The first (or, with reverseSearch, the last) registered volume of that
  // name; null, with a warning when verbose, if there is none.
  G4VPhysicalVolume* GetVolume(const G4String& name, G4bool verbose = true,
                               G4bool reverseSearch = false) const;

  inline G4bool IsMapValid() const { return fMapValid; }
  inline void SetMapValid(G4bool val) { fMapValid = val; }
  inline const std::map<G4String, std::vector<G4VPhysicalVolume*>>& GetMap() const
  {
    return fNameMap;
  }
  void UpdateMap();

  virtual ~G4PhysicalVolumeStore();
  G4PhysicalVolumeStore(const G4PhysicalVolumeStore&) = delete;
  G4PhysicalVolumeStore& operator=(const G4PhysicalVolumeStore&) = delete;

 protected:
  G4PhysicalVolumeStore();

 private:
  std::map<G4String, std::vector<G4VPhysicalVolume*>> fNameMap;
  G4bool fMapValid = false;
};

#endif
