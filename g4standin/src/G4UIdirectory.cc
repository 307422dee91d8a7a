/*
 * Creates a command without a messenger that describes a directory.
 */
#include "G4UIdirectory.hh"

// Without the cast this constructor would delegate to itself.
G4UIdirectory::G4UIdirectory(char* theCommandPath, G4bool commandsToBeBroadcasted)
    : G4UIdirectory(static_cast<const char*>(theCommandPath), commandsToBeBroadcasted)
{
}

G4UIdirectory::G4UIdirectory(const char* theCommandPath, G4bool commandsToBeBroadcasted)
    : G4UIcommand(theCommandPath, nullptr, commandsToBeBroadcasted)
{
  SetCommandType(CmdDirectory);
}
