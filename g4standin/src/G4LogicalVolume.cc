#include "G4LogicalVolume.hh"

#include "G4LogicalVolumeStore.hh"
#include "G4VPhysicalVolume.hh"

G4LogicalVolume::G4LogicalVolume(G4VSolid* pSolid, G4Material* pMaterial, const G4String& name,
                                 G4FieldManager* pFieldMgr, G4VSensitiveDetector* pSDetector,
                                 G4UserLimits* pULimits, G4bool optimise)
    : fName(name),
      fSolid(pSolid),
      fMaterial(pMaterial),
      fFieldManager(pFieldMgr),
      fSensitiveDetector(pSDetector),
      fUserLimits(pULimits),
      fOptimise(optimise)
{
  G4LogicalVolumeStore::Register(this);
}

G4LogicalVolume::~G4LogicalVolume()
{
  G4LogicalVolumeStore::DeRegister(this);
}

void G4LogicalVolume::SetName(const G4String& pName)
{
  fName = pName;
  G4LogicalVolumeStore::GetInstance()->SetMapValid(false);
}

void G4LogicalVolume::AddDaughter(G4VPhysicalVolume* pNewDaughter)
{
  if (!fDaughters.empty() && fDaughters.front()->IsReplicated()) {
    G4ExceptionDescription message;
    message << "Cannot place volume \"" << pNewDaughter->GetName() << "\" in mother volume \""
            << fName << "\": it already holds the replicated or parameterised volume \""
            << fDaughters.front()->GetName() << "\", which must be its only daughter.";
    G4Exception("G4LogicalVolume::AddDaughter()", "GeomMgt0002", FatalException, message);
  }
  fDaughters.push_back(pNewDaughter);
}

void G4LogicalVolume::RemoveDaughter(const G4VPhysicalVolume* p)
{
  for (auto daughter = fDaughters.cbegin(); daughter != fDaughters.cend(); ++daughter) {
    if (*daughter == p) {
      fDaughters.erase(daughter);
      return;
    }
  }
}
