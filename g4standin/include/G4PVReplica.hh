// A volume replicated nReplicas times along an axis, filling (consuming) its
// mother completely. It must be the only daughter of its mother.
//
// Misuse is reported as Geant4 reports it (FatalException, "GeomVol0002"),
// and construction then goes on as in Geant4: without a mother, or placed in
// itself, the volume stays without replication data; next to another
// daughter it is linked all the same.
#ifndef G4PVREPLICA_HH
#define G4PVREPLICA_HH

#include <memory>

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
  void GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width, G4double& offset,
                          G4bool& consuming) const override;

  virtual void SetRegularStructureId(G4int code) { fRegularVolsId = code; }
  G4bool IsRegularStructure() const override { return fRegularVolsId != 0; }
  G4int GetRegularStructureId() const override { return fRegularVolsId; }
  G4int GetMultiplicity() const override { return fnReplicas; }

 protected:
  // For the parameterised volume: the same checks and link into the mother,
  // with no width and no offset.
  G4PVReplica(const G4String& pName, G4int nReplicas, EAxis pAxis, G4LogicalVolume* pLogical,
              G4LogicalVolume* pMotherLogical);

 private:
  // The public constructors' work once the mother's logical volume is known;
  // nullMotherText is the report for a missing one.
  void LinkAsReplica(G4LogicalVolume* pLogical, G4LogicalVolume* pMother,
                     const G4String& nullMotherText, EAxis pAxis, G4int nReplicas, G4double width,
                     G4double offset);
  // Reports a count below one, a negative width and an unknown axis, and
  // keeps the values all the same; a phi replica gets a rotation of its own.
  void CheckAndSetParameters(const EAxis pAxis, const G4int nReplicas, const G4double width,
                             const G4double offset);
  // Reports a mother that already holds a daughter, naming it.
  void CheckOnlyDaughter(G4LogicalVolume* pMotherLogical);

 protected:
  EAxis faxis = kXAxis;
  G4int fnReplicas = 0;
  G4double fwidth = 0., foffset = 0.;

 private:
  std::unique_ptr<G4RotationMatrix> fPhiRotation;
  G4int fCopyNo = 0;
  G4int fRegularVolsId = 0;
};

#endif
