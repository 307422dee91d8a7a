// A single positioned copy of a logical volume.
//
// The constructors taking a rotation pointer store it as the frame rotation,
// neither copied nor owned. The constructors taking a G4Transform3D are given
// the transformation of the object; they keep an owned copy of the inverse
// of its rotation as frame rotation (none when the rotation is the identity).
// Note the argument order: the forms with a mother logical volume take the
// logical volume before the name, those with a mother physical volume after.
#ifndef G4PVPLACEMENT_HH
#define G4PVPLACEMENT_HH

#include <memory>

#include "G4Transform3D.hh"
#include "G4VPhysicalVolume.hh"

class G4PVPlacement : public G4VPhysicalVolume
{
 public:
  G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate,
                G4LogicalVolume* pCurrentLogical, const G4String& pName,
                G4LogicalVolume* pMotherLogical, G4bool pMany, G4int pCopyNo,
                G4bool pSurfChk = false);
  G4PVPlacement(const G4Transform3D& Transform3D, G4LogicalVolume* pCurrentLogical,
                const G4String& pName, G4LogicalVolume* pMotherLogical, G4bool pMany, G4int pCopyNo,
                G4bool pSurfChk = false);
  G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate, const G4String& pName,
                G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother, G4bool pMany, G4int pCopyNo,
                G4bool pSurfChk = false);
  G4PVPlacement(const G4Transform3D& Transform3D, const G4String& pName, G4LogicalVolume* pLogical,
                G4VPhysicalVolume* pMother, G4bool pMany, G4int pCopyNo, G4bool pSurfChk = false);
  ~G4PVPlacement() override;

  G4PVPlacement(const G4PVPlacement&) = delete;
  G4PVPlacement& operator=(const G4PVPlacement&) = delete;

  G4int GetCopyNo() const override { return fCopyNo; }
  void SetCopyNo(G4int CopyNo) override { fCopyNo = CopyNo; }
  G4bool IsMany() const override { return fMany; }
  G4bool IsReplicated() const override { return false; }
  G4bool IsParameterised() const override { return false; }
  G4VPVParameterisation* GetParameterisation() const override { return nullptr; }
  // A placement has no replication data: the arguments are left untouched.
  void GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width, G4double& offset,
                          G4bool& consuming) const override;
  G4bool IsRegularStructure() const override { return false; }
  G4int GetRegularStructureId() const override { return 0; }
  EVolume VolumeType() const override { return kNormal; }

 private:
  void LinkIntoMother(G4LogicalVolume* pMotherLogical, G4bool pSurfChk);
  void AdoptFrameRotationOf(const G4Transform3D& transform);

  std::unique_ptr<G4RotationMatrix> fOwnedRotation;
  G4bool fMany = false;
  G4int fCopyNo = 0;
};

#endif
