#include "G4tgrParameterMgr.hh"

#include "G4UIcommand.hh"
#include "G4tgrUtils.hh"

G4tgrParameterMgr* G4tgrParameterMgr::GetInstance()
{
  static G4tgrParameterMgr theInstance;
  return &theInstance;
}

G4bool G4tgrParameterMgr::CanSet(const std::vector<G4String>& wl, G4bool mustBeNew) const
{
  if (!G4tgrUtils::CheckWLsize(wl, 3, WLSIZE_EQ, "Parameter::AddParameter")) {
    return false;
  }
  if (mustBeNew && theParameterList.count(wl[1]) != 0) {
    G4String ErrMessage = "Parameter already exists... " + wl[1];
    G4Exception("G4tgrParameterMgr::CheckIfNewParameter()", "InvalidSetup", FatalException,
                ErrMessage);
    return false;
  }
  return true;
}

void G4tgrParameterMgr::AddParameterNumber(const std::vector<G4String>& wl, G4bool mustBeNew)
{
  if (CanSet(wl, mustBeNew)) {
    theParameterList[wl[1]] = G4UIcommand::ConvertToString(G4tgrUtils::GetDouble(wl[2]));
  }
}

void G4tgrParameterMgr::AddParameterString(const std::vector<G4String>& wl, G4bool mustBeNew)
{
  if (CanSet(wl, mustBeNew)) {
    theParameterList[wl[1]] = wl[2];
  }
}

G4String G4tgrParameterMgr::FindParameter(const G4String& name, G4bool exists)
{
  const auto found = theParameterList.find(name);
  if (found != theParameterList.end()) {
    return found->second;
  }
  if (exists) {
    G4String ErrMessage = "Parameter not found in list: " + name;
    G4Exception("G4tgrParameterMgr::FindParameter()", "InvalidSetup", FatalException, ErrMessage);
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
