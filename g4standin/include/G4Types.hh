// Basic Geant4 scalar types.
#ifndef G4TYPES_HH
#define G4TYPES_HH

#include <complex>

using G4double = double;
using G4float = float;
using G4int = int;
using G4bool = bool;
using G4long = long;
using G4complex = std::complex<G4double>;

class __void__;

// Each thread gets its own instance, so a value set in one thread stays unseen in others.
#define G4ThreadLocal thread_local
#define G4ThreadLocalStatic static thread_local

#endif
