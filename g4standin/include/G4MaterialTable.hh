// The global list of every material that exists, in order of construction.
#ifndef G4MATERIALTABLE_HH
#define G4MATERIALTABLE_HH

#include <vector>

class G4Material;

using G4MaterialTable = std::vector<G4Material*>;

#endif
