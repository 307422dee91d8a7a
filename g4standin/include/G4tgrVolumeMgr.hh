// The registry of the text geometry's solids (G4tgrSolid), by name. This
// stand-in keeps only the solids. A solid leaves when it is deleted; the
// ones still registered when the program ends (descriptions made with new
// and handed over, as the text geometry's users do) are deleted then.
#ifndef G4TGRVOLUMEMGR_HH
#define G4TGRVOLUMEMGR_HH

#include <map>

#include "globals.hh"

class G4tgrSolid;

class G4tgrVolumeMgr
{
 public:
  static G4tgrVolumeMgr* GetInstance();

  void RegisterMe(G4tgrSolid* sol);
  void UnRegisterMe(G4tgrSolid* sol);

  // The latest registered solid of that name; none is reported when it must
  // exist (Fatal, "InvalidSetup") and gives null.
  G4tgrSolid* FindSolid(const G4String& name, G4bool exists = false);

  ~G4tgrVolumeMgr();
  G4tgrVolumeMgr(const G4tgrVolumeMgr&) = delete;
  G4tgrVolumeMgr& operator=(const G4tgrVolumeMgr&) = delete;

 private:
  G4tgrVolumeMgr() = default;

  std::multimap<G4String, G4tgrSolid*> theG4tgrSolidMap;
  // Set while the destructor deletes the remaining solids.
  G4bool fClosing = false;
};

#endif
