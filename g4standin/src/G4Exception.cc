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
    default:
      return "*** This is just a warning message. ***";
  }
}

// What Geant4 prints when no exception handler is installed: errors on
// G4cerr between "EEEE" banners, warnings on G4cout between "WWWW" ones.
// Returns whether the program is to abort.
G4bool ReportWithoutHandler(const char* origin, const char* code, G4ExceptionSeverity severity,
                            const char* description)
{
  if (severity == IgnoreTheIssue) {
    return false;
  }
  const G4bool isWarning = severity == JustWarning;
  const std::string mark = isWarning ? "WWWW" : "EEEE";
  std::ostream& os = isWarning ? G4cout : G4cerr;
  os << "\n-------- " << mark << " ------- G4Exception-START -------- " << mark << " -------\n"
     << "\n*** ExceptionHandler is not defined ***\n"
     << "*** G4Exception : " << code << "\n"
     << "      issued by : " << origin << "\n"
     << description << "\n"
     << TrailerFor(severity) << "\n-------- " << mark << " ------- G4Exception-END -------- "
     << mark << " -------\n"
     << G4endl;
  return !isWarning;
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
    toBeAborted = ReportWithoutHandler(originOfException, exceptionCode, severity, description);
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
