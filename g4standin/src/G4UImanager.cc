#include "G4UImanager.hh"

#include <stdexcept>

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
// itself, on which Geant4 loops for ever.
constexpr int maxAliasSubstitutions = 1000;

// The '{' of the first alias to replace: from the first '{', step to each
// later '{' that comes before the next '}'.
std::size_t InnermostOpening(const G4String& command, std::size_t open)
{
  for (;;) {
    const std::size_t nextOpen = command.find('{', open + 1);
    if (nextOpen == std::string::npos || nextOpen > command.find('}', open + 1)) {
      return open;
    }
    open = nextOpen;
  }
}

// "@@" would start recording the following commands into a macro file.
G4int RefuseMacroRecording(const G4String& command)
{
  G4ExceptionDescription ed;
  ed << "<" << command << ">: recording commands into a macro is not provided by this Geant4"
     << " stand-in.";
  G4Exception("G4UImanager::ApplyCommand", "UIMAN0201", JustWarning, ed);
  return fCommandNotFound;
}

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

G4bool G4UImanager::Notify(G4ApplicationState)
{
  return true;
}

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
    G4cerr << "command not found" << G4endl;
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
  if (verboseLevel != 0) {
    G4cout << aCommand << G4endl;
  }
  if (aCommand.compare(0, 2, "@@") == 0) {
    return RefuseMacroRecording(aCommand);
  }
  if (aCommand.find('@') != std::string::npos) {
    return fAliasNotFound;
  }

  // The parameter text is everything after the first blank, verbatim: the
  // command reads (and trims) its own parameters.
  const std::size_t blank = aCommand.find(' ');
  if (blank == 0) {
    throw std::out_of_range("G4UImanager::ApplyCommand: no command path before the first blank");
  }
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
    ed << targetCommand->GetFailureDescription()
       << "\nError code : " << targetCommand->IfCommandFailed();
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
  // Past a missing blank (npos + 1 == 0) the value is the whole line.
  G4String aliasValue = aLine.substr(blank + 1);
  if (!aliasValue.empty() && aliasValue.front() == '"') {
    aliasValue.erase(0, 1);
    if (!aliasValue.empty() && aliasValue.back() == '"') {
      aliasValue.pop_back();
    }
  }
  aliasList[aliasName] = aliasValue;
}

void G4UImanager::RemoveAlias(const char* aliasName)
{
  if (aliasList.erase(aliasName) == 0) {
    G4cerr << "Alias <" << aliasName << "> does not exist. Command ignored." << G4endl;
  }
}

void G4UImanager::ListAlias()
{
  for (const auto& [name, value] : aliasList) {
    G4cout << "  " << name << " : " << value << G4endl;
  }
}

// Each pass replaces one {name}, as Geant4 reads them: the '}' that closes
// it is the first one of the line, wherever it is (when it comes before the
// '{', the name runs to the end of the line), and a '{' counts while it
// lies before the place where the line as given had its first '#', however
// the substitutions have moved the text.
G4String G4UImanager::SolveAlias(const char* aCmd)
{
  G4String aCommand = aCmd;
  const std::size_t comment = aCommand.find('#');
  for (int pass = 0; pass < maxAliasSubstitutions; ++pass) {
    std::size_t open = aCommand.find('{');
    if (open == std::string::npos || open >= comment) {
      return aCommand;
    }
    const std::size_t close = aCommand.find('}');
    if (close == std::string::npos) {
      G4cerr << aCommand << G4endl << G4String(open, ' ') << "^" << G4endl
             << "Unmatched alias parenthesis -- command ignored" << G4endl;
      return G4String();
    }
    open = InnermostOpening(aCommand, open);
    const G4String name = aCommand.substr(open + 1, close - open - 1);
    const auto alias = aliasList.find(name);
    if (alias == aliasList.end()) {
      G4cerr << "Alias <" << name << "> not found -- command ignored" << G4endl;
      return G4String();
    }
    aCommand.replace(open, close - open + 1, alias->second);
  }
  G4cerr << "Alias substitution in <" << aCmd << "> does not end (an alias refers to itself?)"
         << " -- command ignored" << G4endl;
  return G4String();
}
