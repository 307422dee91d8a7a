/*
 * Supplies the defaults for parameterised volumes: each copy gets the solid and material of the
 * volume's logical volume, whatever its copy number.
 */
#include "G4VPVParameterisation.hh"

#include "G4LogicalVolume.hh"
#include "G4VPhysicalVolume.hh"

G4VSolid* G4VPVParameterisation::ComputeSolid(const G4int, G4VPhysicalVolume* pv)
{
  return pv->GetLogicalVolume()->GetSolid();
}

G4Material* G4VPVParameterisation::ComputeMaterial(const G4int, G4VPhysicalVolume* currentVol,
                                                   const G4VTouchable*)
{
  return currentVol->GetLogicalVolume()->GetMaterial();
}
