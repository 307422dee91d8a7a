// The host's exception handler. The host names each step it takes (reading
// the phantom, placing a solid, a command) before taking it; a warning is
// written as one line and the step goes on, while a fatal report is written
// as one line naming the step and ends the program with the step's exit
// status, so that nothing runs on after a failed step.
#ifndef STEPEXCEPTIONHANDLER_HH
#define STEPEXCEPTIONHANDLER_HH

#include <string>

#include "G4ExceptionSeverity.hh"
#include "G4VExceptionHandler.hh"
#include "IntersectHost.hh"

class StepExceptionHandler : public G4VExceptionHandler
{
 public:
  StepExceptionHandler() = default;
  ~StepExceptionHandler() override;

  void BeginStep(std::string what, ExitStatus statusOnFatalReport);

  G4bool Notify(const char* originOfException, const char* exceptionCode,
                G4ExceptionSeverity severity, const char* description) override;

 private:
  std::string step = "starting";
  ExitStatus statusOnFatal = ExitStatus::CommandFailed;
};

#endif
