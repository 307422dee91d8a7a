// Geant4's output streams. G4debug, G4cout and G4cerr are std::ostream
// objects; tests and hosts may redirect them by swapping their stream buffers.
#ifndef G4IOS_HH
#define G4IOS_HH

#include <iostream>

#include "G4Types.hh"

extern std::ostream G4debug;
extern std::ostream G4cout;
extern std::ostream G4cerr;

#define G4cin std::cin
#define G4endl std::endl

void G4iosInitialization();
void G4iosFinalization();

#endif
