// The exception handler of the project's small command-line tools. Every
// G4Exception report becomes one line "<tool>: <severity>: <origin>: <code>:
// <description>" on G4cerr, and execution goes on: the code that raised a
// fatal report returns a failure, and the tool turns that into its exit status.
// The report line and its parts serve the hosts' own handlers as well, so that
// every tool of the project reports alike.
#ifndef TOOLEXCEPTIONHANDLER_HH
#define TOOLEXCEPTIONHANDLER_HH

#include <string>

#include "G4ExceptionSeverity.hh"
#include "G4VExceptionHandler.hh"

// Remembers the handler installed before ours. It is a base listed before
// G4VExceptionHandler, whose constructor installs the new handler.
struct EarlierExceptionHandler
{
  EarlierExceptionHandler();
  G4VExceptionHandler* earlier;
};

class ToolExceptionHandler : private EarlierExceptionHandler, public G4VExceptionHandler
{
 public:
  explicit ToolExceptionHandler(std::string toolName);
  ~ToolExceptionHandler() override;

  G4bool Notify(const char* originOfException, const char* exceptionCode,
                G4ExceptionSeverity severity, const char* description) override;

 private:
  std::string toolName_;
};

// The severity as its enumerator name, e.g. "FatalException".
std::string SeverityName(G4ExceptionSeverity severity);

// True for the severities that stop what the tool was doing: all but
// JustWarning and IgnoreTheIssue.
bool IsFatalSeverity(G4ExceptionSeverity severity);

// The text on one line, without leading or trailing white space: every run of
// white space that holds a line end becomes "; ", any other run that holds
// more than blanks (a tab) becomes one blank, and runs of blanks stay.
std::string FoldToOneLine(const std::string& text);

// "<tool>: <severity>: <origin>: <code>: <description>", the description
// folded to one line; a null text counts as empty.
std::string FormatReport(const std::string& tool, const char* origin, const char* code,
                         G4ExceptionSeverity severity, const char* description);

#endif
