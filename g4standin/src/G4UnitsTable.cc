/*
 * Keeps the units in a table of categories and finds them by name or symbol. Constructing a unit
 * registers it: the constructor finds or makes the category and adds the unit to it, and from then
 * on the category owns the unit. Lookups go through GetUnitsTable, which fills an empty table with
 * the built-in units on first use. All of this shares one static store, which is emptied at exit
 * or by ClearUnitsTable. A unit's value is its size in internal units, so a number times that
 * value is in internal units: 5 cm is 5 * 10 = 50, in mm.
 */
#include "G4UnitsTable.hh"

#include <CLHEP/Units/SystemOfUnits.h>

#include <iomanip>
#include <utility>

namespace
{
// The table and whether ClearUnitsTable has deleted it. The table is freed
// at exit with everything in it.
struct UnitsTableStore
{
  G4UnitsTable* table = nullptr;
  // Tested by the unit constructor when there is no table: once this is set, defining a unit then
  // raises a fatal exception. GetUnitsTable does not look at it.
  G4bool destroyed = false;

  ~UnitsTableStore() { Delete(); }
  // Deleting a category deletes its units too. The pointer is reset so that a further call, such
  // as the destructor's after ClearUnitsTable, finds nothing to do.
  void Delete()
  {
    if (table != nullptr) {
      for (G4UnitsCategory* category : *table) {
        delete category;
      }
      delete table;
      table = nullptr;
    }
  }
};
UnitsTableStore theStore;

// One row of the built-in list, in the order of the unit constructor's arguments. The pointers
// refer to string literals, so a row owns nothing.
struct UnitEntry
{
  const char* name;
  const char* symbol;
  const char* category;
  // Size of the unit in internal units, such as 1 for the millimeter and 1000 for the meter.
  G4double value;
};

// Geant4's built-in units, in its order, with values in its internal system
// (mm, ns, MeV, eplus, kelvin, mole, candela). The CLHEP on some systems
// predates the litre, the longer time units and the meV: they are made here
// the way newer CLHEP releases make them.
const std::vector<UnitEntry>& BuiltInUnits()
{
  using namespace CLHEP;
  // A cm3 is 1000 mm3, so the litre comes to 1e6 in internal units.
  const G4double liter = 1.e+3 * cm3;
  // The second is 1e9 ns, so the minute comes to 6e10; the hour and the day build on it.
  const G4double minute = 60 * second;
  const G4double hour = 60 * minute;
  const G4double day = 24 * hour;
  // A plain 365 days without leap days: 31536000 s, or 3.1536e16 ns.
  const G4double year = 365 * day;
  // 1e-9 MeV is 1e-3 eV.
  const G4double millielectronvolt = 1.e-9 * megaelectronvolt;
  // The rows are built on the first call only and then shared, so the returned reference stays
  // valid between calls.
  static const std::vector<UnitEntry> units = {
      {"parsec", "pc", "Length", parsec},
      {"kilometer", "km", "Length", kilometer},
      {"meter", "m", "Length", meter},
      {"centimeter", "cm", "Length", centimeter},
      {"millimeter", "mm", "Length", millimeter},
      {"micrometer", "um", "Length", micrometer},
      {"nanometer", "nm", "Length", nanometer},
      {"angstrom", "Ang", "Length", angstrom},
      {"fermi", "fm", "Length", fermi},

      {"kilometer2", "km2", "Surface", kilometer2},
      {"meter2", "m2", "Surface", meter2},
      {"centimeter2", "cm2", "Surface", centimeter2},
      {"millimeter2", "mm2", "Surface", millimeter2},
      {"barn", "barn", "Surface", barn},
      {"millibarn", "mbarn", "Surface", millibarn},
      {"microbarn", "mubarn", "Surface", microbarn},
      {"nanobarn", "nbarn", "Surface", nanobarn},
      {"picobarn", "pbarn", "Surface", picobarn},

      {"kilometer3", "km3", "Volume", kilometer3},
      {"meter3", "m3", "Volume", meter3},
      {"centimeter3", "cm3", "Volume", centimeter3},
      {"millimeter3", "mm3", "Volume", millimeter3},
      {"liter", "L", "Volume", liter},
      {"dL", "dL", "Volume", 1.e-1 * liter},
      {"cL", "cL", "Volume", 1.e-2 * liter},
      {"mL", "mL", "Volume", 1.e-3 * liter},

      {"radian", "rad", "Angle", radian},
      {"milliradian", "mrad", "Angle", milliradian},
      {"degree", "deg", "Angle", degree},

      {"steradian", "sr", "Solid angle", steradian},
      {"millisteradian", "msr", "Solid angle", 1.e-3 * steradian},

      {"second", "s", "Time", second},
      {"millisecond", "ms", "Time", millisecond},
      {"microsecond", "us", "Time", microsecond},
      {"nanosecond", "ns", "Time", nanosecond},
      {"picosecond", "ps", "Time", picosecond},
      {"minute", "min", "Time", minute},
      {"hour", "h", "Time", hour},
      {"day", "d", "Time", day},
      {"year", "y", "Time", year},

      {"hertz", "Hz", "Frequency", hertz},
      {"kilohertz", "kHz", "Frequency", kilohertz},
      {"megahertz", "MHz", "Frequency", megahertz},

      {"cm/ns", "cm/ns", "Velocity", cm / ns},
      {"mm/ns", "mm/ns", "Velocity", mm / ns},
      {"cm/us", "cm/us", "Velocity", cm / microsecond},
      {"km/s", "km/s", "Velocity", km / s},
      {"cm/ms", "cm/ms", "Velocity", cm / ms},
      {"m/s", "m/s", "Velocity", m / s},
      {"cm/s", "cm/s", "Velocity", cm / s},
      {"mm/s", "mm/s", "Velocity", mm / s},

      {"eplus", "e+", "Electric charge", eplus},
      {"coulomb", "C", "Electric charge", coulomb},

      {"electronvolt", "eV", "Energy", electronvolt},
      {"kiloelectronvolt", "keV", "Energy", kiloelectronvolt},
      {"megaelectronvolt", "MeV", "Energy", megaelectronvolt},
      {"gigaelectronvolt", "GeV", "Energy", gigaelectronvolt},
      {"teraelectronvolt", "TeV", "Energy", teraelectronvolt},
      {"petaelectronvolt", "PeV", "Energy", petaelectronvolt},
      {"millielectronVolt", "meV", "Energy", millielectronvolt},
      {"joule", "J", "Energy", joule},

      // Momenta in energy units: c is 1 here.
      {"eV/c", "eV/c", "Momentum", eV},
      {"keV/c", "keV/c", "Momentum", keV},
      {"MeV/c", "MeV/c", "Momentum", MeV},
      {"GeV/c", "GeV/c", "Momentum", GeV},
      {"TeV/c", "TeV/c", "Momentum", TeV},

      {"GeV/cm", "GeV/cm", "Energy/Length", GeV / cm},
      {"MeV/cm", "MeV/cm", "Energy/Length", MeV / cm},
      {"keV/cm", "keV/cm", "Energy/Length", keV / cm},
      {"eV/cm", "eV/cm", "Energy/Length", eV / cm},

      {"milligram", "mg", "Mass", milligram},
      {"gram", "g", "Mass", gram},
      {"kilogram", "kg", "Mass", kilogram},

      {"g/cm3", "g/cm3", "Volumic Mass", g / cm3},
      {"mg/cm3", "mg/cm3", "Volumic Mass", mg / cm3},
      {"kg/m3", "kg/m3", "Volumic Mass", kg / m3},

      {"g/cm2", "g/cm2", "Mass/Surface", g / cm2},
      {"mg/cm2", "mg/cm2", "Mass/Surface", mg / cm2},
      {"kg/cm2", "kg/cm2", "Mass/Surface", kg / cm2},

      {"cm2/g", "cm2/g", "Surface/Mass", cm2 / g},

      // Geant4's own symbol for the first one starts with a blank.
      {"eV*cm2/g", " eV*cm2/g", "Energy*Surface/Mass", eV * cm2 / g},
      {"keV*cm2/g", "keV*cm2/g", "Energy*Surface/Mass", keV * cm2 / g},
      {"MeV*cm2/g", "MeV*cm2/g", "Energy*Surface/Mass", MeV * cm2 / g},
      {"GeV*cm2/g", "GeV*cm2/g", "Energy*Surface/Mass", GeV * cm2 / g},

      {"watt", "W", "Power", watt},
      {"newton", "N", "Force", newton},

      {"pascal", "Pa", "Pressure", hep_pascal},
      {"bar", "bar", "Pressure", bar},
      {"atmosphere", "atm", "Pressure", atmosphere},

      {"ampere", "A", "Electric current", ampere},
      {"milliampere", "mA", "Electric current", milliampere},
      {"microampere", "muA", "Electric current", microampere},
      {"nanoampere", "nA", "Electric current", nanoampere},

      {"volt", "V", "Electric potential", volt},
      {"kilovolt", "kV", "Electric potential", kilovolt},
      {"megavolt", "MV", "Electric potential", megavolt},

      {"volt/m", "V/m", "Electric field", volt / m},
      {"kilovolt/m", "kV/m", "Electric field", kilovolt / m},
      {"megavolt/m", "MV/m", "Electric field", megavolt / m},

      {"weber", "Wb", "Magnetic flux", weber},

      {"tesla", "T", "Magnetic flux density", tesla},
      {"kilogauss", "kG", "Magnetic flux density", kilogauss},
      {"gauss", "G", "Magnetic flux density", gauss},

      {"kelvin", "K", "Temperature", kelvin},
      {"mole", "mol", "Amount of substance", mole},
      {"g/mole", "g/mol", "Molar mass", g / mole},

      {"becquerel", "Bq", "Activity", becquerel},
      {"curie", "Ci", "Activity", curie},

      {"gray", "Gy", "Dose", gray},
  };
  return units;
}

// The first unit whose name or symbol is str, with its category; nulls if
// there is none.
std::pair<G4UnitsCategory*, G4UnitDefinition*> FindUnit(const G4String& str)
{
  // Categories are searched in table order and units in the order they were added. A unit added
  // later to the same category under a name already taken is stored but not found by that name.
  for (G4UnitsCategory* category : G4UnitDefinition::GetUnitsTable()) {
    for (G4UnitDefinition* unit : category->GetUnitsList()) {
      // The comparison is exact, case included, which keeps "MeV" and "meV" apart.
      if (str == unit->GetName() || str == unit->GetSymbol()) {
        return {category, unit};
      }
    }
  }
  return {nullptr, nullptr};
}

// Raises a fatal exception. The callers still return a fallback value, which serves if G4Exception
// comes back.
void ReportUnknownUnit(const char* origin, const G4String& str)
{
  G4ExceptionDescription ed;
  ed << "The unit '" << str << "' does not exist in the Units Table!";
  G4Exception(origin, "InvalidUnit", FatalException, ed);
}
}  // namespace

// Adds the new unit to the table, making the table and the category when they are lacking. The
// unit must be allocated with new and not deleted by its creator, since the category deletes it.
G4UnitDefinition::G4UnitDefinition(const G4String& name, const G4String& symbol,
                                   const G4String& category, G4double value)
    : Name(name), SymbolName(symbol), Value(value)
{
  if (theStore.table == nullptr) {
    if (theStore.destroyed) {
      G4Exception("G4UnitDefinition::G4UnitDefinition", "UnitsTable0000", FatalException,
                  "G4UnitsTable had already deleted.");
    }
    theStore.table = new G4UnitsTable;
  }
  G4UnitsTable& table = *theStore.table;
  CategoryIndex = 0;
  // Without a match the index stops at table.size(), which is the place push_back then gives the
  // new category: with 3 categories present, the new one lands at index 3.
  while (CategoryIndex < table.size() && table[CategoryIndex]->GetName() != category) {
    ++CategoryIndex;
  }
  if (CategoryIndex == table.size()) {
    table.push_back(new G4UnitsCategory(category));
  }
  G4UnitsCategory* home = table[CategoryIndex];
  // Ownership passes to the category here.
  home->GetUnitsList().push_back(this);
  // The name and symbol lengths feed the column widths that PrintDefinition uses to line up a
  // category's units.
  home->UpdateNameMxLen(static_cast<G4int>(name.length()));
  home->UpdateSymbMxLen(static_cast<G4int>(symbol.length()));
}

void G4UnitDefinition::PrintDefinition()
{
  // The index was fixed at construction, so categories must keep their places in the table for as
  // long as their units live.
  const G4UnitsCategory* home = (*theStore.table)[CategoryIndex];
  G4cout << std::setw(home->GetNameMxLen()) << Name << " (" << std::setw(home->GetSymbMxLen())
         << SymbolName << ") = " << Value << G4endl;
}

// Adds the whole built-in list on each call. GetUnitsTable calls it only for an empty table, so
// that route does not enter the units twice.
void G4UnitDefinition::BuildUnitsTable()
{
  for (const UnitEntry& entry : BuiltInUnits()) {
    // The table takes ownership through the constructor.
    new G4UnitDefinition(entry.name, entry.symbol, entry.category, entry.value);
  }
}

void G4UnitDefinition::PrintUnitsTable()
{
  // Printing does not build the table: before the first lookup or definition there is nothing to
  // show.
  if (theStore.table == nullptr) {
    return;
  }
  G4cout << "\n          ----- The Table of Units ----- \n";
  for (G4UnitsCategory* category : *theStore.table) {
    category->PrintCategory();
  }
}

// Frees the categories and units as well, so pointers and references obtained from the table
// earlier are no longer valid.
void G4UnitDefinition::ClearUnitsTable()
{
  theStore.Delete();
  theStore.destroyed = true;
}

G4UnitsTable& G4UnitDefinition::GetUnitsTable()
{
  if (theStore.table == nullptr) {
    // The table is made before the built-in units so that their constructors find one and do not
    // reach the test of the destroyed flag.
    theStore.table = new G4UnitsTable;
  }
  // Only an empty table is filled; one that already holds a category is returned as it is.
  if (theStore.table->empty()) {
    BuildUnitsTable();
  }
  return *theStore.table;
}

G4bool G4UnitDefinition::IsUnitDefined(const G4String& str)
{
  // An unknown unit is an ordinary answer here and raises no exception, so callers can ask this
  // before GetValueOf or GetCategory.
  return FindUnit(str).second != nullptr;
}

// Gives the factor that turns a number in this unit into internal units, such as 10 for the
// built-in "cm". An unknown unit is a fatal exception, with 0 as the fallback.
G4double G4UnitDefinition::GetValueOf(const G4String& str)
{
  const G4UnitDefinition* unit = FindUnit(str).second;
  if (unit == nullptr) {
    ReportUnknownUnit("G4UnitDefinition::GetValueOf()", str);
    return 0.;
  }
  return unit->GetValue();
}

G4String G4UnitDefinition::GetCategory(const G4String& str)
{
  const G4UnitsCategory* category = FindUnit(str).first;
  if (category == nullptr) {
    ReportUnknownUnit("G4UnitDefinition::GetCategory()", str);
    // Fallback text for an unknown unit, should the fatal exception return.
    return "None";
  }
  return category->GetName();
}

G4UnitsCategory::G4UnitsCategory(const G4String& name) : Name(name) {}

// Deletes the units registered here, which is why a unit may belong to one category only.
G4UnitsCategory::~G4UnitsCategory()
{
  for (G4UnitDefinition* unit : UnitsList) {
    delete unit;
  }
}

void G4UnitsCategory::PrintCategory()
{
  G4cout << "\n  category: " << Name << G4endl;
  for (G4UnitDefinition* unit : UnitsList) {
    unit->PrintDefinition();
  }
}
