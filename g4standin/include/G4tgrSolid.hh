// A solid as the text geometry describes it, before any Geant4 solid is
// made: a name, a type word (compared as written, so types are upper case)
// and its parameters, read from a word list TAG NAME TYPE PARAM... Lengths
// default to mm and angles (at the type's angle positions) to degrees.
#ifndef G4TGRSOLID_HH
#define G4TGRSOLID_HH

#include <memory>
#include <ostream>
#include <vector>

#include "G4ThreeVector.hh"
#include "globals.hh"

class G4tgrSolid
{
 public:
  G4tgrSolid();
  // Registers the solid with G4tgrVolumeMgr. A list of fewer than three
  // words is reported (Fatal, "ParseError") and gives a solid with no name,
  // type or parameters.
  G4tgrSolid(const std::vector<G4String>& wl);
  // Leaves G4tgrVolumeMgr.
  virtual ~G4tgrSolid();

  G4tgrSolid(const G4tgrSolid&) = delete;
  G4tgrSolid& operator=(const G4tgrSolid&) = delete;

  const G4String& GetName() const { return theName; }
  const G4String& GetType() const { return theType; }
  // One entry for a primitive solid: its parameters in the order written.
  const std::vector<std::vector<G4double>*> GetSolidParams() const;
  virtual const G4String& GetRelativeRotMatName() const { return theName; }
  virtual G4ThreeVector GetRelativePlace() const { return G4ThreeVector(0, 0, 0); }

  friend std::ostream& operator<<(std::ostream& os, const G4tgrSolid& sol);

 protected:
  void FillSolidParams(const std::vector<G4String>& wl);

  G4String theName = "";
  G4String theType = "";
  std::vector<std::unique_ptr<std::vector<G4double>>> theSolidParams;
};

#endif
