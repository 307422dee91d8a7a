/*
 * Specialises G4UIcommand for a command with one string parameter. The constructor creates that
 * parameter, and the other methods fetch it as number 0 and configure it.
 */
#include "G4UIcmdWithAString.hh"

#include "G4UIparameter.hh"

G4UIcmdWithAString::G4UIcmdWithAString(const char* theCommandPath, G4UImessenger* theMessenger)
    : G4UIcommand(theCommandPath, theMessenger)
{
  // SetParameter hands the parameter to the command, which deletes it.
  SetParameter(new G4UIparameter('s'));
  // With a null messenger this raises G4UIcommand's fatal exception, since the type is not
  // CmdDirectory.
  SetCommandType(WithAStringCmd);
}

void G4UIcmdWithAString::SetParameterName(const char* theName, G4bool omittable,
                                          G4bool currentAsDefault)
{
  G4UIparameter* theParam = GetParameter(0);
  theParam->SetParameterName(theName);
  theParam->SetOmittable(omittable);
  theParam->SetCurrentAsDefault(currentAsDefault);
}

void G4UIcmdWithAString::SetCandidates(const char* candidateList)
{
  GetParameter(0)->SetParameterCandidates(candidateList);
}

void G4UIcmdWithAString::SetDefaultValue(const char* defVal)
{
  GetParameter(0)->SetDefaultValue(defVal);
}
