// The command-line plumbing that the small tools share: usage errors reported
// as "<tool>: usage error: ...", operands taken one at a time, and the runs
// that end with the command line (--help, a usage error) ended alike.
#ifndef TOOLCOMMANDLINE_HH
#define TOOLCOMMANDLINE_HH

#include <optional>
#include <ostream>
#include <string>

#include "ToolExitStatus.hh"

// Writes "<tool>: usage error: <message>" on G4cerr. Returns false, so that a
// parser can end with `return ReportUsageError(...)`.
bool ReportUsageError(const std::string& tool, const std::string& message);

// Takes an argument that is not an option as the tool's one operand (a folder,
// a phantom file: `what` names it in the errors). Reports a usage error and
// returns false for an unknown option or a second operand.
bool TakeOperand(const std::string& tool, const std::string& argument, std::string& operand,
                 const std::string& what);

// A whole number, the whole text, from `lowest` to `largest`: in `count`,
// true; false (count unchanged) otherwise.
bool ParseCountWithin(const char* text, long lowest, long largest, long& count);

using UsagePrinter = void (*)(std::ostream& out);

// Ends the runs that end with the command line: after a usage error the
// usage goes to standard error and the status is kUsageErrorStatus, with
// --help it goes to standard output and the status is 0. Empty when the tool
// goes on to its work.
std::optional<int> StatusWithoutWork(bool commandLineGood, bool help, UsagePrinter printUsage);

#endif
