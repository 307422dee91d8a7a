#include "ToolReportLine.hh"

#include <algorithm>
#include <cctype>

bool IsFatalSeverity(G4ExceptionSeverity severity)
{
  return severity != JustWarning && severity != IgnoreTheIssue;
}

std::string SeverityName(G4ExceptionSeverity severity)
{
  switch (severity) {
    case FatalException:
      return "FatalException";
    case FatalErrorInArgument:
      return "FatalErrorInArgument";
    case RunMustBeAborted:
      return "RunMustBeAborted";
    case EventMustBeAborted:
      return "EventMustBeAborted";
    case JustWarning:
      return "JustWarning";
    case IgnoreTheIssue:
      return "IgnoreTheIssue";
  }
  return "UnknownSeverity(" + std::to_string(static_cast<int>(severity)) + ")";
}

namespace
{
bool IsWhiteSpace(char c)
{
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsLineEnd(char c)
{
  return c == '\n' || c == '\r';
}

// What an inner run of white space becomes on the folded line.
std::string FoldedRun(const std::string& run)
{
  if (std::any_of(run.begin(), run.end(), IsLineEnd)) {
    return "; ";
  }
  const bool onlyBlanks = run.find_first_not_of(' ') == std::string::npos;
  return onlyBlanks ? run : std::string(" ");
}
}  // namespace

std::string FoldToOneLine(const std::string& text)
{
  std::string folded;
  folded.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsWhiteSpace(text[i])) {
      folded += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsWhiteSpace(text[end])) {
      ++end;
    }
    const bool atEdge = folded.empty() || end == text.size();
    if (!atEdge) {
      folded += FoldedRun(text.substr(i, end - i));
    }
    i = end;
  }
  return folded;
}

std::string FormatReport(const std::string& tool, const char* origin, const char* code,
                         G4ExceptionSeverity severity, const char* description)
{
  return tool + ": " + SeverityName(severity) + ": " + (origin != nullptr ? origin : "") + ": " +
         (code != nullptr ? code : "") + ": " +
         FoldToOneLine(description != nullptr ? description : "");
}
