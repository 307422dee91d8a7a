// The codes G4UImanager::ApplyCommand returns. For the 3xx, 4xx and 5xx
// codes the 0-based index of the offending parameter is added to the base.
#ifndef G4UICOMMANDSTATUS_HH
#define G4UICOMMANDSTATUS_HH

enum G4UIcommandStatus
{
  fCommandSucceeded = 0,
  fCommandNotFound = 100,
  fIllegalApplicationState = 200,
  fParameterOutOfRange = 300,
  fParameterUnreadable = 400,
  fParameterOutOfCandidates = 500,
  fAliasNotFound = 600
};

#endif
