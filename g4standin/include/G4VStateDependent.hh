#ifndef G4VSTATEDEPENDENT_HH
#define G4VSTATEDEPENDENT_HH

#include "G4ApplicationState.hh"
#include "G4Types.hh"

// An object told of every change of application state; it may veto one.
class G4VStateDependent
{
 public:
  explicit G4VStateDependent(G4bool bottom = false);
  virtual ~G4VStateDependent();
  virtual G4bool Notify(G4ApplicationState requestedState) = 0;

  G4VStateDependent(const G4VStateDependent&) = delete;
  G4VStateDependent& operator=(const G4VStateDependent&) = delete;
};

#endif
