// A volume repeated nReplicas times, each copy's position, solid and
// material computed by a G4VPVParameterisation. Unlike a replica it does not
// consume its mother. The parameterisation is not owned.
#ifndef G4PVPARAMETERISED_HH
#define G4PVPARAMETERISED_HH

#include "G4PVReplica.hh"

class G4PVParameterised : public G4PVReplica
{
 public:
  G4PVParameterised(const G4String& pName, G4LogicalVolume* pLogical,
                    G4LogicalVolume* pMotherLogical, const EAxis pAxis, const G4int nReplicas,
                    G4VPVParameterisation* pParam, G4bool pSurfChk = false);
  G4PVParameterised(const G4String& pName, G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother,
                    const EAxis pAxis, const G4int nReplicas, G4VPVParameterisation* pParam,
                    G4bool pSurfChk = false);
  ~G4PVParameterised() override = default;

  G4PVParameterised(const G4PVParameterised&) = delete;
  G4PVParameterised& operator=(const G4PVParameterised&) = delete;

  G4bool IsParameterised() const override { return true; }
  G4VPVParameterisation* GetParameterisation() const override { return fParam; }
  // Reports consuming = false, width and offset 0.
  void GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width, G4double& offset,
                          G4bool& consuming) const override;
  void SetRegularStructureId(G4int code) override;
  EVolume VolumeType() const final { return kParameterised; }

 private:
  G4VPVParameterisation* fParam = nullptr;
};

#endif
