#include "ToolExceptionHandler.hh"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "G4ios.hh"

ToolExceptionHandler::ToolExceptionHandler(std::string toolName) : toolName_(std::move(toolName)) {}

G4bool ToolExceptionHandler::Notify(const char* originOfException, const char* exceptionCode,
                                    G4ExceptionSeverity severity, const char* description)
{
  if (ShouldShow(originOfException, severity)) {
    G4cerr << FormatReport(ReportingName(severity), originOfException, exceptionCode, severity,
                           description)
           << G4endl;
  }
  if (IsFatalSeverity(severity) && statusOnFatal_) {
    EndProgram(*statusOnFatal_);
  }
  return false;  // a warning, or code that handles its own failure: go on
}

void ToolExceptionHandler::EndOnFatalReport(int status)
{
  statusOnFatal_ = status;
}

void ToolExceptionHandler::BeginStep(std::string step, int statusOnFatalReport)
{
  step_ = std::move(step);
  statusOnFatal_ = statusOnFatalReport;
}

void ToolExceptionHandler::LimitRepeatedWarnings(std::string origin, long shown)
{
  limits_.push_back({std::move(origin), shown, 0});
}

void ToolExceptionHandler::ReportSuppressedWarnings()
{
  if (suppressedReported_) {
    return;
  }
  for (const WarningLimit& limit : limits_) {
    const long hidden = limit.count - limit.shown;
    if (hidden <= 0) {
      continue;
    }
    suppressedReported_ = true;
    G4cerr << toolName_ << ": " << hidden << " further " << SeverityName(JustWarning)
           << " reports from " << limit.origin << " not shown (" << limit.count
           << " in all; --verbose shows every report)" << G4endl;
  }
}

ToolExceptionHandler::KeepGoing::KeepGoing(ToolExceptionHandler& handler)
    : handler_(handler), endedBefore_(handler.statusOnFatal_)
{
  handler_.statusOnFatal_.reset();
}

ToolExceptionHandler::KeepGoing::~KeepGoing()
{
  handler_.statusOnFatal_ = endedBefore_;
}

G4bool ToolExceptionHandler::ShouldShow(const char* originOfException, G4ExceptionSeverity severity)
{
  if (IsFatalSeverity(severity) || originOfException == nullptr) {
    return true;
  }
  const auto limit = std::find_if(limits_.begin(), limits_.end(), [&](const WarningLimit& entry) {
    return entry.origin == originOfException;
  });
  if (limit == limits_.end()) {
    return true;
  }
  ++limit->count;
  return limit->count <= limit->shown;
}

std::string ToolExceptionHandler::ReportingName(G4ExceptionSeverity severity) const
{
  if (step_.empty()) {
    return toolName_;
  }
  return toolName_ + ": " + step_ + (IsFatalSeverity(severity) ? " failed" : "");
}

void ToolExceptionHandler::EndProgram(int status)
{
  ReportSuppressedWarnings();
  G4cout.flush();
  G4cerr.flush();
  std::exit(status);
}
