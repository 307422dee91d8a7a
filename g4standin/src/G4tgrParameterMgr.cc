/*
 * Keeps the named parameters of a geometry description as text in one list, shared through a
 * single instance. The two Add methods take a line of three words, of which the second is the name
 * and the third the value, and store it once CanSet agrees. FindParameter hands the text back, and
 * G4tgrUtils puts it in place of words that start with '$'.
 */
#include "G4tgrParameterMgr.hh"

#include "G4UIcommand.hh"
#include "G4tgrUtils.hh"

G4tgrParameterMgr* G4tgrParameterMgr::GetInstance()
{
  static G4tgrParameterMgr theInstance;
  return &theInstance;
}

G4bool G4tgrParameterMgr::CanSet(const std::vector<G4String>& wl, G4bool mustBeNew)
{
  G4tgrUtils::CheckWLsize(wl, 3, WLSIZE_EQ, "Parameter::AddParameter");
  // CheckWLsize may return after its report, so the size is tested again before wl[1] and wl[2]
  // are used.
  if (wl.size() != 3) {
    return false;
  }
  CheckIfNewParameter(wl, mustBeNew);
  return true;
}

void G4tgrParameterMgr::AddParameterNumber(const std::vector<G4String>& wl, G4bool mustBeNew)
{
  if (CanSet(wl, mustBeNew)) {
    // The expression is evaluated now, so a later change to a parameter it uses has no effect.
    // What is kept is the printed result: 1.23456789 is stored as 1.23457.
    theParameterList[wl[1]] = G4UIcommand::ConvertToString(G4tgrUtils::GetDouble(wl[2]));
  }
}

void G4tgrParameterMgr::AddParameterString(const std::vector<G4String>& wl, G4bool mustBeNew)
{
  if (CanSet(wl, mustBeNew)) {
    // The word is kept as written; a '$' or an expression in it is not evaluated here.
    theParameterList[wl[1]] = wl[2];
  }
}

void G4tgrParameterMgr::CheckIfNewParameter(const std::vector<G4String>& wl, G4bool mustBeNew)
{
  if (theParameterList.count(wl[1]) == 0) {
    return;
  }
  const G4String message = "Parameter already exists... " + wl[1];
  if (mustBeNew) {
    G4Exception("G4tgrParameterMgr::CheckParameter()", "IllegalConstruct", FatalException,
                message.c_str());
  }
  else {
    // Only a warning: the caller then overwrites the old value.
    G4Exception("G4tgrParameterMgr::CheckParameter()", "NotRecommended", JustWarning,
                message.c_str());
  }
}

G4String G4tgrParameterMgr::FindParameter(const G4String& name, G4bool exists)
{
  const auto found = theParameterList.find(name);
  if (found != theParameterList.end()) {
    return found->second;
  }
  if (exists) {
    // The list is printed first because the fatal exception may end the program.
    DumpList();
    G4Exception("G4tgrParameterMgr::FindParameter()", "InvalidSetup", FatalException,
                ("Parameter not found in list: " + name).c_str());
  }
  return "";
}

void G4tgrParameterMgr::DumpList()
{
  G4cout << " @@@@@@@@@@@@@@@@@@ Dumping parameter list " << G4endl;
  for (const auto& entry : theParameterList) {
    G4cout << entry.first << " = " << entry.second << G4endl;
  }
}
