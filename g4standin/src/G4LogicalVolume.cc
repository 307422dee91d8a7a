#include "G4LogicalVolume.hh"

#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4VPVParameterisation.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"

namespace
{
void ReportNoMass(const G4String& volumeName, const char* missing)
{
  G4ExceptionDescription message;
  message << "No " << missing << " associated to the logical volume \"" << volumeName
          << "\": cannot compute its mass.";
  G4Exception("G4LogicalVolume::GetMass()", "GeomMgt0002", FatalException, message);
}
}  // namespace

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

G4double G4LogicalVolume::GetMass(G4bool forced, G4bool propagate, G4Material* parMaterial)
{
  if (fMass != 0. && !forced) {
    return fMass;
  }
  G4Material* material = parMaterial != nullptr ? parMaterial : fMaterial;
  if (material == nullptr) {
    ReportNoMass(fName, "material");
    return 0.;
  }
  if (fSolid == nullptr) {
    ReportNoMass(fName, "solid");
    return 0.;
  }
  const G4double density = material->GetDensity();
  G4double mass = fSolid->GetCubicVolume() * density;
  for (G4VPhysicalVolume* daughter : fDaughters) {
    G4LogicalVolume* daughterLogical = daughter->GetLogicalVolume();
    if (daughterLogical == nullptr) {
      ReportNoMass(daughter->GetName(), "logical volume");
      continue;
    }
    G4VPVParameterisation* param = daughter->GetParameterisation();
    G4int copies = 1;
    if (daughter->IsReplicated()) {
      EAxis axis = kUndefined;
      G4double width = 0.;
      G4double offset = 0.;
      G4bool consuming = false;
      daughter->GetReplicationData(axis, copies, width, offset, consuming);
    }
    for (G4int copyNo = 0; copyNo < copies; ++copyNo) {
      G4VSolid* daughterSolid = daughterLogical->GetSolid();
      G4Material* daughterMaterial = daughterLogical->GetMaterial();
      if (param != nullptr) {
        daughterSolid = param->ComputeSolid(copyNo, daughter);
        if (daughterSolid == nullptr) {
          ReportNoMass(daughter->GetName(), "solid");
          break;
        }
        daughterSolid->ComputeDimensions(param, copyNo, daughter);
        daughterMaterial = param->ComputeMaterial(copyNo, daughter);
      }
      else if (daughterSolid == nullptr) {
        ReportNoMass(daughterLogical->GetName(), "solid");
        break;
      }
      mass -= daughterSolid->GetCubicVolume() * density;
      if (propagate) {
        mass += daughterLogical->GetMass(true, true, daughterMaterial);
      }
    }
  }
  fMass = mass;
  return mass;
}
