// The exception handler of dicom-convert. Every report becomes one line on
// G4cerr; a fatal report ends the program with ExitStatus::FatalReport,
// except within a KeepGoing scope. The
// density warning that the converter raises once per voxel beyond the last
// material bound is shown a few times only, and the rest are counted and
// summed up in one line when the run ends (unless the handler is verbose).
#ifndef HOSTEXCEPTIONHANDLER_HH
#define HOSTEXCEPTIONHANDLER_HH

#include "G4VExceptionHandler.hh"

class HostExceptionHandler : public G4VExceptionHandler
{
 public:
  // Origin of the per-voxel warning, and how many of them are shown.
  static constexpr const char* kDensityWarningOrigin = "DicomHandler::GetMaterialIndex";
  static constexpr long kShownDensityWarnings = 5;

  explicit HostExceptionHandler(bool verbose);
  ~HostExceptionHandler() override;
  HostExceptionHandler(const HostExceptionHandler&) = delete;
  HostExceptionHandler& operator=(const HostExceptionHandler&) = delete;

  G4bool Notify(const char* originOfException, const char* exceptionCode,
                G4ExceptionSeverity severity, const char* description) override;

  // While one exists, a fatal report is shown and execution goes on. It
  // serves the steps around the conversion (the index, the previews), whose
  // code returns a failure of its own after a fatal report, so that the host
  // can end with the status that names the step.
  class KeepGoing
  {
   public:
    explicit KeepGoing(HostExceptionHandler& handler);
    ~KeepGoing();
    KeepGoing(const KeepGoing&) = delete;
    KeepGoing& operator=(const KeepGoing&) = delete;

   private:
    HostExceptionHandler& handler;
    G4bool endedBefore;
  };

  // Writes the line with the number of density warnings not shown, once, if
  // there were any. Also called at process exit, so that the count is not lost
  // when the library ends the process itself.
  void ReportSuppressedWarnings();

 private:
  G4bool ShouldShow(const char* originOfException, G4ExceptionSeverity severity);
  [[noreturn]] void EndProgram();

  G4bool verbose;
  G4bool fatalEndsProgram = true;
  long densityWarnings = 0;
  G4bool suppressedReported = false;
};

#endif
