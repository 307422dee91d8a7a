// A volume replicated nReplicas times along an axis, filling (consuming) its
// mother completely. It must be the only daughter of its mother.
#ifndef G4PVREPLICA_HH
#define G4PVREPLICA_HH

#include "G4VPhysicalVolume.hh"

class G4PVReplica : public G4VPhysicalVolume
{
 public:
  G4PVReplica(const G4String& pName, G4LogicalVolume* pLogical, G4LogicalVolume* pMother,
              const EAxis pAxis, const G4int nReplicas, const G4double width,
              const G4double offset = 0.);
  G4PVReplica(const G4String& pName, G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother,
              const EAxis pAxis, const G4int nReplicas, const G4double width,
              const G4double offset = 0.);
  ~G4PVReplica() override = default;

  G4PVReplica(const G4PVReplica&) = delete;
  G4PVReplica& operator=(const G4PVReplica&) = delete;

  EVolume VolumeType() const override { return kReplica; }
  G4bool IsMany() const override { return false; }
  G4int GetCopyNo() const override { return fCopyNo; }
  void SetCopyNo(G4int CopyNo) override { fCopyNo = CopyNo; }
  G4bool IsReplicated() const override { return true; }
  G4bool IsParameterised() const override { return false; }
  G4VPVParameterisation* GetParameterisation() const override { return nullptr; }
  // Reports consuming = true: a replica fills its mother.
  void GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width, G4double& offset,
                          G4bool& consuming) const override;

  virtual void SetRegularStructureId(G4int code) { fRegularVolsId = code; }
  G4bool IsRegularStructure() const override { return fRegularVolsId != 0; }
  G4int GetRegularStructureId() const override { return fRegularVolsId; }
  G4int GetMultiplicity() const override { return fNReplicas; }

 protected:
  // For derived volumes (parameterised): no width or offset.
  G4PVReplica(const G4String& pName, G4int nReplicas, EAxis pAxis, G4LogicalVolume* pLogical,
              G4LogicalVolume* pMotherLogical);

 private:
  void CheckAndLinkIntoMother(G4LogicalVolume* pLogical, G4LogicalVolume* pMotherLogical);
  void CheckReplicationParameters() const;

  EAxis fAxis = kUndefined;
  G4int fNReplicas = 0;
  G4double fWidth = 0.;
  G4double fOffset = 0.;
  G4int fCopyNo = -1;
  G4int fRegularVolsId = 0;
};

#endif
