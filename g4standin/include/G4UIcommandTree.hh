// One directory of the UI command tree: the commands directly in it, its
// sub-directories, and the G4UIdirectory that gives its guidance (if any).
// The tree does not own the commands; each command removes itself when it
// is destroyed. Sub-directories are made as commands need them and removed
// when nothing is left in them.
#ifndef G4UICOMMANDTREE_HH
#define G4UICOMMANDTREE_HH

#include <memory>
#include <vector>

#include "G4String.hh"
#include "G4Types.hh"

class G4UIcommand;

class G4UIcommandTree
{
 public:
  G4UIcommandTree() = default;
  explicit G4UIcommandTree(const char* thePathName);
  ~G4UIcommandTree();

  G4UIcommandTree(const G4UIcommandTree&) = delete;
  G4UIcommandTree& operator=(const G4UIcommandTree&) = delete;

  G4bool operator==(const G4UIcommandTree& right) const { return pathName == right.pathName; }
  G4bool operator!=(const G4UIcommandTree& right) const { return pathName != right.pathName; }

  // A command whose path ends in '/' becomes the guidance of that
  // directory (the first one given stays). A second command with the path
  // of an existing one is refused with a warning.
  void AddNewCommand(G4UIcommand* newCommand, G4bool workerThreadOnly = false);
  // Removes exactly this command object (a refused duplicate never
  // displaces the command that holds the path).
  void RemoveCommand(G4UIcommand* aCommand, G4bool workerThreadOnly = false);

  // The command with this full path, or nullptr (directories are not
  // commands).
  G4UIcommand* FindPath(const char* commandPath) const;
  // The directory with this path (a trailing '/' is implied), or nullptr.
  G4UIcommandTree* FindCommandTree(const char* commandPath);

  const G4String& GetPathName() const { return pathName; }
  G4int GetTreeEntries() const { return static_cast<G4int>(tree.size()); }
  G4int GetCommandEntries() const { return static_cast<G4int>(command.size()); }
  // 1-based, as in Geant4.
  G4UIcommandTree* GetTree(G4int i) { return tree[static_cast<std::size_t>(i - 1)].get(); }
  G4UIcommandTree* GetTree(const char* comNameC);
  G4UIcommand* GetCommand(G4int i) { return command[static_cast<std::size_t>(i - 1)]; }
  const G4UIcommand* GetGuidance() const { return guidance; }
  // The first guidance line of the directory.
  G4String GetTitle() const;

  void ListCurrent() const;

 private:
  G4bool IsEmpty() const { return command.empty() && tree.empty() && guidance == nullptr; }
  G4UIcommandTree* SubTreeFor(const G4String& remainingPath) const;

  std::vector<G4UIcommand*> command;
  std::vector<std::unique_ptr<G4UIcommandTree>> tree;
  G4UIcommand* guidance = nullptr;
  G4String pathName;
};

#endif
