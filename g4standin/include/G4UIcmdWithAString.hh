// A command with one string parameter. Given as the last (here: only)
// parameter, a string takes the whole rest of the command line.
#ifndef G4UICMDWITHASTRING_HH
#define G4UICMDWITHASTRING_HH

#include "G4Types.hh"
#include "G4UIcommand.hh"

class G4UImessenger;

class G4UIcmdWithAString : public G4UIcommand
{
 public:
  // Creates the one parameter: type 's', not omittable, no default.
  G4UIcmdWithAString(const char* theCommandPath, G4UImessenger* theMessenger);

  void SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault = false);
  // A blank-separated list of the accepted values.
  void SetCandidates(const char* candidateList);
  void SetDefaultValue(const char* defVal);
};

#endif
