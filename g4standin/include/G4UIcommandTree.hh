// One directory of the UI command tree: the commands directly in it, its
// sub-directories, and the command (normally a G4UIdirectory) that gives
// its guidance. The tree does not own the commands; each command takes
// itself out when it is destroyed. Sub-directories are made as commands
// need them, and dropped once they hold neither commands nor
// sub-directories (whether or not a directory still gives their guidance).
//
// As in Geant4, a path is matched by its leading characters only: the tree
// takes the length of its own path off the front without checking them.
#ifndef G4UICOMMANDTREE_HH
#define G4UICOMMANDTREE_HH

#include <memory>
#include <vector>

#include "G4UIcommand.hh"
#include "globals.hh"

class G4UIcommandTree
{
 public:
  G4UIcommandTree() = default;
  G4UIcommandTree(const char* thePathName);
  ~G4UIcommandTree();

  G4UIcommandTree(const G4UIcommandTree&) = delete;
  G4UIcommandTree& operator=(const G4UIcommandTree&) = delete;

  G4bool operator==(const G4UIcommandTree& right) const;
  G4bool operator!=(const G4UIcommandTree& right) const;

  // A command whose path is this directory's becomes its guidance (the
  // first one stays). A command with the name of one already in its
  // directory is dropped without a word.
  void AddNewCommand(G4UIcommand* newCommand, G4bool workerThreadOnly = false);
  // Takes out the first command with this command's name in its directory
  // (not necessarily this object), or clears the directory's guidance.
  void RemoveCommand(G4UIcommand* aCommand, G4bool workerThreadOnly = false);

  // The command with this full path, or nullptr (directories are not
  // commands).
  G4UIcommand* FindPath(const char* commandPath) const;
  // The directory named by the path up to its last '/': "/a/b/" is /a/b/,
  // "/a/b" is /a/. Nullptr when there is no such directory.
  G4UIcommandTree* FindCommandTree(const char* commandPath);

  // This directory, its guidance, sub-directories and commands.
  void ListCurrent() const;
  // ListCurrent, then every command of the directory and every
  // sub-directory in full.
  void List() const;

  const G4UIcommand* GetGuidance() const { return guidance; }
  const G4String& GetPathName() const { return pathName; }
  G4int GetTreeEntry() const { return static_cast<G4int>(tree.size()); }
  G4int GetCommandEntry() const { return static_cast<G4int>(command.size()); }
  // 1-based, as in Geant4.
  G4UIcommandTree* GetTree(G4int i) { return tree[static_cast<std::size_t>(i - 1)].get(); }
  // The sub-directory with this full path, or nullptr.
  G4UIcommandTree* GetTree(const char* comNameC);
  G4UIcommand* GetCommand(G4int i) { return command[static_cast<std::size_t>(i - 1)]; }
  const G4String GetTitle() const
  {
    return guidance == nullptr ? G4String("...Title not available...") : guidance->GetTitle();
  }

 private:
  // The path below this directory: the path with as many leading
  // characters taken off as this directory's path has.
  G4String Remaining(const G4String& path) const;
  // The sub-directory that the remaining path (holding a '/') leads into.
  G4String NextPath(const G4String& remainingPath) const;
  G4UIcommandTree* SubTree(const G4String& nextPath) const;

  std::vector<G4UIcommand*> command;
  std::vector<std::unique_ptr<G4UIcommandTree>> tree;
  G4UIcommand* guidance = nullptr;
  G4String pathName;
};

#endif
