// Geant4's error reporting. With an exception handler installed through
// G4StateManager the handler decides everything; without one, the report is
// printed in Geant4's banners and every severity but JustWarning and
// IgnoreTheIssue (which prints nothing) aborts the program.
#ifndef G4EXCEPTION_HH
#define G4EXCEPTION_HH

#include <sstream>

#include "G4ExceptionSeverity.hh"

using G4ExceptionDescription = std::ostringstream;

void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, const char* description);
void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, G4ExceptionDescription& description);
void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, G4ExceptionDescription& description,
                 const char* comments);

#endif
