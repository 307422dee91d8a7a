// Base of exception handlers. Constructing one installs it in G4StateManager
// (the last one constructed wins); destroying it does not uninstall it.
#ifndef G4VEXCEPTIONHANDLER_HH
#define G4VEXCEPTIONHANDLER_HH

#include "G4ExceptionSeverity.hh"
#include "G4Types.hh"

class G4VExceptionHandler
{
 public:
  G4VExceptionHandler();
  virtual ~G4VExceptionHandler() = default;

  G4bool operator==(const G4VExceptionHandler& right) const { return this == &right; }
  G4bool operator!=(const G4VExceptionHandler& right) const { return this != &right; }

  // Returns true when the program should abort, false to continue.
  virtual G4bool Notify(const char* originOfException, const char* exceptionCode,
                        G4ExceptionSeverity severity, const char* description) = 0;

 private:
  G4VExceptionHandler(const G4VExceptionHandler&) = delete;
  G4VExceptionHandler& operator=(const G4VExceptionHandler&) = delete;
};

#endif
