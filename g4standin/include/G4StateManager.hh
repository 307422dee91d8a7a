// The application state machine and the home of the exception handler.
#ifndef G4STATEMANAGER_HH
#define G4STATEMANAGER_HH

#include <vector>

#include "G4ApplicationState.hh"
#include "G4String.hh"
#include "G4Types.hh"

class G4VExceptionHandler;
class G4VStateDependent;

class G4StateManager
{
 public:
  static G4StateManager* GetStateManager();
  ~G4StateManager();

  G4StateManager(const G4StateManager&) = delete;
  G4StateManager& operator=(const G4StateManager&) = delete;
  G4bool operator==(const G4StateManager&) const = delete;
  G4bool operator!=(const G4StateManager&) const = delete;

  const G4ApplicationState& GetCurrentState() const { return theCurrentState; }
  const G4ApplicationState& GetPreviousState() const { return thePreviousState; }
  G4bool SetNewState(const G4ApplicationState& requestedState);
  G4bool SetNewState(const G4ApplicationState& requestedState, const char* msg);
  G4bool RegisterDependent(G4VStateDependent* aDependent, G4bool bottom = false);
  G4bool DeregisterDependent(G4VStateDependent* aDependent);
  G4String GetStateString(const G4ApplicationState& aState) const;

  void SetExceptionHandler(G4VExceptionHandler* eh) { exceptionHandler = eh; }
  G4VExceptionHandler* GetExceptionHandler() const { return exceptionHandler; }
  void SetSuppressAbortion(G4int i) { suppressAbortion = i; }
  G4int GetSuppressAbortion() const { return suppressAbortion; }
  const char* GetMessage() const { return msgptr; }
  static void SetVerboseLevel(G4int val) { verboseLevel = val; }

 private:
  G4StateManager() = default;

  G4ApplicationState theCurrentState = G4State_PreInit;
  G4ApplicationState thePreviousState = G4State_PreInit;
  std::vector<G4VStateDependent*> theDependentsList;
  G4VExceptionHandler* exceptionHandler = nullptr;
  G4int suppressAbortion = 0;
  const char* msgptr = nullptr;
  static G4int verboseLevel;
};

#endif
