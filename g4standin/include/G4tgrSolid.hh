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
  // Reads the parameters, then registers the solid with G4tgrVolumeMgr
  // (which refuses a second solid of a name). A list of fewer than three
  // words is reported by the stand-in (Fatal, "ParseError") and gives a
  // solid with no name, type or parameters.
  G4tgrSolid(const std::vector<G4String>& wl);
  // As in Geant4, nothing unregisters a solid: the volume manager still
  // names a destroyed one.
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

 private:
  void FillSolidParams(const std::vector<G4String>& wl);

 protected:
  G4String theName = "";
  G4String theType = "";
  std::vector<std::unique_ptr<std::vector<G4double>>> theSolidParams;
};

#endif
