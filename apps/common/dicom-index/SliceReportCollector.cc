#include "SliceReportCollector.hh"

#include "G4StateManager.hh"

HandlerBeforeCollector::HandlerBeforeCollector()
    : before(G4StateManager::GetStateManager()->GetExceptionHandler())
{
}

SliceReportCollector::~SliceReportCollector()
{
  G4StateManager* manager = G4StateManager::GetStateManager();
  if (manager->GetExceptionHandler() == this) {
    manager->SetExceptionHandler(before);
  }
}

G4bool SliceReportCollector::Notify(const char* originOfException, const char* exceptionCode,
                                    G4ExceptionSeverity severity, const char* description)
{
  reports_.push_back({severity, originOfException, exceptionCode, description});
  return false;
}

const SliceReportCollector::Report* SliceReportCollector::FirstFatal() const
{
  for (const Report& report : reports_) {
    if (report.severity != JustWarning) {
      return &report;
    }
  }
  return nullptr;
}
