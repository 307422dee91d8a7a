// The one line that every tool of the project writes for a G4Exception
// report: "<tool>: <severity>: <origin>: <code>: <description>", with the
// description folded to one line, and what its parts are made of.
#ifndef TOOLREPORTLINE_HH
#define TOOLREPORTLINE_HH

#include <string>

#include "G4ExceptionSeverity.hh"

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
