#include "HostExceptionHandler.hh"

#include <cstdlib>
#include <cstring>

#include "G4StateManager.hh"
#include "G4ios.hh"
#include "HostOutput.hh"
#include "ToolExceptionHandler.hh"

namespace
{
// The handler that is installed, for the exit hook below.
HostExceptionHandler* activeHandler = nullptr;

void ReportSuppressedAtExit()
{
  if (activeHandler != nullptr) {
    activeHandler->ReportSuppressedWarnings();
  }
}
}  // namespace

HostExceptionHandler::HostExceptionHandler(bool beVerbose) : verbose(beVerbose)
{
  // G4VExceptionHandler's constructor has installed this handler.
  static const bool hookRegistered = std::atexit(ReportSuppressedAtExit) == 0;
  static_cast<void>(hookRegistered);
  activeHandler = this;
}

HostExceptionHandler::~HostExceptionHandler()
{
  // Geant4 does not uninstall a handler that goes away; leave no dangling one.
  G4StateManager* stateManager = G4StateManager::GetStateManager();
  if (stateManager->GetExceptionHandler() == this) {
    stateManager->SetExceptionHandler(nullptr);
  }
  if (activeHandler == this) {
    activeHandler = nullptr;
  }
}

G4bool HostExceptionHandler::Notify(const char* originOfException, const char* exceptionCode,
                                    G4ExceptionSeverity severity, const char* description)
{
  if (ShouldShow(originOfException, severity)) {
    G4cerr << FormatReport(kHostName, originOfException, exceptionCode, severity, description)
           << G4endl;
  }
  if (IsFatalSeverity(severity) && fatalEndsProgram) {
    EndProgram();
  }
  return false;  // a warning, or a step that handles its own failure: go on
}

HostExceptionHandler::KeepGoing::KeepGoing(HostExceptionHandler& keptHandler)
    : handler(keptHandler), endedBefore(keptHandler.fatalEndsProgram)
{
  handler.fatalEndsProgram = false;
}

HostExceptionHandler::KeepGoing::~KeepGoing()
{
  handler.fatalEndsProgram = endedBefore;
}

void HostExceptionHandler::ReportSuppressedWarnings()
{
  const long hidden = densityWarnings - kShownDensityWarnings;
  if (suppressedReported || verbose || hidden <= 0) {
    return;
  }
  suppressedReported = true;
  G4cerr << kHostPrefix << hidden << " further " << SeverityName(JustWarning) << " reports from "
         << kDensityWarningOrigin << " not shown (" << densityWarnings
         << " in all; --verbose shows every report)" << G4endl;
}

G4bool HostExceptionHandler::ShouldShow(const char* originOfException, G4ExceptionSeverity severity)
{
  if (verbose || IsFatalSeverity(severity) || originOfException == nullptr ||
      std::strcmp(originOfException, kDensityWarningOrigin) != 0) {
    return true;
  }
  ++densityWarnings;
  return densityWarnings <= kShownDensityWarnings;
}

void HostExceptionHandler::EndProgram()
{
  ReportSuppressedWarnings();
  G4cout.flush();
  G4cerr.flush();
  // std::exit, not abort: a fatal report is a failed conversion, not a crash.
  std::exit(ExitCode(ExitStatus::FatalReport));
}
