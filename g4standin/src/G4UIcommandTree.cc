/*
 * Files commands in a tree of directories, where a node holds its commands, its child nodes and
 * the command that describes the directory itself. Adding, removing and finding share one descent:
 * cut this node's pathName off the full path and, if a '/' remains, hand the full path to the
 * child for the next directory. Nodes own their children, while commands are plain pointers that
 * the tree does not delete.
 */
#include "G4UIcommandTree.hh"

#include <algorithm>

G4UIcommandTree::G4UIcommandTree(const char* thePathName) : pathName(thePathName) {}

G4UIcommandTree::~G4UIcommandTree() = default;

G4bool G4UIcommandTree::operator==(const G4UIcommandTree& right) const
{
  return pathName == right.GetPathName();
}

G4bool G4UIcommandTree::operator!=(const G4UIcommandTree& right) const
{
  return pathName != right.GetPathName();
}

G4String G4UIcommandTree::Remaining(const G4String& path) const
{
  // Cuts by length without comparing, so path must begin with pathName: in "/run/", "/run/beamOn"
  // leaves "beamOn".
  G4String rest = path;
  rest.erase(0, pathName.length());
  return rest;
}

G4String G4UIcommandTree::NextPath(const G4String& remainingPath) const
{
  // The '/' is kept, as node names end in one: "/gun/" with "ion/set" gives "/gun/ion/". Callers
  // first check that a '/' remains; without one the result would be pathName itself.
  return pathName + remainingPath.substr(0, remainingPath.find('/') + 1);
}

G4UIcommandTree* G4UIcommandTree::SubTree(const G4String& nextPath) const
{
  for (const auto& t : tree) {
    if (t->GetPathName() == nextPath) {
      return t.get();
    }
  }
  return nullptr;
}

void G4UIcommandTree::AddNewCommand(G4UIcommand* newCommand, G4bool workerThreadOnly)
{
  const G4String remaining = Remaining(newCommand->GetCommandPath());
  // The path is this directory's own, so the command becomes its guidance; the first one filed
  // stays.
  if (remaining.empty()) {
    if (guidance == nullptr) {
      guidance = newCommand;
      if (workerThreadOnly) {
        newCommand->SetWorkerThreadOnly();
      }
    }
    return;
  }
  if (remaining.find('/') == std::string::npos) {
    // A name already present keeps its first command; the newcomer is neither filed nor marked as
    // worker-only.
    for (const G4UIcommand* existing : command) {
      if (existing->GetCommandName() == remaining) {
        return;
      }
    }
    if (workerThreadOnly) {
      newCommand->SetWorkerThreadOnly();
    }
    command.push_back(newCommand);
    return;
  }
  const G4String nextPath = NextPath(remaining);
  G4UIcommandTree* sub = SubTree(nextPath);
  // Missing directories are made on the way down: filing "/a/b/c" from "/" creates "/a/" and then
  // "/a/b/".
  if (sub == nullptr) {
    tree.push_back(std::make_unique<G4UIcommandTree>(nextPath.c_str()));
    sub = tree.back().get();
  }
  sub->AddNewCommand(newCommand, workerThreadOnly);
}

void G4UIcommandTree::RemoveCommand(G4UIcommand* aCommand, G4bool workerThreadOnly)
{
  // Removal limited to worker threads leaves unmarked commands in place.
  if (workerThreadOnly && !aCommand->IsWorkerThreadOnly()) {
    return;
  }
  const G4String remaining = Remaining(aCommand->GetCommandPath());
  if (remaining.empty()) {
    guidance = nullptr;
    return;
  }
  if (remaining.find('/') == std::string::npos) {
    const auto named = std::find_if(command.begin(), command.end(), [&](const G4UIcommand* c) {
      return c->GetCommandName() == remaining;
    });
    if (named != command.end()) {
      command.erase(named);
    }
    return;
  }
  G4UIcommandTree* sub = SubTree(NextPath(remaining));
  if (sub == nullptr) {
    return;
  }
  sub->RemoveCommand(aCommand);
  // Runs as the recursion returns, so a chain of emptied directories disappears from the bottom
  // up.
  if (sub->command.empty() && sub->tree.empty()) {
    tree.erase(
        std::find_if(tree.begin(), tree.end(), [sub](const auto& t) { return t.get() == sub; }));
  }
}

G4UIcommand* G4UIcommandTree::FindPath(const char* commandPath) const
{
  const G4String path = commandPath;
  if (path.find(pathName) == std::string::npos) {
    return nullptr;
  }
  const G4String remaining = Remaining(path);
  if (remaining.find('/') == std::string::npos) {
    for (G4UIcommand* c : command) {
      if (c->GetCommandName() == remaining) {
        return c;
      }
    }
    return nullptr;
  }
  const G4UIcommandTree* sub = SubTree(NextPath(remaining));
  return sub != nullptr ? sub->FindPath(commandPath) : nullptr;
}

G4UIcommandTree* G4UIcommandTree::FindCommandTree(const char* commandPath)
{
  const G4String path = commandPath;
  if (path.find(pathName) == std::string::npos) {
    return nullptr;
  }
  const G4String remaining = Remaining(path);
  if (remaining.find('/') == std::string::npos) {
    // The last word is not looked up: "/run/beamOn" yields the "/run/" node whether or not beamOn
    // is filed.
    return this;
  }
  const G4String nextPath = NextPath(remaining);
  for (const auto& t : tree) {
    // Matches only a path that ends in '/', since node names do.
    if (t->GetPathName() == path) {
      return t.get();
    }
    if (t->GetPathName() == nextPath) {
      return t->FindCommandTree(commandPath);
    }
  }
  return nullptr;
}

G4UIcommandTree* G4UIcommandTree::GetTree(const char* comNameC)
{
  // Looks at direct children only and needs the whole path, such as "/run/", not "run".
  return SubTree(comNameC);
}

void G4UIcommandTree::ListCurrent() const
{
  G4cout << "Command directory path : " << pathName << G4endl;
  if (guidance != nullptr) {
    guidance->List();
  }
  G4cout << " Sub-directories : " << G4endl;
  for (const auto& t : tree) {
    const G4UIcommand* g = t->GetGuidance();
    // A directory created only to hold a deeper command has no guidance, hence the null test.
    const G4bool workerOnly = g != nullptr && g->IsWorkerThreadOnly();
    G4cout << "   " << t->GetPathName() << (workerOnly ? " @ " : "   ") << t->GetTitle() << G4endl;
  }
  G4cout << " Commands : " << G4endl;
  for (const G4UIcommand* c : command) {
    G4cout << "   " << c->GetCommandName() << (c->IsWorkerThreadOnly() ? " @ " : " * ")
           << c->GetTitle() << G4endl;
  }
}

void G4UIcommandTree::List() const
{
  ListCurrent();
  for (G4UIcommand* c : command) {
    c->List();
  }
  for (const auto& t : tree) {
    t->List();
  }
}
