/*
 * Provides string helpers for case, stripping, searching and line reading. The plain case and
 * strip forms change their argument in place; the _copy forms take it by value, run the plain form
 * on that copy and return it.
 */
#include "G4String.hh"

#include <algorithm>
#include <cctype>

namespace G4StrUtil
{
void to_lower(G4String& str)
{
  // The unsigned char parameter matters: std::tolower is undefined for most negative values a
  // plain char may hold.
  std::transform(str.begin(), str.end(), str.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

G4String to_lower_copy(G4String str)
{
  to_lower(str);
  return str;
}

void to_upper(G4String& str)
{
  std::transform(str.begin(), str.end(), str.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
}

G4String to_upper_copy(G4String str)
{
  to_upper(str);
  return str;
}

void lstrip(G4String& str, char ch)
{
  // A string of nothing but ch yields npos, which erases it all; "xxab" yields 2 and leaves "ab".
  str.erase(0, str.find_first_not_of(ch));
}

void rstrip(G4String& str, char ch)
{
  const auto last = str.find_last_not_of(ch);
  str.erase(last == G4String::npos ? 0 : last + 1);
}

void strip(G4String& str, char ch)
{
  rstrip(str, ch);
  lstrip(str, ch);
}

G4String lstrip_copy(G4String str, char ch)
{
  lstrip(str, ch);
  return str;
}

G4String rstrip_copy(G4String str, char ch)
{
  rstrip(str, ch);
  return str;
}

G4String strip_copy(G4String str, char ch)
{
  strip(str, ch);
  return str;
}

bool contains(const G4String& str, std::string_view ss) { return str.find(ss) != G4String::npos; }
bool contains(const G4String& str, char ss) { return str.find(ss) != G4String::npos; }
bool contains(const G4String& str, const char* ss) { return str.find(ss) != G4String::npos; }
bool contains(const G4String& str, const G4String& ss) { return str.find(ss) != G4String::npos; }

int icompare(std::string_view lhs, std::string_view rhs)
{
  // Lower-cased copies are compared, so the sign is that of compare: "Abc" against "abD" gives a
  // negative value.
  G4String l(lhs);
  G4String r(rhs);
  to_lower(l);
  to_lower(r);
  return l.compare(r);
}

// Searching backwards from 0 tries position 0 alone, so the rest of the string is not scanned; an
// empty ss matches.
bool starts_with(const G4String& str, std::string_view ss) { return str.rfind(ss, 0) == 0; }
bool starts_with(const G4String& str, G4String::value_type ss)
{
  return !str.empty() && str.front() == ss;
}
bool starts_with(const G4String& str, const char* ss) { return starts_with(str, std::string_view(ss)); }
bool starts_with(const G4String& str, const G4String& ss) { return starts_with(str, std::string_view(ss)); }

bool ends_with(const G4String& str, std::string_view ss)
{
  // The size test comes first because the unsigned difference would wrap for a longer ss.
  return str.size() >= ss.size() && str.compare(str.size() - ss.size(), ss.size(), ss) == 0;
}
bool ends_with(const G4String& str, G4String::value_type ss) { return !str.empty() && str.back() == ss; }
bool ends_with(const G4String& str, const char* ss) { return ends_with(str, std::string_view(ss)); }
bool ends_with(const G4String& str, const G4String& ss) { return ends_with(str, std::string_view(ss)); }

void safe_erase(G4String& str, G4String::size_type index, G4String::size_type count)
{
  // The string's erase throws for an index past the end; here that is a no-op.
  if (index < str.size()) {
    str.erase(index, count);
  }
}

std::istream& readline(std::istream& is, G4String& str, bool skipWhite)
{
  std::getline(is, str);
  if (skipWhite) {
    const auto first = str.find_first_not_of(" \t");
    // A line of only blanks and tabs becomes empty here, and the trailing pass then has nothing to
    // do.
    str.erase(0, first == G4String::npos ? str.size() : first);
    const auto last = str.find_last_not_of(" \t");
    str.erase(last == G4String::npos ? 0 : last + 1);
  }
  return is;
}
}  // namespace G4StrUtil
