#include "RecordingExceptionHandler.hh"

#include <algorithm>

G4bool RecordingExceptionHandler::Notify(const char* origin, const char* code,
                                         G4ExceptionSeverity severity, const char* description)
{
  reports_.push_back({origin, code, severity, description});
  return false;
}

std::size_t RecordingExceptionHandler::CountFrom(const std::string& origin) const
{
  return static_cast<std::size_t>(
      std::count_if(reports_.begin(), reports_.end(),
                    [&](const ExceptionReport& r) { return r.origin == origin; }));
}
