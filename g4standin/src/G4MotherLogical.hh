// The mother logical volume named through a mother physical volume, for the
// volume constructors that accept either form.
#ifndef G4MOTHERLOGICAL_HH
#define G4MOTHERLOGICAL_HH

#include "G4VPhysicalVolume.hh"

inline G4LogicalVolume* G4MotherLogicalOf(G4VPhysicalVolume* pMother)
{
  return pMother != nullptr ? pMother->GetLogicalVolume() : nullptr;
}

#endif
