#include "G4ios.hh"

// The streams start on the process's standard streams. std::cout and std::cerr
// are constructed before any translation unit that includes <iostream>.
std::ostream G4debug(std::cout.rdbuf());
std::ostream G4cout(std::cout.rdbuf());
std::ostream G4cerr(std::cerr.rdbuf());

void G4iosInitialization() {}
void G4iosFinalization()
{
  G4debug.flush();
  G4cout.flush();
  G4cerr.flush();
}
