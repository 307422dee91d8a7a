// The UI manager: holds the command tree and applies command lines
// ("/path/to/command parameters...") to the commands registered in it.
// One per process, made on first use by GetUIpointer(). Unlike Geant4's it
// brings no /control/ or /units/ commands of its own.
#ifndef G4UIMANAGER_HH
#define G4UIMANAGER_HH

#include <map>
#include <memory>

#include "G4String.hh"
#include "G4Types.hh"
#include "G4UIcommandStatus.hh"
#include "G4VStateDependent.hh"

class G4UIcommand;
class G4UIcommandTree;

class G4UImanager : public G4VStateDependent
{
 public:
  // The manager, made on first use; nullptr once it has been destroyed.
  static G4UImanager* GetUIpointer();
  // The same manager: there is only the one thread.
  static G4UImanager* GetMasterUIpointer();

  ~G4UImanager() override;

  G4UImanager(const G4UImanager&) = delete;
  G4UImanager& operator=(const G4UImanager&) = delete;
  G4bool operator==(const G4UImanager&) const = delete;
  G4bool operator!=(const G4UImanager&) const = delete;

  // The current value of the parameters of the command at this path.
  G4String GetCurrentValues(const char* aCommand);

  void AddNewCommand(G4UIcommand* newCommand);
  void RemoveCommand(G4UIcommand* aCommand);

  // Applies one command line and returns 0 or a G4UIcommandStatus code.
  // Aliases are substituted first; a line that holds '@' anywhere then
  // gives fAliasNotFound (Geant4 keeps '@' for macro recording, which a
  // line starting with "@@" would begin: this stand-in refuses that with a
  // warning and fCommandNotFound). The line is split at its first blank
  // into the command path and the parameter text; a line that starts with
  // a blank has no path and throws std::out_of_range, as Geant4's does.
  // Doubled '/' in the path are collapsed; an unknown path gives
  // fCommandNotFound, a command not available in the current application
  // state fIllegalApplicationState; otherwise the command's DoIt decides.
  G4int ApplyCommand(const char* aCommand);
  G4int ApplyCommand(const G4String& aCommand);

  G4UIcommand* FindCommand(const char* aCommand);
  G4UIcommand* FindCommand(const G4String& aCommand);

  // aliasLine is "name value" (a line without a blank names itself); a
  // value that starts with a double quote loses it and a closing one.
  void SetAlias(const char* aliasLine);
  void RemoveAlias(const char* aliasName);
  // "  name : value" for every alias, in the order of their names.
  void ListAlias();
  // The command with every {name} before the comment ('#') replaced by the
  // alias value, the innermost first, so that values may hold aliases;
  // "" (after a message on G4cerr) when an alias is unknown or a '}' is
  // missing. The comment stays where the line as given had it, however the
  // substitutions move the text, as in Geant4.
  G4String SolveAlias(const char* aCmd);

  // Accepts every change of application state.
  G4bool Notify(G4ApplicationState requestedState) override;

  // With a level above 0 every applied command line is echoed on G4cout.
  void SetVerboseLevel(G4int val) { verboseLevel = val; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  // When set, an unknown command is not an error (ApplyCommand returns 0).
  void SetIgnoreCmdNotFound(G4bool val) { ignoreCmdNotFound = val; }

  G4UIcommandTree* GetTree() const { return treeTop.get(); }

  // Whether G4UIcommand::ConvertToString writes doubles with 17
  // significant digits instead of the stream default of 6.
  static void UseDoublePrecisionStr(G4bool val);
  static G4bool DoublePrecisionStr();

 private:
  G4UImanager();

  std::unique_ptr<G4UIcommandTree> treeTop;
  std::map<G4String, G4String> aliasList;
  G4int verboseLevel = 0;
  G4bool ignoreCmdNotFound = false;

  static G4bool doublePrecisionStr;
};

#endif
