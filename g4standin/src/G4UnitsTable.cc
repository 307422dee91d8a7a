#include "G4UnitsTable.hh"

#include <CLHEP/Units/SystemOfUnits.h>

#include <algorithm>
#include <iomanip>
#include <utility>

#include "G4Exception.hh"
#include "G4ios.hh"

namespace
{
// The table's storage; it owns the categories, which own their units.
struct UnitsTableStore
{
  G4UnitsTable table;
  G4bool built = false;

  UnitsTableStore() = default;
  UnitsTableStore(const UnitsTableStore&) = delete;
  UnitsTableStore& operator=(const UnitsTableStore&) = delete;
  ~UnitsTableStore() { Clear(); }

  void Clear()
  {
    for (G4UnitsCategory* category : table) {
      delete category;
    }
    table.clear();
    built = false;
  }
};

UnitsTableStore& Store()
{
  static UnitsTableStore store;
  return store;
}

struct UnitEntry
{
  const char* name;
  const char* symbol;
  const char* category;
  G4double value;
};

// Geant4's usual units with CLHEP's values (Geant4's internal system: mm,
// ns, MeV, eplus, kelvin, mole, candela).
const std::vector<UnitEntry>& BuiltInUnits()
{
  using namespace CLHEP;
  // This CLHEP release has no litre; Geant4 defines it as 1000 cm3.
  const G4double liter = 1.e+3 * cm3;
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

      {"hertz", "Hz", "Frequency", hertz},
      {"kilohertz", "kHz", "Frequency", kilohertz},
      {"megahertz", "MHz", "Frequency", megahertz},

      {"eplus", "e+", "Electric charge", eplus},
      {"coulomb", "C", "Electric charge", coulomb},

      {"electronvolt", "eV", "Energy", electronvolt},
      {"kiloelectronvolt", "keV", "Energy", kiloelectronvolt},
      {"megaelectronvolt", "MeV", "Energy", megaelectronvolt},
      {"gigaelectronvolt", "GeV", "Energy", gigaelectronvolt},
      {"teraelectronvolt", "TeV", "Energy", teraelectronvolt},
      {"petaelectronvolt", "PeV", "Energy", petaelectronvolt},
      {"joule", "J", "Energy", joule},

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

      {"weber", "Wb", "Magnetic flux", weber},
      {"tesla", "T", "Magnetic flux density", tesla},
      {"kilogauss", "kG", "Magnetic flux density", kilogauss},
      {"gauss", "G", "Magnetic flux density", gauss},

      {"kelvin", "K", "Temperature", kelvin},
      {"mole", "mol", "Amount of substance", mole},
      {"becquerel", "Bq", "Activity", becquerel},
      {"curie", "Ci", "Activity", curie},
      {"gray", "Gy", "Dose", gray},
  };
  return units;
}

// The unit whose name or symbol is str, with its category; nulls if none.
std::pair<const G4UnitsCategory*, const G4UnitDefinition*> FindUnit(const G4String& str)
{
  for (const G4UnitsCategory* category : G4UnitDefinition::GetUnitsTable()) {
    for (const G4UnitDefinition* unit : category->GetUnitsList()) {
      if (str == unit->GetName() || str == unit->GetSymbol()) {
        return {category, unit};
      }
    }
  }
  return {nullptr, nullptr};
}

void ReportUnknownUnit(const char* origin, const G4String& str)
{
  G4ExceptionDescription ed;
  ed << "The unit '" << str << "' does not exist in the Units Table.";
  G4Exception(origin, "InvalidUnit", JustWarning, ed);
}
}  // namespace

G4UnitsCategory::G4UnitsCategory(const G4String& name) : Name(name) {}

G4UnitsCategory::~G4UnitsCategory()
{
  for (G4UnitDefinition* unit : UnitsList) {
    unit->category = nullptr;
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

G4UnitDefinition::G4UnitDefinition(const G4String& name, const G4String& symbol,
                                   const G4String& categoryName, G4double value)
    : Name(name), SymbolName(symbol), Value(value)
{
  // The built-in units come first, so that defining one's own unit before
  // any lookup does not keep them out of the table.
  G4UnitsTable& table = GetUnitsTable();
  if (IsUnitDefined(name) || IsUnitDefined(symbol)) {
    G4ExceptionDescription ed;
    ed << "Units table contains already a unit named or symbolised " << name << " (" << symbol
       << "); the earlier definition is kept for lookups.";
    G4Exception("G4UnitDefinition::G4UnitDefinition", "UnitsTable0001", JustWarning, ed);
  }
  auto found = std::find_if(table.begin(), table.end(), [&categoryName](const auto* c) {
    return c->GetName() == categoryName;
  });
  if (found == table.end()) {
    table.push_back(new G4UnitsCategory(categoryName));
    found = table.end() - 1;
  }
  category = *found;
  category->GetUnitsList().push_back(this);
  category->UpdateNameMxLen(static_cast<G4int>(name.length()));
  category->UpdateSymbMxLen(static_cast<G4int>(symbol.length()));
}

G4UnitDefinition::~G4UnitDefinition()
{
  if (category != nullptr) {
    auto& units = category->GetUnitsList();
    units.erase(std::remove(units.begin(), units.end(), this), units.end());
  }
}

void G4UnitDefinition::PrintDefinition()
{
  const G4int nameLength = category != nullptr ? category->GetNameMxLen() : 0;
  const G4int symbolLength = category != nullptr ? category->GetSymbMxLen() : 0;
  G4cout << std::setw(nameLength) << Name << " (" << std::setw(symbolLength) << SymbolName
         << ") = " << Value << G4endl;
}

G4UnitsTable& G4UnitDefinition::GetUnitsTable()
{
  UnitsTableStore& store = Store();
  if (!store.built) {
    // Marked first: the definitions made here call back into this function.
    store.built = true;
    BuildUnitsTable();
  }
  return store.table;
}

void G4UnitDefinition::BuildUnitsTable()
{
  for (const UnitEntry& entry : BuiltInUnits()) {
    // The table takes ownership through the constructor.
    new G4UnitDefinition(entry.name, entry.symbol, entry.category, entry.value);
  }
}

void G4UnitDefinition::PrintUnitsTable()
{
  G4cout << "\n          ----- The Table of Units ----- \n";
  for (G4UnitsCategory* category : GetUnitsTable()) {
    category->PrintCategory();
  }
}

void G4UnitDefinition::ClearUnitsTable()
{
  Store().Clear();
}

G4double G4UnitDefinition::GetValueOf(const G4String& str)
{
  const G4UnitDefinition* unit = FindUnit(str).second;
  if (unit == nullptr) {
    ReportUnknownUnit("G4UnitDefinition::GetValueOf", str);
    return 0.;
  }
  return unit->GetValue();
}

G4String G4UnitDefinition::GetCategory(const G4String& str)
{
  const G4UnitsCategory* category = FindUnit(str).first;
  if (category == nullptr) {
    ReportUnknownUnit("G4UnitDefinition::GetCategory", str);
    return "None";
  }
  return category->GetName();
}

G4bool G4UnitDefinition::IsUnitDefined(const G4String& str)
{
  return FindUnit(str).second != nullptr;
}
