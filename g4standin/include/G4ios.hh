// Geant4's output streams. G4debug, G4cout and G4cerr are std::ostream
// objects, one set per thread as in a multi-threaded Geant4, so that
// threads writing at once share no stream state; each starts on the
// process's standard streams. Tests and hosts may redirect a thread's
// streams by swapping their stream buffers.
#ifndef G4IOS_HH
#define G4IOS_HH

#include <iostream>

#include "G4Types.hh"

std::ostream& G4StandinDebugStream();
std::ostream& G4StandinOutStream();
std::ostream& G4StandinErrStream();

#define G4debug (G4StandinDebugStream())
#define G4cout (G4StandinOutStream())
#define G4cerr (G4StandinErrStream())
#define G4cin std::cin
#define G4endl std::endl

void G4iosInitialization();
void G4iosFinalization();

#endif
