// The exception handler of the project's small command-line tools. Every
// G4Exception report becomes one line "<tool>: <severity>: <origin>: <code>:
// <description>" on G4cerr, and execution goes on: the code that raised a
// fatal report returns a failure, and the tool turns that into its exit status.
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
const char* SeverityName(G4ExceptionSeverity severity);

// The text with every run of line ends (and the blanks around them) folded
// into "; ", and without leading or trailing white space.
std::string FoldToOneLine(const std::string& text);

#endif
