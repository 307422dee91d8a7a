// The base of every object that carries out UI commands. The UI manager
// calls SetNewValue with the command and its checked parameter text, and
// GetCurrentValue when a command asks for the current value of its
// parameters.
#ifndef G4UIMESSENGER_HH
#define G4UIMESSENGER_HH

#include "G4UIdirectory.hh"
#include "G4ios.hh"
#include "globals.hh"

class G4UImessenger
{
 public:
  G4UImessenger() = default;
  // Creates the command directory path (a trailing '/' is added) with dsc as
  // its guidance, or reuses the directory when the command tree already has
  // it (made by another messenger, or implied by the commands in it).
  G4UImessenger(const G4String& path, const G4String& dsc, G4bool commandsToBeBroadcasted = true);
  // Deletes the directory this messenger created, not its commands.
  virtual ~G4UImessenger();

  G4UImessenger(const G4UImessenger&) = delete;
  G4UImessenger& operator=(const G4UImessenger&) = delete;

  // The current value of the command's parameters as text; "" here.
  virtual G4String GetCurrentValue(G4UIcommand* command);
  // Carries out the command with its parameter text; does nothing here.
  virtual void SetNewValue(G4UIcommand* command, G4String newValue);

  G4bool CommandsShouldBeInMaster() const { return commandsShouldBeInMaster; }

 protected:
  G4String ItoS(G4int i);
  G4String LtoS(G4long l);
  G4String DtoS(G4double a);
  // "true" or "0", as Geant4 has always written them.
  G4String BtoS(G4bool b);
  G4int StoI(const G4String& s);
  G4long StoL(const G4String& s);
  G4double StoD(const G4String& s);
  G4bool StoB(const G4String& s);

  // Obsolete: commands register themselves. Only prints a warning.
  void AddUIcommand(G4UIcommand* newCommand);

  // A second call leaves the directory of the first in place (and to no
  // one), as in Geant4.
  void CreateDirectory(const G4String& path, const G4String& dsc,
                       G4bool commandsToBeBroadcasted = true);
  // Creates a command named cname in this messenger's directory with dsc as
  // its guidance. The caller owns it. Geant4 does not take an absolute name
  // ("/..."): the command then gets an empty path, which makes it the
  // guidance of the root directory.
  template <typename T>
  T* CreateCommand(const G4String& cname, const G4String& dsc);

  G4UIdirectory* baseDir = nullptr;
  G4String baseDirName = "";
  G4bool commandsShouldBeInMaster = false;
};

template <typename T>
T* G4UImessenger::CreateCommand(const G4String& cname, const G4String& dsc)
{
  G4String path;
  if (cname.empty() || cname[0] != '/') {
    path = baseDirName + cname;
    if (path.empty() || path[0] != '/') {
      path = "/" + path;
    }
  }
  T* command = new T(path.c_str(), this);
  command->SetGuidance(dsc.c_str());
  return command;
}

#endif
