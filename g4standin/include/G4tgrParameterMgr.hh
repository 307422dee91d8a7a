// The named parameters of the text geometry ("$name" in an expression). Each
// parameter is kept as text: a number's value is stored already evaluated
// (printed with 6 significant digits).
#ifndef G4TGRPARAMETERMGR_HH
#define G4TGRPARAMETERMGR_HH

#include <map>
#include <vector>

#include "globals.hh"

using G4mapss = std::map<G4String, G4String>;

class G4tgrParameterMgr
{
 public:
  static G4tgrParameterMgr* GetInstance();

  // From a word list ":P NAME VALUE": the value is an expression (numbers)
  // or any text (strings). A name already there is reported (see
  // CheckIfNewParameter) and overwritten all the same. A list of another
  // length is reported by G4tgrUtils::CheckWLsize and, in the stand-in,
  // ignored (Geant4 reads past it).
  void AddParameterNumber(const std::vector<G4String>& wl, G4bool mustBeNew = false);
  void AddParameterString(const std::vector<G4String>& wl, G4bool mustBeNew = false);

  // Reports a name (wl[1]) that is already a parameter: Fatal
  // ("IllegalConstruct") when it must be new, else a warning.
  void CheckIfNewParameter(const std::vector<G4String>& wl, G4bool mustBeNew);

  // The text of a parameter. An unknown name that must exist dumps the list
  // and is reported (Fatal, "InvalidSetup"); it gives the empty text.
  G4String FindParameter(const G4String& name, G4bool exists = true);

  void DumpList();

 private:
  G4tgrParameterMgr() = default;
  // CheckWLsize and CheckIfNewParameter; false when the list has no value.
  G4bool CanSet(const std::vector<G4String>& wl, G4bool mustBeNew);

  G4mapss theParameterList;
};

#endif
