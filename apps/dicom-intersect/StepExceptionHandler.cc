#include "StepExceptionHandler.hh"

#include <cstdlib>
#include <utility>

#include "G4StateManager.hh"
#include "G4ios.hh"
#include "ToolExceptionHandler.hh"

StepExceptionHandler::~StepExceptionHandler()
{
  // Geant4 does not uninstall a handler that goes away; leave no dangling one.
  G4StateManager* stateManager = G4StateManager::GetStateManager();
  if (stateManager->GetExceptionHandler() == this)
    stateManager->SetExceptionHandler(nullptr);
}

void StepExceptionHandler::BeginStep(std::string what, ExitStatus statusOnFatalReport)
{
  step = std::move(what);
  statusOnFatal = statusOnFatalReport;
}

G4bool StepExceptionHandler::Notify(const char* originOfException, const char* exceptionCode,
                                    G4ExceptionSeverity severity, const char* description)
{
  const bool fatal = IsFatalSeverity(severity);
  G4cerr << kHostPrefix << step << (fatal ? " failed: " : ": ") << SeverityName(severity) << ": "
         << originOfException << ": " << exceptionCode << ": "
         << FoldToOneLine(description != nullptr ? description : "") << G4endl;
  if (!fatal)
    return false;
  G4cout.flush();
  G4cerr.flush();
  // std::exit, not abort: a fatal report is a failed step, not a crash.
  std::exit(ExitCode(statusOnFatal));
}
