// The store of every logical volume in existence (a singleton). Volumes
// register themselves when constructed and deregister when deleted. Clean()
// and the store's destructor delete all volumes still registered.
#ifndef G4LOGICALVOLUMESTORE_HH
#define G4LOGICALVOLUMESTORE_HH

#include <map>
#include <vector>

#include "G4LogicalVolume.hh"

class G4VStoreNotifier;

class G4LogicalVolumeStore : public std::vector<G4LogicalVolume*>
{
 public:
  static void Register(G4LogicalVolume* pVolume);
  static void DeRegister(G4LogicalVolume* pVolume);
  static G4LogicalVolumeStore* GetInstance();
  static void SetNotifier(G4VStoreNotifier* pNotifier);
  static void Clean();

  // The first (or, with reverseSearch, the last) registered volume of that
  // name; null, with a warning when verbose, if there is none.
  G4LogicalVolume* GetVolume(const G4String& name, G4bool verbose = true,
                             G4bool reverseSearch = false) const;

  inline G4bool IsMapValid() const { return fMapValid; }
  inline void SetMapValid(G4bool val) { fMapValid = val; }
  inline const std::map<G4String, std::vector<G4LogicalVolume*>>& GetMap() const
  {
    return fNameMap;
  }
  void UpdateMap();

  virtual ~G4LogicalVolumeStore();
  G4LogicalVolumeStore(const G4LogicalVolumeStore&) = delete;
  G4LogicalVolumeStore& operator=(const G4LogicalVolumeStore&) = delete;

 protected:
  G4LogicalVolumeStore();

 private:
  std::map<G4String, std::vector<G4LogicalVolume*>> fNameMap;
  G4bool fMapValid = false;
};

#endif
