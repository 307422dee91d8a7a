// The static text <-> value conversions of G4UIcommand.
#include <cctype>
#include <sstream>

#include "G4UIcommand.hh"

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

// Formats like an ostream with its default precision (6 significant digits).
G4String G4UIcommand::ConvertToString(G4double doubleValue)
{
  std::ostringstream os;
  os << doubleValue;
  return os.str();
}

G4String G4UIcommand::ConvertToString(const G4ThreeVector& vec)
{
  std::ostringstream os;
  os << vec.x() << " " << vec.y() << " " << vec.z();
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
  G4int vl = 0;
  std::istringstream is(st);
  is >> vl;
  return vl;
}

G4long G4UIcommand::ConvertToLongInt(const char* st)
{
  G4long vl = 0;
  std::istringstream is(st);
  is >> vl;
  return vl;
}

G4double G4UIcommand::ConvertToDouble(const char* st)
{
  G4double vl = 0.;
  std::istringstream is(st);
  is >> vl;
  return vl;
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
