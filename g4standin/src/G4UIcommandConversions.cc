// The static text <-> value conversions of G4UIcommand.
#include <cctype>
#include <iomanip>
#include <sstream>

#include "G4UIcommand.hh"
#include "G4UImanager.hh"
#include "G4UnitsTable.hh"
#include "G4ios.hh"

namespace
{
// A stream with the default precision (6 significant digits), or 17 digits
// when the UI manager asks for double-precision strings.
std::ostringstream NumberStream()
{
  std::ostringstream os;
  if (G4UImanager::DoublePrecisionStr()) {
    os << std::setprecision(17);
  }
  return os;
}

// The value at the start of the text, as a stream reads it; 0 when there is
// none.
template <typename T>
T LeadingValue(const char* st)
{
  T value = 0;
  std::istringstream is(st);
  is >> value;
  return value;
}
}  // namespace

G4String G4UIcommand::ConvertToString(G4bool boolVal)
{
  return boolVal ? "1" : "0";
}

G4String G4UIcommand::ConvertToString(G4int intValue)
{
  std::ostringstream os;
  os << intValue;
  return os.str();
}

G4String G4UIcommand::ConvertToString(G4long longValue)
{
  std::ostringstream os;
  os << longValue;
  return os.str();
}

G4String G4UIcommand::ConvertToString(G4double doubleValue)
{
  std::ostringstream os = NumberStream();
  os << doubleValue;
  return os.str();
}

G4String G4UIcommand::ConvertToString(G4double doubleValue, const char* unitName)
{
  std::ostringstream os = NumberStream();
  os << doubleValue / ValueOf(unitName) << " " << unitName;
  return os.str();
}

G4String G4UIcommand::ConvertToString(const G4ThreeVector& vec)
{
  std::ostringstream os = NumberStream();
  os << vec.x() << " " << vec.y() << " " << vec.z();
  return os.str();
}

G4String G4UIcommand::ConvertToString(const G4ThreeVector& vec, const char* unitName)
{
  const G4double uv = ValueOf(unitName);
  std::ostringstream os = NumberStream();
  os << vec.x() / uv << " " << vec.y() / uv << " " << vec.z() / uv << " " << unitName;
  return os.str();
}

G4bool G4UIcommand::ConvertToBool(const char* st)
{
  G4String v(st);
  for (auto& c : v) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return v == "Y" || v == "YES" || v == "1" || v == "T" || v == "TRUE";
}

G4int G4UIcommand::ConvertToInt(const char* st)
{
  return LeadingValue<G4int>(st);
}

G4long G4UIcommand::ConvertToLongInt(const char* st)
{
  return LeadingValue<G4long>(st);
}

G4double G4UIcommand::ConvertToDouble(const char* st)
{
  return LeadingValue<G4double>(st);
}

// "value unit"; an unknown unit is reported by the units table and has the
// value 0.
G4double G4UIcommand::ConvertToDimensionedDouble(const char* st)
{
  G4double vl = 0.;
  G4String unts;
  std::istringstream is(st);
  is >> vl >> unts;
  return vl * ValueOf(unts);
}

G4ThreeVector G4UIcommand::ConvertTo3Vector(const char* st)
{
  G4double vx = 0.;
  G4double vy = 0.;
  G4double vz = 0.;
  std::istringstream is(st);
  is >> vx >> vy >> vz;
  return G4ThreeVector(vx, vy, vz);
}

G4ThreeVector G4UIcommand::ConvertToDimensioned3Vector(const char* st)
{
  G4double vx = 0.;
  G4double vy = 0.;
  G4double vz = 0.;
  G4String unts;
  std::istringstream is(st);
  is >> vx >> vy >> vz >> unts;
  const G4double uv = ValueOf(unts);
  return G4ThreeVector(vx * uv, vy * uv, vz * uv);
}

G4double G4UIcommand::ValueOf(const char* unitName)
{
  return G4UnitDefinition::GetValueOf(unitName);
}

G4String G4UIcommand::CategoryOf(const char* unitName)
{
  return G4UnitDefinition::GetCategory(unitName);
}

// The symbols of the category's units, then their names, separated by
// blanks: the candidate list of a unit parameter.
G4String G4UIcommand::UnitsList(const char* unitCategory)
{
  for (G4UnitsCategory* category : G4UnitDefinition::GetUnitsTable()) {
    if (category->GetName() != unitCategory) {
      continue;
    }
    G4String symbols;
    G4String names;
    for (const G4UnitDefinition* unit : category->GetUnitsList()) {
      if (unit != category->GetUnitsList().front()) {
        symbols += " ";
      }
      symbols += unit->GetSymbol();
      names += " " + unit->GetName();
    }
    return symbols + names;
  }
  G4cerr << "Unit category <" << unitCategory << "> is not defined." << G4endl;
  return G4String();
}
