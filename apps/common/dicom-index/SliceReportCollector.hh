// Keeps the G4Exception reports made while one slice is read, instead of
// passing them to the application's handler: the index turns them into its
// own warnings. The handler installed before is back when this one is destroyed.
#ifndef SLICEREPORTCOLLECTOR_HH
#define SLICEREPORTCOLLECTOR_HH

#include <string>
#include <vector>

#include "G4ExceptionSeverity.hh"
#include "G4VExceptionHandler.hh"

// Remembers the handler installed before the collector; it is a base listed
// before G4VExceptionHandler, whose constructor installs the collector.
struct HandlerBeforeCollector
{
  HandlerBeforeCollector();
  G4VExceptionHandler* before;
};

class SliceReportCollector : private HandlerBeforeCollector, public G4VExceptionHandler
{
 public:
  struct Report
  {
    G4ExceptionSeverity severity;
    std::string origin;
    std::string code;
    std::string description;
  };

  SliceReportCollector() = default;
  ~SliceReportCollector() override;

  G4bool Notify(const char* originOfException, const char* exceptionCode,
                G4ExceptionSeverity severity, const char* description) override;

  void Clear() { reports_.clear(); }
  // The first report more serious than a warning, or nullptr.
  const Report* FirstFatal() const;

 private:
  std::vector<Report> reports_;
};

#endif
