#include "ToolExceptionHandler.hh"

#include <utility>

#include "G4StateManager.hh"
#include "G4ios.hh"

EarlierExceptionHandler::EarlierExceptionHandler()
    : earlier(G4StateManager::GetStateManager()->GetExceptionHandler())
{
}

ToolExceptionHandler::ToolExceptionHandler(std::string toolName) : toolName_(std::move(toolName)) {}

ToolExceptionHandler::~ToolExceptionHandler()
{
  G4StateManager* manager = G4StateManager::GetStateManager();
  if (manager->GetExceptionHandler() == this) {
    manager->SetExceptionHandler(earlier);
  }
}

G4bool ToolExceptionHandler::Notify(const char* originOfException, const char* exceptionCode,
                                    G4ExceptionSeverity severity, const char* description)
{
  G4cerr << toolName_ << ": " << SeverityName(severity) << ": " << originOfException << ": "
         << exceptionCode << ": " << FoldToOneLine(description) << G4endl;
  return false;
}

const char* SeverityName(G4ExceptionSeverity severity)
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
  return "UnknownSeverity";
}

std::string FoldToOneLine(const std::string& text)
{
  std::string folded;
  bool pendingBreak = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      pendingBreak = true;
      continue;
    }
    if (pendingBreak && (c == ' ' || c == '\t')) {
      continue;
    }
    if (pendingBreak) {
      while (!folded.empty() && (folded.back() == ' ' || folded.back() == '\t')) {
        folded.pop_back();
      }
      if (!folded.empty()) {
        folded += "; ";
      }
      pendingBreak = false;
    }
    folded += c;
  }
  while (!folded.empty() && (folded.back() == ' ' || folded.back() == '\t')) {
    folded.pop_back();
  }
  const auto first = folded.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : folded.substr(first);
}
