// The table of units, grouped by category ("Length", "Angle", "Energy",
// ...), and the lookups by name or symbol used to read unit words such as
// "cm" or "deg". The first lookup fills an empty table with Geant4's
// built-in units. A G4UnitDefinition made with new joins the table, which
// owns it from then on: deleting one yourself leaves the table pointing at
// it, as in Geant4.
#ifndef G4UNITSTABLE_HH
#define G4UNITSTABLE_HH

#include <vector>

#include "G4ThreeVector.hh"
#include "globals.hh"

class G4UnitsCategory;
class G4UnitDefinition;

using G4UnitsTable = std::vector<G4UnitsCategory*>;
using G4UnitsContainer = std::vector<G4UnitDefinition*>;

class G4UnitDefinition
{
 public:
  // Appends the unit to its category (made at the end of the table when
  // new). Names and symbols already in the table are not checked: lookups
  // find the earlier unit. After ClearUnitsTable, defining a unit before
  // any lookup is a FatalException ("UnitsTable0000"); when the handler
  // lets it pass, the unit starts a new table without the built-in units.
  G4UnitDefinition(const G4String& name, const G4String& symbol, const G4String& category,
                   G4double value);
  ~G4UnitDefinition() = default;

  G4UnitDefinition(const G4UnitDefinition&) = delete;
  G4UnitDefinition& operator=(const G4UnitDefinition&) = delete;
  G4bool operator==(const G4UnitDefinition& right) const { return this == &right; }
  G4bool operator!=(const G4UnitDefinition& right) const { return this != &right; }

  const G4String& GetName() const { return Name; }
  const G4String& GetSymbol() const { return SymbolName; }
  G4double GetValue() const { return Value; }

  // "name (symbol) = value", both words padded to the widest of the category.
  void PrintDefinition();

  static void BuildUnitsTable();
  // Prints nothing while the table has not been made.
  static void PrintUnitsTable();
  // Deletes every category and unit; the next lookup builds the table anew.
  static void ClearUnitsTable();
  // The table, filled with the built-in units when it is empty.
  static G4UnitsTable& GetUnitsTable();

  // Lookups by name or symbol (case matters). An unknown unit is a
  // FatalException ("InvalidUnit"); when the handler lets it pass, the
  // value is 0 and the category "None".
  static G4bool IsUnitDefined(const G4String& str);
  static G4double GetValueOf(const G4String& str);
  static G4String GetCategory(const G4String& str);

 private:
  G4String Name;
  G4String SymbolName;
  G4double Value = 0.0;
  std::size_t CategoryIndex = 0;  // position of the unit's category in the table
};

class G4UnitsCategory
{
 public:
  explicit G4UnitsCategory(const G4String& name);
  // Deletes the units of the category.
  ~G4UnitsCategory();

  G4UnitsCategory(const G4UnitsCategory&) = delete;
  G4UnitsCategory& operator=(const G4UnitsCategory&) = delete;
  G4bool operator==(const G4UnitsCategory& right) const { return this == &right; }
  G4bool operator!=(const G4UnitsCategory& right) const { return this != &right; }

  const G4String& GetName() const { return Name; }
  G4UnitsContainer& GetUnitsList() { return UnitsList; }
  G4int GetNameMxLen() const { return NameMxLen; }
  G4int GetSymbMxLen() const { return SymbMxLen; }
  void UpdateNameMxLen(G4int len) { NameMxLen = std::max(NameMxLen, len); }
  void UpdateSymbMxLen(G4int len) { SymbMxLen = std::max(SymbMxLen, len); }
  void PrintCategory();

 private:
  G4String Name;
  G4UnitsContainer UnitsList;
  G4int NameMxLen = 0;
  G4int SymbMxLen = 0;
};

#endif
