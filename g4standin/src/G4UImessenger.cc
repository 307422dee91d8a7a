/*
 * Gives command messengers their shared base: an optional command directory made on construction,
 * default handlers that do nothing, and conversions between values and text. CreateDirectory looks
 * the path up in the manager's command tree first and makes a directory only when none is there.
 * The messenger deletes on destruction only a directory it made itself.
 */
#include "G4UImessenger.hh"

#include <sstream>

#include "G4UIcommandTree.hh"
#include "G4UIdirectory.hh"
#include "G4UImanager.hh"
#include "G4ios.hh"

G4UImessenger::G4UImessenger(const G4String& path, const G4String& dsc,
                             G4bool commandsToBeBroadcasted)
{
  CreateDirectory(path, dsc, commandsToBeBroadcasted);
}

G4UImessenger::~G4UImessenger()
{
  delete baseDir;
}

G4String G4UImessenger::GetCurrentValue(G4UIcommand*)
{
  return G4String();
}

void G4UImessenger::SetNewValue(G4UIcommand*, G4String) {}

G4String G4UImessenger::ItoS(G4int i)
{
  return G4UIcommand::ConvertToString(i);
}

G4String G4UImessenger::LtoS(G4long l)
{
  return G4UIcommand::ConvertToString(l);
}

G4String G4UImessenger::DtoS(G4double a)
{
  // The stream's default format keeps six significant digits, so 1.23456789 becomes "1.23457".
  std::ostringstream os;
  os << a;
  return os.str();
}

G4String G4UImessenger::BtoS(G4bool b)
{
  return b ? "true" : "0";
}

G4int G4UImessenger::StoI(const G4String& s)
{
  return G4UIcommand::ConvertToInt(s);
}

G4long G4UImessenger::StoL(const G4String& s)
{
  return G4UIcommand::ConvertToLongInt(s);
}

G4double G4UImessenger::StoD(const G4String& s)
{
  return G4UIcommand::ConvertToDouble(s);
}

G4bool G4UImessenger::StoB(const G4String& s)
{
  return G4UIcommand::ConvertToBool(s);
}

void G4UImessenger::AddUIcommand(G4UIcommand* newCommand)
{
  G4cerr << "Warning : Old style definition of G4UIcommand <" << newCommand->GetCommandPath()
         << ">." << G4endl;
}

void G4UImessenger::CreateDirectory(const G4String& path, const G4String& dsc,
                                    G4bool commandsToBeBroadcasted)
{
  G4String fullpath = path;
  // The path must end in a slash to name a directory: "/my/dir" becomes "/my/dir/" and an empty
  // path becomes "/".
  if (fullpath.empty() || fullpath.back() != '/') {
    fullpath += "/";
  }
  // A directory that already exists is reused and not owned.
  G4UIcommandTree* tree = G4UImanager::GetUIpointer()->GetTree()->FindCommandTree(fullpath);
  if (tree != nullptr) {
    baseDirName = tree->GetPathName();
    return;
  }
  baseDir = new G4UIdirectory(fullpath.c_str(), commandsToBeBroadcasted);
  baseDirName = fullpath;
  // Reached only for a new directory; one that is reused keeps its own guidance and dsc is
  // dropped.
  baseDir->SetGuidance(dsc.c_str());
}
