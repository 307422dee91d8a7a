// The application state machine and the home of the exception handler.
// Objects that depend on the state (G4VStateDependent) are told of every
// change, in the order they registered, and may refuse it; one "bottom"
// dependent is told last and has the final word.
#ifndef G4STATEMANAGER_HH
#define G4STATEMANAGER_HH

#include <vector>

#include "G4ApplicationState.hh"
#include "G4String.hh"
#include "G4Types.hh"
#include "G4VExceptionHandler.hh"
#include "G4VStateDependent.hh"

class G4Run;
class G4Event;

class G4StateManager
{
 public:
  // The manager of this thread, made on first use.
  static G4StateManager* GetStateManager();
  ~G4StateManager();

  G4StateManager(const G4StateManager&) = delete;
  G4StateManager& operator=(const G4StateManager&) = delete;
  G4bool operator==(const G4StateManager&) const = delete;
  G4bool operator!=(const G4StateManager&) const = delete;

  const G4ApplicationState& GetCurrentState() const { return theCurrentState; }
  const G4ApplicationState& GetPreviousState() const { return thePreviousState; }
  // Asks the dependents in turn until one refuses, then the bottom one,
  // whose answer decides. Abort is refused at once while abortion is
  // suppressed (level 2, or level 1 during EventProc).
  G4bool SetNewState(const G4ApplicationState& requestedState);
  G4bool SetNewState(const G4ApplicationState& requestedState, const char* msg);
  // A new bottom dependent pushes the previous one to the end of the list.
  G4bool RegisterDependent(G4VStateDependent* aDependent, G4bool bottom = false);
  // Both look in the list only, not at the bottom dependent.
  G4bool DeregisterDependent(G4VStateDependent* aDependent);
  G4VStateDependent* RemoveDependent(const G4VStateDependent* aDependent);
  G4String GetStateString(const G4ApplicationState& aState) const;
  void NotifyDeletion(const G4Event*);
  void NotifyDeletion(const G4Run*);

  void SetSuppressAbortion(G4int i) { suppressAbortion = i; }
  G4int GetSuppressAbortion() const { return suppressAbortion; }
  // The text given with the state change under way, else nullptr.
  const char* GetMessage() const { return msgptr; }
  void SetExceptionHandler(G4VExceptionHandler* eh) { exceptionHandler = eh; }
  G4VExceptionHandler* GetExceptionHandler() const { return exceptionHandler; }
  // Above 0, every change of state is reported on G4cout.
  static void SetVerboseLevel(G4int val);

 private:
  friend class G4VStateDependent;

  G4StateManager() = default;
  // Geant4 would go on telling a destroyed bottom dependent; this stand-in
  // forgets it.
  void ForgetBottomDependent(const G4VStateDependent* aDependent);

  G4ApplicationState theCurrentState = G4State_PreInit;
  G4ApplicationState thePreviousState = G4State_PreInit;
  std::vector<G4VStateDependent*> theDependentsList;
  G4VStateDependent* theBottomDependent = nullptr;
  G4int suppressAbortion = 0;
  const char* msgptr = nullptr;
  G4VExceptionHandler* exceptionHandler = nullptr;
  static G4int verboseLevel;
};

#endif
