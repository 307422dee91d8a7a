// The table of units, grouped by category ("Length", "Angle", "Energy",
// ...), and the lookups by name or symbol used to read unit words such as
// "cm" or "deg". The built-in units are defined on first use with CLHEP's
// values; a G4UnitDefinition made with new adds itself to the table, which
// then owns it.
#ifndef G4UNITSTABLE_HH
#define G4UNITSTABLE_HH

#include <vector>

#include "G4String.hh"
#include "G4Types.hh"

class G4UnitDefinition;
class G4UnitsCategory;

using G4UnitsContainer = std::vector<G4UnitDefinition*>;
using G4UnitsTable = std::vector<G4UnitsCategory*>;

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
  const G4UnitsContainer& GetUnitsList() const { return UnitsList; }
  G4int GetNameMxLen() const { return NameMxLen; }
  G4int GetSymbMxLen() const { return SymbMxLen; }
  void UpdateNameMxLen(G4int len)
  {
    if (NameMxLen < len) {
      NameMxLen = len;
    }
  }
  void UpdateSymbMxLen(G4int len)
  {
    if (SymbMxLen < len) {
      SymbMxLen = len;
    }
  }
  void PrintCategory();

 private:
  G4String Name;
  G4UnitsContainer UnitsList;
  G4int NameMxLen = 0;
  G4int SymbMxLen = 0;
};

class G4UnitDefinition
{
 public:
  // Adds the unit to its category (made if needed). A name or symbol that
  // is already defined is reported (JustWarning "UnitsTable0001") and the
  // earlier definition stays the one that lookups find.
  G4UnitDefinition(const G4String& name, const G4String& symbol, const G4String& category,
                   G4double value);
  // Leaves the table.
  ~G4UnitDefinition();

  G4UnitDefinition(const G4UnitDefinition&) = delete;
  G4UnitDefinition& operator=(const G4UnitDefinition&) = delete;
  G4bool operator==(const G4UnitDefinition& right) const { return this == &right; }
  G4bool operator!=(const G4UnitDefinition& right) const { return this != &right; }

  const G4String& GetName() const { return Name; }
  const G4String& GetSymbol() const { return SymbolName; }
  G4double GetValue() const { return Value; }

  void PrintDefinition();

  static void BuildUnitsTable();
  static void PrintUnitsTable();
  // Deletes every unit; the built-in ones come back on the next lookup.
  static void ClearUnitsTable();
  static G4UnitsTable& GetUnitsTable();

  // Lookups by name or symbol. An unknown unit is reported (JustWarning
  // "InvalidUnit") and gives the value 0 or the category "None".
  static G4double GetValueOf(const G4String& str);
  static G4String GetCategory(const G4String& str);
  static G4bool IsUnitDefined(const G4String& str);

 private:
  friend class G4UnitsCategory;

  G4String Name;
  G4String SymbolName;
  G4double Value;
  // The category that holds the unit; cleared when the category goes first.
  G4UnitsCategory* category = nullptr;
};

#endif
