#include "G4UImanager.hh"

#include "G4Exception.hh"
#include "G4UIcommand.hh"
#include "G4UIcommandTree.hh"
#include "G4ios.hh"

namespace
{
// Owns the one manager. It is constant-initialised, so it is destroyed after
// every dynamically initialised static object (messengers held by statics
// included); hosts may also delete the manager themselves, as with Geant4.
struct UImanagerOwner
{
  G4UImanager* manager = nullptr;
  G4bool killed = false;
  ~UImanagerOwner() { delete manager; }
};
UImanagerOwner theOwner;

// Enough for any sensible nesting; more means an alias that expands into
// itself.
constexpr int maxAliasSubstitutions = 1000;

void CollapseDoubledSlashes(G4String& path)
{
  for (std::size_t pos = path.find("//"); pos != std::string::npos; pos = path.find("//", pos)) {
    path.erase(pos, 1);
  }
}
}  // namespace

G4bool G4UImanager::doublePrecisionStr = false;

G4UImanager* G4UImanager::GetUIpointer()
{
  if (theOwner.manager == nullptr && !theOwner.killed) {
    theOwner.manager = new G4UImanager;
  }
  return theOwner.manager;
}

G4UImanager* G4UImanager::GetMasterUIpointer()
{
  return GetUIpointer();
}

G4UImanager::G4UImanager() : treeTop(std::make_unique<G4UIcommandTree>("/")) {}

// Commands still registered stay alive; when they are destroyed later they
// find no manager and have nothing to undo.
G4UImanager::~G4UImanager()
{
  if (theOwner.manager == this) {
    theOwner.manager = nullptr;
    theOwner.killed = true;
  }
}

void G4UImanager::UseDoublePrecisionStr(G4bool val)
{
  doublePrecisionStr = val;
}

G4bool G4UImanager::DoublePrecisionStr()
{
  return doublePrecisionStr;
}

void G4UImanager::AddNewCommand(G4UIcommand* newCommand)
{
  treeTop->AddNewCommand(newCommand);
}

void G4UImanager::RemoveCommand(G4UIcommand* aCommand)
{
  treeTop->RemoveCommand(aCommand);
}

G4UIcommand* G4UImanager::FindCommand(const char* aCommand)
{
  return treeTop->FindPath(aCommand);
}

G4UIcommand* G4UImanager::FindCommand(const G4String& aCommand)
{
  return FindCommand(aCommand.c_str());
}

G4String G4UImanager::GetCurrentValues(const char* aCommand)
{
  G4UIcommand* command = treeTop->FindPath(aCommand);
  if (command == nullptr) {
    G4cerr << "command not found: " << aCommand << G4endl;
    return G4String();
  }
  return command->GetCurrentValue();
}

G4int G4UImanager::ApplyCommand(const G4String& aCommand)
{
  return ApplyCommand(aCommand.c_str());
}

// An empty line counts as a failed alias substitution, as in Geant4.
G4int G4UImanager::ApplyCommand(const char* aCmd)
{
  const G4String aCommand = SolveAlias(aCmd);
  if (aCommand.empty()) {
    return fAliasNotFound;
  }
  if (verboseLevel > 0) {
    G4cout << aCommand << G4endl;
  }

  // The parameter text is everything after the first blank, verbatim: the
  // command reads (and trims) its own parameters.
  const std::size_t blank = aCommand.find(' ');
  G4String commandString = aCommand.substr(0, blank);
  const G4String commandParameter =
      blank == std::string::npos ? G4String() : G4String(aCommand.substr(blank + 1));
  CollapseDoubledSlashes(commandString);

  G4UIcommand* targetCommand = treeTop->FindPath(commandString);
  if (targetCommand == nullptr) {
    return ignoreCmdNotFound ? fCommandSucceeded : fCommandNotFound;
  }
  if (!targetCommand->IsAvailable()) {
    return fIllegalApplicationState;
  }

  targetCommand->ResetFailure();
  G4int commandFailureCode = targetCommand->DoIt(commandParameter);
  if (commandFailureCode == fCommandSucceeded && targetCommand->IfCommandFailed() > 0) {
    G4ExceptionDescription ed;
    ed << "Command <" << aCommand << "> failed: " << targetCommand->GetFailureDescription();
    G4Exception("G4UImanager::ApplyCommand", "UIMAN0123", JustWarning, ed);
    commandFailureCode += targetCommand->IfCommandFailed();
  }
  return commandFailureCode;
}

void G4UImanager::SetAlias(const char* aliasLine)
{
  const G4String aLine = aliasLine;
  const std::size_t blank = aLine.find(' ');
  const G4String aliasName = aLine.substr(0, blank);
  G4String aliasValue = blank == std::string::npos ? G4String() : G4String(aLine.substr(blank + 1));
  if (!aliasValue.empty() && aliasValue.front() == '"') {
    const std::size_t end = aliasValue.size() > 1 && aliasValue.back() == '"'
                                ? aliasValue.size() - 1
                                : aliasValue.size();
    aliasValue = aliasValue.substr(1, end - 1);
  }
  aliasList[aliasName] = aliasValue;
}

void G4UImanager::RemoveAlias(const char* aliasName)
{
  aliasList.erase(aliasName);
}

void G4UImanager::ListAlias()
{
  G4cout << "Alias list:" << G4endl;
  for (const auto& [name, value] : aliasList) {
    G4cout << "  " << name << " : " << value << G4endl;
  }
}

// Each pass replaces the innermost {name} that comes before any comment
// ('#'), so that alias values may themselves hold aliases.
G4String G4UImanager::SolveAlias(const char* aCmd)
{
  G4String aCommand = aCmd;
  for (int pass = 0; pass < maxAliasSubstitutions; ++pass) {
    const std::size_t open = aCommand.find('{');
    const std::size_t comment = aCommand.find('#');
    if (open == std::string::npos || (comment != std::string::npos && comment < open)) {
      return aCommand;
    }
    const std::size_t close = aCommand.find('}', open);
    if (close == std::string::npos) {
      G4cerr << aCommand << G4endl << G4String(open, ' ') << "^" << G4endl
             << "Unmatched alias parenthesis -- command ignored" << G4endl;
      return G4String();
    }
    const std::size_t innermost = aCommand.rfind('{', close);
    const G4String name = aCommand.substr(innermost + 1, close - innermost - 1);
    const auto alias = aliasList.find(name);
    if (alias == aliasList.end()) {
      G4cerr << "Alias <" << name << "> not found -- command ignored" << G4endl;
      return G4String();
    }
    aCommand.replace(innermost, close - innermost + 1, alias->second);
  }
  G4cerr << "Alias substitution in <" << aCmd << "> does not end (an alias refers to itself?)"
         << " -- command ignored" << G4endl;
  return G4String();
}
