#include "HostOutput.hh"

#include <cctype>

const std::vector<ExitStatusInfo>& ExitStatusTable()
{
  static const std::vector<ExitStatusInfo> table = {
      {ExitStatus::Success, "conversion finished"},
      {ExitStatus::DriverFileMissing, "Data.dat missing in DIR"},
      {ExitStatus::UsageError, "wrong command line"},
      {ExitStatus::DirectoryUnusable, "DIR can't be entered"},
      {ExitStatus::FatalReport, "a fatal error report stopped the conversion"},
      {ExitStatus::SlicesSkipped, "some listed slices were not converted (files missing)"},
      {ExitStatus::IndexNotWritten, "--index wrote no Data.dat (nothing converted)"},
      {ExitStatus::PreviewNotWritten, "--preview could not write an image"},
      {ExitStatus::DicomFramingError, "a DICOM file could not be framed"}};
  return table;
}

int ExitCode(ExitStatus status)
{
  return static_cast<int>(status);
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
  }
  return "UnknownSeverity(" + std::to_string(static_cast<int>(severity)) + ")";
}

namespace
{
bool IsWhiteSpace(char c)
{
  return std::isspace(static_cast<unsigned char>(c)) != 0;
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
    // A run of white space: kept as it is when it is made of blanks only.
    std::size_t end = i;
    bool onlyBlanks = true;
    while (end < text.size() && IsWhiteSpace(text[end])) {
      onlyBlanks = onlyBlanks && text[end] == ' ';
      ++end;
    }
    const bool atEdge = folded.empty() || end == text.size();
    if (!atEdge) {
      folded += onlyBlanks ? text.substr(i, end - i) : std::string(" ");
    }
    i = end;
  }
  return folded;
}

std::string FormatReport(const char* origin, const char* code, G4ExceptionSeverity severity,
                         const char* description)
{
  return std::string(kHostPrefix) + SeverityName(severity) + ": " + (origin ? origin : "") + ": " +
         (code ? code : "") + ": " + FoldToOneLine(description ? description : "");
}
