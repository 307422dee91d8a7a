#include "G4UIcommandTree.hh"

#include <algorithm>

#include "G4Exception.hh"
#include "G4UIcommand.hh"
#include "G4ios.hh"

namespace
{
// Puts into rest the part of path below the directory dir; false when the
// path does not lie in that directory.
G4bool PathBelow(const G4String& path, const G4String& dir, G4String& rest)
{
  if (path.compare(0, dir.size(), dir) != 0) {
    return false;
  }
  rest = path.substr(dir.size());
  return true;
}

void RefuseCommand(const G4String& commandPath, const char* code, const char* reason)
{
  G4ExceptionDescription ed;
  ed << "Command <" << commandPath << "> " << reason << " New command is not added.";
  G4Exception("G4UIcommandTree::AddNewCommand", code, JustWarning, ed);
}
}  // namespace

G4UIcommandTree::G4UIcommandTree(const char* thePathName) : pathName(thePathName) {}

G4UIcommandTree::~G4UIcommandTree() = default;

// The sub-directory named by the first component of remainingPath, which
// holds at least one '/'.
G4UIcommandTree* G4UIcommandTree::SubTreeFor(const G4String& remainingPath) const
{
  const G4String nextPath = pathName + remainingPath.substr(0, remainingPath.find('/') + 1);
  for (const auto& t : tree) {
    if (t->pathName == nextPath) {
      return t.get();
    }
  }
  return nullptr;
}

void G4UIcommandTree::AddNewCommand(G4UIcommand* newCommand, G4bool workerThreadOnly)
{
  const G4String& commandPath = newCommand->GetCommandPath();
  G4String remaining;
  if (!PathBelow(commandPath, pathName, remaining)) {
    RefuseCommand(commandPath, "UI_ComTree_002", "is not an absolute path.");
    return;
  }
  if (remaining.empty()) {
    if (guidance == nullptr) {
      guidance = newCommand;
      if (workerThreadOnly) {
        newCommand->SetWorkerThreadOnly();
      }
    }
    return;
  }
  const std::size_t slash = remaining.find('/');
  if (slash == 0) {
    // An empty path component ("//") could never be reached by ApplyCommand,
    // which collapses doubled slashes.
    RefuseCommand(commandPath, "UI_ComTree_002", "has an empty path component.");
    return;
  }
  if (slash == std::string::npos) {
    for (const G4UIcommand* existing : command) {
      if (existing->GetCommandName() == remaining) {
        RefuseCommand(commandPath, "UI_ComTree_001", "already exist.");
        return;
      }
    }
    if (workerThreadOnly) {
      newCommand->SetWorkerThreadOnly();
    }
    command.push_back(newCommand);
    return;
  }
  G4UIcommandTree* sub = SubTreeFor(remaining);
  if (sub == nullptr) {
    const G4String nextPath = pathName + remaining.substr(0, slash + 1);
    tree.push_back(std::make_unique<G4UIcommandTree>(nextPath.c_str()));
    sub = tree.back().get();
  }
  sub->AddNewCommand(newCommand, workerThreadOnly);
}

void G4UIcommandTree::RemoveCommand(G4UIcommand* aCommand, G4bool workerThreadOnly)
{
  G4String remaining;
  if (!PathBelow(aCommand->GetCommandPath(), pathName, remaining)) {
    return;
  }
  if (remaining.empty()) {
    if (guidance == aCommand) {
      guidance = nullptr;
    }
    return;
  }
  if (remaining.find('/') == std::string::npos) {
    command.erase(std::remove(command.begin(), command.end(), aCommand), command.end());
    return;
  }
  G4UIcommandTree* sub = SubTreeFor(remaining);
  if (sub == nullptr) {
    return;
  }
  sub->RemoveCommand(aCommand, workerThreadOnly);
  if (sub->IsEmpty()) {
    tree.erase(
        std::find_if(tree.begin(), tree.end(), [sub](const auto& t) { return t.get() == sub; }));
  }
}

G4UIcommand* G4UIcommandTree::FindPath(const char* commandPath) const
{
  G4String remaining;
  if (!PathBelow(commandPath, pathName, remaining)) {
    return nullptr;
  }
  if (remaining.find('/') == std::string::npos) {
    for (G4UIcommand* c : command) {
      if (c->GetCommandName() == remaining) {
        return c;
      }
    }
    return nullptr;
  }
  const G4UIcommandTree* sub = SubTreeFor(remaining);
  return sub != nullptr ? sub->FindPath(commandPath) : nullptr;
}

G4UIcommandTree* G4UIcommandTree::FindCommandTree(const char* commandPath)
{
  G4String dir = commandPath;
  if (dir.empty() || dir.back() != '/') {
    dir += "/";
  }
  if (dir == pathName) {
    return this;
  }
  G4String remaining;
  if (!PathBelow(dir, pathName, remaining)) {
    return nullptr;
  }
  G4UIcommandTree* sub = SubTreeFor(remaining);
  return sub != nullptr ? sub->FindCommandTree(dir.c_str()) : nullptr;
}

G4UIcommandTree* G4UIcommandTree::GetTree(const char* comNameC)
{
  for (const auto& t : tree) {
    if (t->pathName == comNameC) {
      return t.get();
    }
  }
  return nullptr;
}

G4String G4UIcommandTree::GetTitle() const
{
  return guidance != nullptr ? guidance->GetTitle() : G4String("...Title not available...");
}

void G4UIcommandTree::ListCurrent() const
{
  G4cout << "Command directory path : " << pathName << G4endl;
  if (guidance != nullptr) {
    for (std::size_t i = 0; i < guidance->GetGuidanceEntries(); ++i) {
      G4cout << guidance->GetGuidanceLine(static_cast<G4int>(i)) << G4endl;
    }
  }
  G4cout << G4endl << " Sub-directories : " << G4endl;
  for (const auto& t : tree) {
    G4cout << "   " << t->GetPathName() << "   " << t->GetTitle() << G4endl;
  }
  G4cout << " Commands : " << G4endl;
  for (const G4UIcommand* c : command) {
    G4cout << "   " << c->GetCommandName() << " * " << c->GetTitle() << G4endl;
  }
}
