// A logical volume: a solid with its material and the physical volumes
// placed inside it (its daughters). Every logical volume registers itself in
// G4LogicalVolumeStore when constructed and leaves it when deleted; the store
// deletes the volumes it still holds when it is cleaned or destroyed.
#ifndef G4LOGICALVOLUME_HH
#define G4LOGICALVOLUME_HH

#include <cstddef>
#include <vector>

#include "geomdefs.hh"
#include "globals.hh"

class G4VSolid;
class G4Material;
class G4VPhysicalVolume;
class G4FieldManager;
class G4VSensitiveDetector;
class G4UserLimits;

class G4LogicalVolume
{
 public:
  G4LogicalVolume(G4VSolid* pSolid, G4Material* pMaterial, const G4String& name,
                  G4FieldManager* pFieldMgr = nullptr, G4VSensitiveDetector* pSDetector = nullptr,
                  G4UserLimits* pULimits = nullptr, G4bool optimise = true);
  virtual ~G4LogicalVolume();

  G4LogicalVolume(const G4LogicalVolume&) = delete;
  G4LogicalVolume& operator=(const G4LogicalVolume&) = delete;

  inline const G4String& GetName() const { return fName; }
  // Renaming invalidates the store's name index, so lookups see the new name.
  void SetName(const G4String& pName);

  G4VSolid* GetSolid() const { return fSolid; }
  // Changing the solid or the material, or the daughters, forgets the mass.
  void SetSolid(G4VSolid* pSolid);
  G4Material* GetMaterial() const { return fMaterial; }
  void SetMaterial(G4Material* pMaterial);

  G4FieldManager* GetFieldManager() const { return fFieldManager; }
  G4VSensitiveDetector* GetSensitiveDetector() const { return fSensitiveDetector; }
  G4UserLimits* GetUserLimits() const { return fUserLimits; }
  G4bool IsToOptimise() const { return fOptimise; }
  void SetOptimisation(G4bool optim) { fOptimise = optim; }

  inline std::size_t GetNoDaughters() const { return fDaughters.size(); }
  inline G4VPhysicalVolume* GetDaughter(const std::size_t i) const { return fDaughters[i]; }
  // A replica or parameterised volume must be the only daughter of its
  // mother, and the daughters are all of one kind: adding one next to a
  // replica, or of another kind than the first, is reported (FatalException)
  // and done all the same.
  void AddDaughter(G4VPhysicalVolume* pNewDaughter);
  inline G4bool IsDaughter(const G4VPhysicalVolume* p) const;
  void RemoveDaughter(const G4VPhysicalVolume* p);

  // The mass of the volume with all its daughters, computed once and cached
  // (unless forced): the solid's volume times the material's density (or
  // parMaterial's, when given), less the daughters' volumes, plus their own
  // masses when propagate is set. Every copy of a replicated or
  // parameterised daughter counts with the solid and material its
  // parameterisation gives it.
  G4double GetMass(G4bool forced = false, G4bool propagate = true,
                   G4Material* parMaterial = nullptr);
  void ResetMass() { fMass = 0.; }

  inline G4bool operator==(const G4LogicalVolume& lv) const { return this == &lv; }

 private:
  std::vector<G4VPhysicalVolume*> fDaughters;
  EVolume fDaughtersVolumeType = kNormal;
  G4String fName;
  G4VSolid* fSolid = nullptr;
  G4Material* fMaterial = nullptr;
  G4FieldManager* fFieldManager = nullptr;
  G4VSensitiveDetector* fSensitiveDetector = nullptr;
  G4UserLimits* fUserLimits = nullptr;
  G4bool fOptimise = true;
  G4double fMass = 0.;
};

inline G4bool G4LogicalVolume::IsDaughter(const G4VPhysicalVolume* p) const
{
  for (const auto* daughter : fDaughters) {
    if (daughter == p) {
      return true;
    }
  }
  return false;
}

#endif
