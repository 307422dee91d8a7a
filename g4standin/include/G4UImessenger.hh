// The base of every object that carries out UI commands. The UI manager
// calls SetNewValue with the command and its checked parameter text, and
// GetCurrentValue when a command asks for the current value of its
// parameters.
#ifndef G4UIMESSENGER_HH
#define G4UIMESSENGER_HH

#include "G4String.hh"
#include "G4Types.hh"
#include "G4UIcommand.hh"

class G4UIdirectory;

class G4UImessenger
{
 public:
  G4UImessenger() = default;
  // Creates the command directory path (a trailing '/' is added) with dsc as
  // its guidance, or reuses it when the command tree already has it.
  G4UImessenger(const G4String& path, const G4String& dsc, G4bool commandsToBeBroadcasted = true);
  // Deletes the directory this messenger created, not its commands.
  virtual ~G4UImessenger();

  G4UImessenger(const G4UImessenger&) = delete;
  G4UImessenger& operator=(const G4UImessenger&) = delete;

  // The current value of the command's parameters as text; "" here.
  virtual G4String GetCurrentValue(G4UIcommand* command);
  // Carries out the command with its parameter text; does nothing here.
  virtual void SetNewValue(G4UIcommand* command, G4String newValue);

  G4bool operator==(const G4UImessenger& messenger) const;
  G4bool operator!=(const G4UImessenger& messenger) const;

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
  G4bool StoB(G4String s);

  // Obsolete: commands register themselves. Only prints a warning.
  void AddUIcommand(G4UIcommand* newCommand);

  void CreateDirectory(const G4String& path, const G4String& dsc,
                       G4bool commandsToBeBroadcasted = true);
  // Creates a command named cname (relative to this messenger's directory
  // unless it starts with '/') with dsc as its guidance. The caller owns it.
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
  else {
    path = cname;
  }
  T* command = new T(path.c_str(), this);
  command->SetGuidance(dsc.c_str());
  return command;
}

#endif
