#include "G4StateManager.hh"

#include <algorithm>

#include "G4VExceptionHandler.hh"
#include "G4VStateDependent.hh"

G4int G4StateManager::verboseLevel = 0;

G4StateManager* G4StateManager::GetStateManager()
{
  static thread_local G4StateManager theStateManager;
  return &theStateManager;
}

G4StateManager::~G4StateManager() = default;

G4bool G4StateManager::SetNewState(const G4ApplicationState& requestedState)
{
  return SetNewState(requestedState, nullptr);
}

G4bool G4StateManager::SetNewState(const G4ApplicationState& requestedState, const char* msg)
{
  if (requestedState == G4State_Abort && suppressAbortion > 0) {
    if (suppressAbortion == 2) {
      return false;
    }
    if (theCurrentState == G4State_EventProc) {
      return false;
    }
  }
  msgptr = msg;
  // Every dependent is asked; any of them may veto the change.
  G4bool ack = true;
  for (G4VStateDependent* dependent : theDependentsList) {
    ack = dependent->Notify(requestedState) && ack;
  }
  if (!ack) {
    msgptr = nullptr;
    return false;
  }
  thePreviousState = theCurrentState;
  theCurrentState = requestedState;
  msgptr = nullptr;
  return true;
}

G4bool G4StateManager::RegisterDependent(G4VStateDependent* aDependent, G4bool bottom)
{
  if (bottom) {
    theDependentsList.push_back(aDependent);
  }
  else {
    theDependentsList.insert(theDependentsList.begin(), aDependent);
  }
  return true;
}

G4bool G4StateManager::DeregisterDependent(G4VStateDependent* aDependent)
{
  const auto it = std::find(theDependentsList.begin(), theDependentsList.end(), aDependent);
  if (it == theDependentsList.end()) {
    return false;
  }
  theDependentsList.erase(it);
  return true;
}

G4String G4StateManager::GetStateString(const G4ApplicationState& aState) const
{
  switch (aState) {
    case G4State_PreInit:
      return "PreInit";
    case G4State_Init:
      return "Init";
    case G4State_Idle:
      return "Idle";
    case G4State_GeomClosed:
      return "GeomClosed";
    case G4State_EventProc:
      return "EventProc";
    case G4State_Quit:
      return "Quit";
    case G4State_Abort:
      return "Abort";
  }
  return "Unknown";
}

G4VExceptionHandler::G4VExceptionHandler()
{
  G4StateManager::GetStateManager()->SetExceptionHandler(this);
}

G4VStateDependent::G4VStateDependent(G4bool bottom)
{
  G4StateManager::GetStateManager()->RegisterDependent(this, bottom);
}

G4VStateDependent::~G4VStateDependent()
{
  G4StateManager::GetStateManager()->DeregisterDependent(this);
}
