// An exception handler that records every report and lets execution go on,
// so that tests can follow the paths taken when a handler returns. It
// installs itself on construction and puts the previous handler back when it
// is destroyed.
#ifndef RECORDINGEXCEPTIONHANDLER_HH
#define RECORDINGEXCEPTIONHANDLER_HH

#include <string>
#include <vector>

#include "G4ExceptionSeverity.hh"
#include "report/DicomScopedExceptionHandler.hh"

struct ExceptionReport
{
  std::string origin;
  std::string code;
  G4ExceptionSeverity severity;
  std::string description;
};

class RecordingExceptionHandler : public DicomScopedExceptionHandler
{
 public:
  G4bool Notify(const char* origin, const char* code, G4ExceptionSeverity severity,
                const char* description) override;

  const std::vector<ExceptionReport>& Reports() const { return reports_; }
  std::size_t Count() const { return reports_.size(); }
  // Number of reports whose origin equals the given text.
  std::size_t CountFrom(const std::string& origin) const;
  void Clear() { reports_.clear(); }

 private:
  std::vector<ExceptionReport> reports_;
};

#endif
