/*
 * Holds the application state of a thread and lets registered dependents refuse a change to it.
 * SetNewState asks the ordinary dependents in list order, then the bottom one, and switches only
 * on a yes. Dependents and exception handlers attach themselves in their constructors; a dependent
 * detaches in its destructor, which has to run on the thread that made it, since each thread has
 * its own manager.
 */
#include "G4StateManager.hh"

#include <algorithm>

#include "G4ios.hh"

namespace
{
// Made on first use and never destroyed: dependents and handlers held by
// static objects may still reach it while the program exits.
thread_local G4StateManager* theStateManager = nullptr;
}  // namespace

// Unlike the manager itself, this is one value for all threads.
G4int G4StateManager::verboseLevel = 0;

G4StateManager* G4StateManager::GetStateManager()
{
  if (theStateManager == nullptr) {
    theStateManager = new G4StateManager;
  }
  return theStateManager;
}

G4StateManager::~G4StateManager()
{
  // Clearing the pointer lets a later GetStateManager make a new manager rather than return a dead
  // one.
  if (theStateManager == this) {
    theStateManager = nullptr;
  }
}

void G4StateManager::SetVerboseLevel(G4int val)
{
  verboseLevel = val;
}

G4bool G4StateManager::SetNewState(const G4ApplicationState& requestedState)
{
  return SetNewState(requestedState, nullptr);
}

G4bool G4StateManager::SetNewState(const G4ApplicationState& requestedState, const char* msg)
{
  if (requestedState == G4State_Abort && suppressAbortion > 0) {
    // A suppression of 2 blocks an abort in any state, 1 only during event processing; the
    // dependents are then not asked.
    if (suppressAbortion == 2 || theCurrentState == G4State_EventProc) {
      return false;
    }
  }
  // Set only while the dependents are being notified, and cleared again below.
  msgptr = msg;
  G4bool ack = true;
  // Indexing and rereading the size keep the loop valid if a dependent registers another from
  // Notify.
  for (std::size_t i = 0; ack && i < theDependentsList.size(); ++i) {
    ack = theDependentsList[i]->Notify(requestedState);
  }
  // The bottom dependent is asked even after a refusal, and its answer is
  // the one that counts, as in Geant4.
  if (theBottomDependent != nullptr) {
    ack = theBottomDependent->Notify(requestedState);
  }
  if (ack) {
    thePreviousState = theCurrentState;
    theCurrentState = requestedState;
    if (verboseLevel > 0) {
      G4cout << "#### G4StateManager::SetNewState from " << GetStateString(thePreviousState)
             << " to " << GetStateString(requestedState) << G4endl;
    }
  }
  msgptr = nullptr;
  return ack;
}

G4bool G4StateManager::RegisterDependent(G4VStateDependent* aDependent, G4bool bottom)
{
  if (!bottom) {
    theDependentsList.push_back(aDependent);
    return true;
  }
  // The former bottom is demoted, not dropped: with A then B registered as bottom, A ends the list
  // and B is bottom.
  if (theBottomDependent != nullptr) {
    theDependentsList.push_back(theBottomDependent);
  }
  theBottomDependent = aDependent;
  return true;
}

G4bool G4StateManager::DeregisterDependent(G4VStateDependent* aDependent)
{
  // Only the ordinary list is searched, so a dependent held solely as the bottom one gives false.
  return RemoveDependent(aDependent) != nullptr;
}

G4VStateDependent* G4StateManager::RemoveDependent(const G4VStateDependent* aDependent)
{
  const auto it = std::find(theDependentsList.begin(), theDependentsList.end(), aDependent);
  if (it == theDependentsList.end()) {
    return nullptr;
  }
  G4VStateDependent* removed = *it;
  theDependentsList.erase(it);
  return removed;
}

void G4StateManager::ForgetBottomDependent(const G4VStateDependent* aDependent)
{
  if (theBottomDependent == aDependent) {
    theBottomDependent = nullptr;
  }
}

void G4StateManager::NotifyDeletion(const G4Event* anEvent)
{
  // A dependent must not register or deregister from this call, as changing the vector would
  // invalidate the loop.
  for (G4VStateDependent* dependent : theDependentsList) {
    dependent->NotifyDeletion(anEvent);
  }
}

void G4StateManager::NotifyDeletion(const G4Run* aRun)
{
  for (G4VStateDependent* dependent : theDependentsList) {
    dependent->NotifyDeletion(aRun);
  }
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
  G4StateManager* manager = G4StateManager::GetStateManager();
  // The object may be in the list or be the bottom one, so both places are cleared.
  manager->DeregisterDependent(this);
  manager->ForgetBottomDependent(this);
}
