// The UI manager: holds the command tree and applies command lines
// ("/path/to/command parameters...") to the commands registered in it.
// One per process, made on first use by GetUIpointer().
#ifndef G4UIMANAGER_HH
#define G4UIMANAGER_HH

#include <map>
#include <memory>

#include "G4String.hh"
#include "G4Types.hh"
#include "G4UIcommandStatus.hh"

class G4UIcommand;
class G4UIcommandTree;

class G4UImanager
{
 public:
  // The manager, made on first use; nullptr once it has been destroyed.
  static G4UImanager* GetUIpointer();
  // The same manager: there is only the one thread.
  static G4UImanager* GetMasterUIpointer();

  ~G4UImanager();

  G4UImanager(const G4UImanager&) = delete;
  G4UImanager& operator=(const G4UImanager&) = delete;
  G4bool operator==(const G4UImanager&) const = delete;
  G4bool operator!=(const G4UImanager&) const = delete;

  // The current value of the parameters of the command at this path.
  G4String GetCurrentValues(const char* aCommand);

  void AddNewCommand(G4UIcommand* newCommand);
  void RemoveCommand(G4UIcommand* aCommand);

  // Applies one command line and returns 0 or a G4UIcommandStatus code:
  // aliases are substituted, the line is split at its first blank into the
  // command path and the parameter text, doubled '/' in the path are
  // collapsed; an unknown path gives fCommandNotFound, a command not
  // available in the current application state fIllegalApplicationState;
  // otherwise the command's DoIt decides.
  G4int ApplyCommand(const char* aCommand);
  G4int ApplyCommand(const G4String& aCommand);

  G4UIcommand* FindCommand(const char* aCommand);
  G4UIcommand* FindCommand(const G4String& aCommand);

  // aliasLine is "name value"; a value in double quotes loses its quotes.
  void SetAlias(const char* aliasLine);
  void RemoveAlias(const char* aliasName);
  void ListAlias();
  // The command with every {name} replaced by the alias value; "" (after a
  // message on G4cerr) when an alias is unknown or the braces do not match.
  G4String SolveAlias(const char* aCmd);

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
