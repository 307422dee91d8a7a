#include "report/DicomReport.hh"

#include <cstring>

#include "report/DicomReportNames.hh"

namespace
{
// A host may convert in several threads at once, each with its own tally.
thread_local DicomReport::Tally* innermost = nullptr;

void CountInTally(const char* code, G4ExceptionSeverity severity, const char* description)
{
  if (innermost != nullptr) {
    innermost->Add(code, severity, description);
  }
}
}  // namespace

namespace DicomReport
{
void Issue(const char* origin, const char* code, G4ExceptionSeverity severity,
           const char* description)
{
  CountInTally(code, severity, description);
  G4Exception(origin, code, severity, description);
}

void Issue(const char* origin, const char* code, G4ExceptionSeverity severity,
           G4ExceptionDescription& description)
{
  CountInTally(code, severity, description.str().c_str());
  G4Exception(origin, code, severity, description);
}

G4String ReportOutOfMemory(const char* origin, const G4String& doing, const std::exception& failure)
{
  G4ExceptionDescription description;
  description << "there is not enough memory for " << doing << " (" << failure.what()
              << "): it stops there, and what it had in progress is not written";
  DicomReport::Issue(origin, DicomCode::kOutOfMemory, FatalException, description);
  return description.str();
}

std::ostream& Log()
{
  return innermost != nullptr ? innermost->LogStream() : G4cout;
}

Tally::Tally(std::ostream* logStream) : log(logStream), enclosing(innermost)
{
  innermost = this;
}

Tally::~Tally()
{
  innermost = enclosing;
}

std::ostream& Tally::LogStream() const
{
  if (log != nullptr) {
    return *log;
  }
  return enclosing != nullptr ? enclosing->LogStream() : G4cout;
}

void Tally::Add(const char* code, G4ExceptionSeverity severity, const char* description)
{
  ++total;
  lastDescription = description;
  for (Count& count : counts) {
    if (count.severity == severity && std::strcmp(count.code.c_str(), code) == 0) {
      ++count.count;
      return;
    }
  }
  counts.push_back({code, severity, 1});
}
}  // namespace DicomReport
