// G4String: a std::string with a few Geant4 conveniences.
#ifndef G4STRING_HH
#define G4STRING_HH

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "G4Types.hh"

// Derives publicly from std::string and adds no data, so it passes wherever a std::string
// reference is wanted. The base has no virtual destructor, so a G4String must not be deleted
// through a std::string pointer.
class G4String : public std::string
{
 public:
  using std::string::string;
  using std::string::operator=;

  G4String() = default;
  // Inherited constructors leave out the base's copy and move constructors, so the conversions
  // from a plain std::string have to be spelled out.
  G4String(const std::string& s) : std::string(s) {}
  G4String(const G4String&) = default;
  G4String(std::string&& s) : std::string(std::move(s)) {}
  G4String(G4String&&) = default;
  G4String& operator=(const G4String&) = default;
  G4String& operator=(G4String&&) = default;
  ~G4String() = default;

  // Implicit conversion kept for compatibility with older Geant4 code.
  operator const char*() const { return c_str(); }

  // The int overload keeps s[0] unambiguous: through the conversion to const char*, the built-in
  // subscript would otherwise compete with std::string's size_type version. pos must lie in
  // 0..size(), as a negative value turns into a huge index.
  reference operator[](int pos) { return std::string::operator[](static_cast<size_type>(pos)); }
  const_reference operator[](int pos) const
  {
    return std::string::operator[](static_cast<size_type>(pos));
  }
};

namespace G4StrUtil
{
void to_lower(G4String& str);
G4String to_lower_copy(G4String str);
void to_upper(G4String& str);
G4String to_upper_copy(G4String str);
void lstrip(G4String& str, char ch = ' ');
void rstrip(G4String& str, char ch = ' ');
void strip(G4String& str, char ch = ' ');
G4String lstrip_copy(G4String str, char ch = ' ');
G4String rstrip_copy(G4String str, char ch = ' ');
G4String strip_copy(G4String str, char ch = ' ');
bool contains(const G4String& str, std::string_view ss);
bool contains(const G4String& str, char ss);
// A literal converts equally well to string_view and to G4String, so without this exact match the
// call would be ambiguous.
bool contains(const G4String& str, const char* ss);
bool contains(const G4String& str, const G4String& ss);
int icompare(std::string_view lhs, std::string_view rhs);
bool starts_with(const G4String& str, std::string_view ss);
bool starts_with(const G4String& str, G4String::value_type ss);
bool starts_with(const G4String& str, const char* ss);
bool starts_with(const G4String& str, const G4String& ss);
bool ends_with(const G4String& str, std::string_view ss);
bool ends_with(const G4String& str, G4String::value_type ss);
bool ends_with(const G4String& str, const char* ss);
bool ends_with(const G4String& str, const G4String& ss);
// With both defaults the range is the whole text.
void safe_erase(G4String& str, G4String::size_type index = 0,
                G4String::size_type count = G4String::npos);
std::istream& readline(std::istream& is, G4String& str, bool skipWhite = true);
}  // namespace G4StrUtil

#endif
