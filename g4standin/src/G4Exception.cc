#include "G4Exception.hh"

#include <cstdlib>
#include <string>

#include "G4StateManager.hh"
#include "G4VExceptionHandler.hh"
#include "G4ios.hh"

namespace
{
const char* TrailerFor(G4ExceptionSeverity severity)
{
  switch (severity) {
    case FatalException:
      return "*** Fatal Exception ***";
    case FatalErrorInArgument:
      return "*** Fatal Error In Argument ***";
    case RunMustBeAborted:
      return "*** Run Must Be Aborted ***";
    case EventMustBeAborted:
      return "*** Event Must Be Aborted ***";
    case JustWarning:
      break;
  }
  return "*** This is just a warning message. ***";
}

// What Geant4 prints when no exception handler is installed.
void ReportWithoutHandler(const char* origin, const char* code, G4ExceptionSeverity severity,
                          const char* description)
{
  const std::string message = std::string("\n*** ExceptionHandler is not defined ***\n") +
                              "*** G4Exception : " + code + "\n" + "      issued by : " + origin +
                              "\n" + description + "\n";
  if (severity == JustWarning) {
    G4cout << "\n-------- WWWW ------- G4Exception-START -------- WWWW -------" << message
           << TrailerFor(severity) << "\n-------- WWWW -------- G4Exception-END --------- WWWW -------\n"
           << G4endl;
  }
  else {
    G4cerr << "\n-------- EEEE ------- G4Exception-START -------- EEEE -------" << message
           << TrailerFor(severity) << "\n-------- EEEE -------- G4Exception-END --------- EEEE -------\n"
           << G4endl;
  }
}
}  // namespace

void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, const char* description)
{
  G4VExceptionHandler* handler = G4StateManager::GetStateManager()->GetExceptionHandler();
  G4bool toBeAborted = true;
  if (handler != nullptr) {
    toBeAborted = handler->Notify(originOfException, exceptionCode, severity, description);
  }
  else {
    ReportWithoutHandler(originOfException, exceptionCode, severity, description);
    toBeAborted = severity != JustWarning;
  }
  if (!toBeAborted) {
    return;
  }
  if (G4StateManager::GetStateManager()->SetNewState(G4State_Abort)) {
    G4cerr << G4endl << "*** G4Exception: Aborting execution ***" << G4endl;
    std::abort();
  }
  G4cerr << G4endl << "*** G4Exception: Abortion suppressed ***" << G4endl
         << "*** No guarantee for further execution ***" << G4endl;
}

void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, G4ExceptionDescription& description)
{
  const std::string text = description.str();
  G4Exception(originOfException, exceptionCode, severity, text.c_str());
}

void G4Exception(const char* originOfException, const char* exceptionCode,
                 G4ExceptionSeverity severity, G4ExceptionDescription& description,
                 const char* comments)
{
  description << comments << G4endl;
  G4Exception(originOfException, exceptionCode, severity, description);
}
