// An object told of every change of application state; it may refuse one.
// It registers with G4StateManager when made and leaves when destroyed.
#ifndef G4VSTATEDEPENDENT_HH
#define G4VSTATEDEPENDENT_HH

#include "G4ApplicationState.hh"
#include "G4Types.hh"

class G4Event;
class G4Run;

class G4VStateDependent
{
 public:
  explicit G4VStateDependent(G4bool bottom = false);
  virtual ~G4VStateDependent();

  G4VStateDependent(const G4VStateDependent&) = delete;
  G4VStateDependent& operator=(const G4VStateDependent&) = delete;
  G4bool operator==(const G4VStateDependent& right) const { return this == &right; }
  G4bool operator!=(const G4VStateDependent& right) const { return this != &right; }

  // True to accept the change.
  virtual G4bool Notify(G4ApplicationState requestedState) = 0;
  virtual void NotifyDeletion(const G4Event*) {}
  virtual void NotifyDeletion(const G4Run*) {}
};

#endif
