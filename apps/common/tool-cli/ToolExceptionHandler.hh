// The exception handler of every command-line tool of the project. Each
// G4Exception report becomes one line on G4cerr (ToolReportLine.hh), and by
// default execution goes on: the code that raised a fatal report returns a
// failure, and the tool turns that into its exit status. A tool can ask for
// more:
//  - EndOnFatalReport: a fatal report ends the program with a given status
//    (dicom-convert), except within a KeepGoing scope;
//  - BeginStep: the lines name the step the tool is taking, "<tool>: <step>:
//    ..." or "<tool>: <step> failed: ...", and a fatal report ends the program
//    with the step's status (dicom-intersect);
//  - LimitRepeatedWarnings: of the warnings from one origin only the first
//    few are shown and the rest counted, the count written in one line at the
//    end (dicom-convert's per-voxel density warning, unless --verbose).
#ifndef TOOLEXCEPTIONHANDLER_HH
#define TOOLEXCEPTIONHANDLER_HH

#include <optional>
#include <string>
#include <vector>

#include "G4ExceptionSeverity.hh"
#include "ToolReportLine.hh"
#include "report/DicomScopedExceptionHandler.hh"

// Installed while it lives, the earlier handler put back after.
class ToolExceptionHandler : public DicomScopedExceptionHandler
{
 public:
  explicit ToolExceptionHandler(std::string toolName);

  G4bool Notify(const char* originOfException, const char* exceptionCode,
                G4ExceptionSeverity severity, const char* description) override;

  // From now on a fatal report ends the program with `status`, after its
  // line and the count of the warnings not shown (std::exit, not abort: a
  // fatal report is a failed run, not a crash).
  void EndOnFatalReport(int status);

  // Names the step the tool takes now in every line, and ends the program
  // with `statusOnFatalReport` on a fatal report, so that nothing runs on
  // after a failed step.
  void BeginStep(std::string step, int statusOnFatalReport);

  // Shows the first `shown` reports from `origin` that are not fatal and
  // counts the rest. The count is written by ReportSuppressedWarnings, which
  // a fatal report that ends the program calls as well.
  void LimitRepeatedWarnings(std::string origin, long shown);

  // Writes, once, a line for every origin with reports that were not shown.
  void ReportSuppressedWarnings();

  // While one exists, a fatal report is shown and execution goes on. It
  // serves the steps whose code returns a failure of its own after a fatal
  // report, so that the tool can end with the status that names the step.
  class KeepGoing
  {
   public:
    explicit KeepGoing(ToolExceptionHandler& handler);
    ~KeepGoing();
    KeepGoing(const KeepGoing&) = delete;
    KeepGoing& operator=(const KeepGoing&) = delete;

   private:
    ToolExceptionHandler& handler_;
    std::optional<int> endedBefore_;
  };

 private:
  struct WarningLimit
  {
    std::string origin;
    long shown;
    long count;
  };

  G4bool ShouldShow(const char* originOfException, G4ExceptionSeverity severity);
  std::string ReportingName(G4ExceptionSeverity severity) const;
  [[noreturn]] void EndProgram(int status);

  std::string toolName_;
  std::string step_;                  // empty: the lines name no step
  std::optional<int> statusOnFatal_;  // empty: a fatal report lets the program go on
  std::vector<WarningLimit> limits_;
  G4bool suppressedReported_ = false;
};

#endif
