// Finding a material by name in Geant4's material table. The table keeps a
// null slot where a material was deleted, and G4Material::GetMaterial reads
// every slot, so code that may run after a deletion looks up through here.
#ifndef MATERIALLOOKUP_HH
#define MATERIALLOOKUP_HH

#include "G4Material.hh"
#include "globals.hh"

// The first live material named `name`, or null.
G4Material* FindLiveMaterial(const G4String& name);

#endif
