// The named parameters of the text geometry ("$name" in an expression). Each
// parameter is kept as text: a number's value is stored already evaluated.
#ifndef G4TGRPARAMETERMGR_HH
#define G4TGRPARAMETERMGR_HH

#include <map>
#include <vector>

#include "globals.hh"

class G4tgrParameterMgr
{
 public:
  static G4tgrParameterMgr* GetInstance();

  // From a word list ":P NAME VALUE": the value is an expression (numbers)
  // or any text (strings). An existing name is reported when mustBeNew
  // (Fatal, "InvalidSetup"), otherwise overwritten.
  void AddParameterNumber(const std::vector<G4String>& wl, G4bool mustBeNew = false);
  void AddParameterString(const std::vector<G4String>& wl, G4bool mustBeNew = false);

  // The text of a parameter; an unknown name is reported when it must exist
  // (Fatal, "InvalidSetup") and gives the empty text.
  G4String FindParameter(const G4String& name, G4bool exists = true);

  void DumpList();

 private:
  G4tgrParameterMgr() = default;
  // True when the word list has a name and a value and the name may be set.
  G4bool CanSet(const std::vector<G4String>& wl, G4bool mustBeNew) const;

  std::map<G4String, G4String> theParameterList;
};

#endif
