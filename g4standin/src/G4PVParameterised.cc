#include "G4PVParameterised.hh"

#include "G4MotherLogical.hh"

G4PVParameterised::G4PVParameterised(const G4String& pName, G4LogicalVolume* pLogical,
                                     G4LogicalVolume* pMotherLogical, const EAxis pAxis,
                                     const G4int nReplicas, G4VPVParameterisation* pParam,
                                     G4bool pSurfChk)
    : G4PVReplica(pName, nReplicas, pAxis, pLogical, pMotherLogical), fParam(pParam)
{
  if (pSurfChk) {
    CheckOverlaps();
  }
}

G4PVParameterised::G4PVParameterised(const G4String& pName, G4LogicalVolume* pLogical,
                                     G4VPhysicalVolume* pMother, const EAxis pAxis,
                                     const G4int nReplicas, G4VPVParameterisation* pParam,
                                     G4bool pSurfChk)
    : G4PVParameterised(pName, pLogical, G4MotherLogicalOf(pMother), pAxis, nReplicas, pParam,
                        pSurfChk)
{
}

void G4PVParameterised::GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width,
                                           G4double& offset, G4bool& consuming) const
{
  G4PVReplica::GetReplicationData(axis, nReplicas, width, offset, consuming);
  consuming = false;
}

void G4PVParameterised::SetRegularStructureId(G4int code)
{
  G4PVReplica::SetRegularStructureId(code);
}
