#include "G4PVPlacement.hh"

#include "G4LogicalVolume.hh"
#include "G4MotherLogical.hh"

G4PVPlacement::G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate,
                             G4LogicalVolume* pCurrentLogical, const G4String& pName,
                             G4LogicalVolume* pMotherLogical, G4bool pMany, G4int pCopyNo,
                             G4bool pSurfChk)
    : G4VPhysicalVolume(pRot, tlate, pName, pCurrentLogical, nullptr),
      fMany(pMany),
      fCopyNo(pCopyNo)
{
  LinkIntoMother(pMotherLogical, pSurfChk);
}

G4PVPlacement::G4PVPlacement(const G4Transform3D& Transform3D, G4LogicalVolume* pCurrentLogical,
                             const G4String& pName, G4LogicalVolume* pMotherLogical, G4bool pMany,
                             G4int pCopyNo, G4bool pSurfChk)
    : G4VPhysicalVolume(nullptr, Transform3D.getTranslation(), pName, pCurrentLogical, nullptr),
      fMany(pMany),
      fCopyNo(pCopyNo)
{
  AdoptFrameRotationOf(Transform3D);
  LinkIntoMother(pMotherLogical, pSurfChk);
}

G4PVPlacement::G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate,
                             const G4String& pName, G4LogicalVolume* pLogical,
                             G4VPhysicalVolume* pMother, G4bool pMany, G4int pCopyNo,
                             G4bool pSurfChk)
    : G4PVPlacement(pRot, tlate, pLogical, pName, G4MotherLogicalOf(pMother), pMany, pCopyNo,
                    pSurfChk)
{
}

G4PVPlacement::G4PVPlacement(const G4Transform3D& Transform3D, const G4String& pName,
                             G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother, G4bool pMany,
                             G4int pCopyNo, G4bool pSurfChk)
    : G4PVPlacement(Transform3D, pLogical, pName, G4MotherLogicalOf(pMother), pMany, pCopyNo,
                    pSurfChk)
{
}

G4PVPlacement::~G4PVPlacement() = default;

void G4PVPlacement::GetReplicationData(EAxis&, G4int&, G4double&, G4double&, G4bool&) const {}

// The transformation given is that of the object; the frame rotation stored
// is the inverse of its rotation, kept by this volume. An identity rotation
// is stored as none.
void G4PVPlacement::AdoptFrameRotationOf(const G4Transform3D& transform)
{
  const G4RotationMatrix objectRotation = transform.getRotation();
  if (objectRotation.isIdentity()) {
    return;
  }
  fOwnedRotation = std::make_unique<G4RotationMatrix>(objectRotation.inverse());
  SetRotation(fOwnedRotation.get());
}

// A volume without a mother is a world volume. One placed in its own
// logical volume makes the hierarchy a cycle: Geant4 reports it and links
// it all the same.
void G4PVPlacement::LinkIntoMother(G4LogicalVolume* pMotherLogical, G4bool pSurfChk)
{
  if (pMotherLogical == nullptr) {
    return;
  }
  if (pMotherLogical == GetLogicalVolume()) {
    G4Exception("G4PVPlacement::G4PVPlacement()", "GeomVol0002", FatalException,
                "Cannot place a volume inside itself!");
  }
  SetMotherLogical(pMotherLogical);
  pMotherLogical->AddDaughter(this);
  if (pSurfChk) {
    CheckOverlaps();
  }
}
