// A command directory: a node of the command tree that carries guidance
// but no messenger. Its path starts and ends with '/'.
#ifndef G4UIDIRECTORY_HH
#define G4UIDIRECTORY_HH

#include "G4Types.hh"
#include "G4UIcommand.hh"

class G4UIdirectory : public G4UIcommand
{
 public:
  G4UIdirectory(char* theCommandPath, G4bool commandsToBeBroadcasted = true);
  G4UIdirectory(const char* theCommandPath, G4bool commandsToBeBroadcasted = true);
  ~G4UIdirectory() override = default;

  void Sort(G4bool val = true) { ifSort = val; }
  G4bool IfSort() const { return ifSort; }
};

#endif
