// Every report the converter makes goes through here, so that a conversion
// can tell its host what it reported.
//
// Issue() hands a report to G4Exception unchanged (origin, code, severity
// and description are what hosts have always seen) and, while a Tally is
// alive, counts it there by code first: the exception handler may end the
// process, and a report is counted when it is made. Log() is where the
// progress lines of a run go: the stream the innermost Tally was given, or
// G4cout.
//
// Tallies nest; each one counts what is reported while it is the innermost
// of its thread.
#ifndef DicomReport_h
#define DicomReport_h 1

#include <exception>
#include <new>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "globals.hh"

namespace DicomReport
{
void Issue(const char* origin, const char* code, G4ExceptionSeverity severity,
           const char* description);
void Issue(const char* origin, const char* code, G4ExceptionSeverity severity,
           G4ExceptionDescription& description);

std::ostream& Log();

// The report of an allocation that failed (FatalException, "Out of
// memory") while the library was doing what `doing` names; returns its
// description.
G4String ReportOutOfMemory(const char* origin, const G4String& doing,
                           const std::exception& failure);

// Runs `step`. An allocation that fails inside it (std::bad_alloc,
// std::length_error) ends the step there, once its stack has unwound (the
// files it had in progress removed): it is reported from `origin`, naming
// what `doing()` gives (called only then, so a caller may keep it up to date
// as the step goes on, and nothing is allocated for it beforehand), and
// that report's description is returned. Empty when the step ran to its end.
template <class Doing, class Step>
G4String UnlessOutOfMemory(const char* origin, const Doing& doing, const Step& step)
{
  try {
    step();
  }
  catch (const std::bad_alloc& failure) {
    return ReportOutOfMemory(origin, doing(), failure);
  }
  catch (const std::length_error& failure) {
    return ReportOutOfMemory(origin, doing(), failure);
  }
  return {};
}

// The reports of one code (and severity) made while a tally was counting.
struct Count
{
  G4String code;
  G4ExceptionSeverity severity;
  G4int count;
};

class Tally
{
 public:
  // Progress lines go to `log` while the tally lives; to the enclosing
  // tally's stream (or G4cout) when it is null.
  explicit Tally(std::ostream* log);
  ~Tally();
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;

  // One entry per code and severity, in the order they were first reported.
  const std::vector<Count>& Counts() const { return counts; }
  // Reports counted so far: a caller notes it before a step to know whether
  // the step reported anything.
  G4int Total() const { return total; }
  // The description of the last report counted; empty before the first.
  const G4String& LastDescription() const { return lastDescription; }

  void Add(const char* code, G4ExceptionSeverity severity, const char* description);
  std::ostream& LogStream() const;

 private:
  std::ostream* log;
  Tally* enclosing;
  std::vector<Count> counts;
  G4int total = 0;
  G4String lastDescription;
};
}  // namespace DicomReport

#endif
