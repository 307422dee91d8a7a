// Finding the volumes an intersection needs in Geant4's stores: physical and
// logical volumes by name, and the voxel phantom's parameterisation. Each
// lookup reports what it could not find (with the messenger's function as
// origin, the name hosts always saw) and returns what it found.
#ifndef DicomVolumeLookup_h
#define DicomVolumeLookup_h 1

#include <vector>

#include "globals.hh"

class G4LogicalVolume;
class G4PhantomParameterisation;
class G4VPhysicalVolume;

namespace DicomVolumeLookup
{
// Physical volumes named `name`, optionally followed by ":copyNo", in store
// order. `exists`: finding none is an error; `count`: the number expected,
// -1 for any.
std::vector<G4VPhysicalVolume*> PhysicalVolumes(const G4String& name, G4bool exists, G4int count);
// Logical volumes named exactly `name`, in store order.
std::vector<G4LogicalVolume*> LogicalVolumes(const G4String& name, G4bool exists, G4int count);
// True for the parameterised volume of a voxel phantom (regular structure
// id 1); never for a replica.
G4bool IsPhantomVolume(G4VPhysicalVolume* pv);
// The parameterisation of the last phantom volume in the store, or null.
G4PhantomParameterisation* PhantomParameterisation(G4bool mustExist);
}  // namespace DicomVolumeLookup

#endif
