#include "G4LogicalVolume.hh"

#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4VPVParameterisation.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"

namespace
{
void ReportNoMass(const G4String& text)
{
  G4Exception("G4LogicalVolume::GetMass()", "GeomMgt0002", FatalException,
              (text + " !\nSorry, cannot compute the mass ...").c_str());
}

void ReportMixedDaughters(const G4String& text, const char* comment)
{
  G4ExceptionDescription message;
  message << text;
  G4Exception("G4LogicalVolume::AddDaughter()", "GeomMgt0002", FatalException, message, comment);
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

void G4LogicalVolume::SetSolid(G4VSolid* pSolid)
{
  fSolid = pSolid;
  ResetMass();
}

void G4LogicalVolume::SetMaterial(G4Material* pMaterial)
{
  fMaterial = pMaterial;
  ResetMass();
}

// As in Geant4, a daughter of the wrong kind is reported and added all the
// same; the kind of the mother's daughters is that of its first one.
void G4LogicalVolume::AddDaughter(G4VPhysicalVolume* pNewDaughter)
{
  const EVolume daughterType = pNewDaughter->VolumeType();
  if (!fDaughters.empty() && fDaughters.front()->IsReplicated()) {
    ReportMixedDaughters(
        "ERROR - Attempt to place a volume in a mother volume\n"
        "        already containing a replicated volume.\n"
        "        A volume can either contain several placements\n"
        "        or a unique replica or parameterised volume !\n"
        "           Mother logical volume: " +
            fName + "\n           Placing volume: " + pNewDaughter->GetName() + "\n",
        "Replica or parameterised volume must be the only daughter!");
  }
  else if (!fDaughters.empty() && fDaughtersVolumeType != daughterType) {
    ReportMixedDaughters(
        "ERROR - Attempt to place a volume in a mother volume\n"
        "        already containing a different type of volume.\n"
        "        A volume can either contain\n"
        "        - one or more placements, OR\n"
        "        - one or more 'external' type physical volumes.\n"
        "          Mother logical volume: " +
            fName + "\n          Volume being placed: " + pNewDaughter->GetName() + "\n",
        "Cannot mix placements and external physical volumes !");
  }
  if (fDaughters.empty()) {
    fDaughtersVolumeType = daughterType;
  }
  fDaughters.push_back(pNewDaughter);
  ResetMass();
}

void G4LogicalVolume::RemoveDaughter(const G4VPhysicalVolume* p)
{
  for (auto daughter = fDaughters.cbegin(); daughter != fDaughters.cend(); ++daughter) {
    if (*daughter == p) {
      fDaughters.erase(daughter);
      ResetMass();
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
    ReportNoMass("No material associated to the logical volume: " + fName);
    return 0.;
  }
  if (fSolid == nullptr) {
    ReportNoMass("No solid is associated to the logical volume: " + fName);
    return 0.;
  }
  const G4double density = material->GetDensity();
  G4double mass = fSolid->GetCubicVolume() * density;
  for (G4VPhysicalVolume* daughter : fDaughters) {
    G4LogicalVolume* daughterLogical = daughter->GetLogicalVolume();
    if (daughterLogical == nullptr) {
      ReportNoMass("No logical volume is associated to the physical volume: " +
                   daughter->GetName());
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
          ReportNoMass("No solid is associated to the logical volume: " +
                       daughterLogical->GetName());
          break;
        }
        daughterSolid->ComputeDimensions(param, copyNo, daughter);
        daughterMaterial = param->ComputeMaterial(copyNo, daughter);
      }
      else if (daughterSolid == nullptr) {
        ReportNoMass("No solid is associated to the logical volume: " + daughterLogical->GetName());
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
