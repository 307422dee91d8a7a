// The store of every solid in existence (a singleton). Solids register
// themselves when constructed and deregister when deleted. Clean() and the
// store's destructor delete the solids still registered.
#ifndef G4SOLIDSTORE_HH
#define G4SOLIDSTORE_HH

#include <map>
#include <vector>

#include "G4VSolid.hh"

class G4VStoreNotifier;

class G4SolidStore : public std::vector<G4VSolid*>
{
 public:
  static void Register(G4VSolid* pSolid);
  static void DeRegister(G4VSolid* pSolid);
  static G4SolidStore* GetInstance();
  static void SetNotifier(G4VStoreNotifier* pNotifier);
  static void Clean();

  // The first (or, with reverseSearch, the last) registered solid of that
  // name; null, with a warning when verbose, if there is none.
  G4VSolid* GetSolid(const G4String& name, G4bool verbose = true,
                     G4bool reverseSearch = false) const;

  inline G4bool IsMapValid() const { return mvalid; }
  inline void SetMapValid(G4bool val) { mvalid = val; }
  inline const std::map<G4String, std::vector<G4VSolid*>>& GetMap() const { return bmap; }
  void UpdateMap();

  virtual ~G4SolidStore();
  G4SolidStore(const G4SolidStore&) = delete;
  G4SolidStore& operator=(const G4SolidStore&) = delete;

 protected:
  G4SolidStore();

 private:
  std::map<G4String, std::vector<G4VSolid*>> bmap;
  G4bool mvalid = false;
};

#endif
