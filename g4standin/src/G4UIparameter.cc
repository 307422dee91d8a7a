/*
 * Checks the text given for one command parameter against the parameter's type, range and
 * candidate list, and stores its default as text. CheckNewValue runs the checks in that order, and
 * the first that fails decides the status code. The order matters because the range check converts
 * the text to a number and relies on the type check having accepted its spelling. The helpers
 * ahead of the class methods recognise integers, decimal numbers and booleans.
 */
#include "G4UIparameter.hh"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "G4Tokenizer.hh"
#include "G4UIcommand.hh"
#include "G4UIcommandStatus.hh"
#include "G4UIrangeExpression.hh"
#include "G4ios.hh"

namespace
{
// Returns the position after the digits that start at pos, or pos itself when there are none, so
// callers get the length of the run by subtraction. The cast is needed because isdigit is
// undefined for negative char values.
std::size_t SkipDigits(const G4String& s, std::size_t pos)
{
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) != 0) {
    ++pos;
  }
  return pos;
}

// Steps over one sign at most, so "+-5" still has a '-' where a digit must follow and is refused.
std::size_t SkipSign(const G4String& s, std::size_t pos)
{
  return (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ? pos + 1 : pos;
}

// An optional sign and decimal digits, with a value within [lo, hi], so
// that the conversion that follows cannot overflow.
G4bool IsIntegerWithin(const G4String& s, long long lo, long long hi)
{
  const std::size_t first = SkipSign(s, 0);
  const std::size_t last = SkipDigits(s, first);
  // Refuses text without digits, such as "" or "+", and text with anything after them, such as "12
  // " or "3.0".
  if (last == first || last != s.size()) {
    return false;
  }
  // On overflow strtoll returns the nearest limit and sets errno, which it never clears itself.
  // Without both the reset and the test, an overflowing value could pass as the limit where G4long
  // is as wide as long long.
  errno = 0;
  const long long value = std::strtoll(s.c_str(), nullptr, 10);
  return errno == 0 && value >= lo && value <= hi;
}

// Decimal notation only: [sign] (digits [. [digits]] | . digits) [e [sign] digits].
// Words such as "inf", "nan" or hexadecimal forms are not numbers here.
G4bool IsDouble(const G4String& s)
{
  std::size_t pos = SkipSign(s, 0);
  const std::size_t intEnd = SkipDigits(s, pos);
  // Digits before and after the point are counted together, so "5." and ".5" pass with one digit
  // each while "." has none and fails.
  std::size_t mantissaDigits = intEnd - pos;
  pos = intEnd;
  if (pos < s.size() && s[pos] == '.') {
    const std::size_t fracEnd = SkipDigits(s, pos + 1);
    mantissaDigits += fracEnd - (pos + 1);
    pos = fracEnd;
  }
  if (mantissaDigits == 0) {
    return false;
  }
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    const std::size_t expBegin = SkipSign(s, pos + 1);
    const std::size_t expEnd = SkipDigits(s, expBegin);
    // An exponent mark needs digits of its own: "1e-3" passes, "1e" and "1e+" do not.
    if (expEnd == expBegin) {
      return false;
    }
    pos = expEnd;
  }
  // Whatever is left over fails here: in "0x10" the number ends after the 0, at position 1 of 4.
  return pos == s.size();
}

// The name Geant4 gives a parameter type in its messages.
const char* TypeName(char type)
{
  switch (std::toupper(static_cast<unsigned char>(type))) {
    case 'D':
      return "double";
    case 'I':
      return "integer";
    case 'L':
      return "long int";
    case 'B':
      return "bool";
    default:
      return "undefined";
  }
}

// Compares in upper case, so "true" and "True" are both accepted, while "on" or "2" is refused.
G4bool IsBool(const G4String& s)
{
  const G4String v = G4StrUtil::to_upper_copy(s);
  return v == "Y" || v == "N" || v == "YES" || v == "NO" || v == "1" || v == "0" || v == "T" ||
         v == "F" || v == "TRUE" || v == "FALSE";
}
}  // namespace

G4UIparameter::G4UIparameter(char theType) : parameterType(theType) {}

G4UIparameter::G4UIparameter(const char* theName, char theType, G4bool theOmittable)
    : parameterName(theName), parameterType(theType), omittable(theOmittable)
{
}

void G4UIparameter::SetDefaultValue(G4int theDefaultValue)
{
  defaultValue = G4UIcommand::ConvertToString(theDefaultValue);
}

void G4UIparameter::SetDefaultValue(G4long theDefaultValue)
{
  defaultValue = G4UIcommand::ConvertToString(theDefaultValue);
}

void G4UIparameter::SetDefaultValue(G4double theDefaultValue)
{
  defaultValue = G4UIcommand::ConvertToString(theDefaultValue);
}

// Turns a string parameter into a unit choice: the given unit becomes the default, and the units
// of its category become the candidates that CandidateCheck accepts.
void G4UIparameter::SetDefaultUnit(const char* theDefaultUnit)
{
  if (std::toupper(static_cast<unsigned char>(parameterType)) != 'S') {
    G4ExceptionDescription ed;
    ed << "This method can be used only for a string-type parameter that is used to specify a "
          "unit.\n"
       << "This parameter <" << parameterName << "> is defined as " << TypeName(parameterType)
       << ".";
    G4Exception("G4UIparameter::SetDefaultUnit", "INTERCOM2010", FatalException, ed);
  }
  SetDefaultValue(theDefaultUnit);
  SetParameterCandidates(G4UIcommand::UnitsList(G4UIcommand::CategoryOf(theDefaultUnit)));
}

// Returns 0 when the value is accepted. An empty range expression or candidate list means that
// there is no such restriction.
G4int G4UIparameter::CheckNewValue(const char* newValue)
{
  const G4String value(newValue);
  if (!TypeCheck(value)) {
    return fParameterUnreadable;
  }
  if (!rangeExpression.empty() && !RangeCheck(value)) {
    return fParameterOutOfRange;
  }
  if (!parameterCandidate.empty() && !CandidateCheck(value)) {
    return fParameterOutOfCandidates;
  }
  return 0;
}

// Type letters count in either case. A refused value is reported on G4cerr together with what was
// expected.
G4bool G4UIparameter::TypeCheck(const G4String& newValue) const
{
  const char* expected = nullptr;
  switch (std::toupper(static_cast<unsigned char>(parameterType))) {
    case 'D':
      if (IsDouble(newValue)) {
        return true;
      }
      expected = ": double value expected.";
      break;
    case 'I':
      if (IsIntegerWithin(newValue, std::numeric_limits<G4int>::min(),
                          std::numeric_limits<G4int>::max())) {
        return true;
      }
      expected = ": integer expected.";
      break;
    case 'L':
      if (IsIntegerWithin(newValue, std::numeric_limits<G4long>::min(),
                          std::numeric_limits<G4long>::max())) {
        return true;
      }
      expected = ": long int expected.";
      break;
    case 'B':
      if (IsBool(newValue)) {
        return true;
      }
      expected = ": bool expected.";
      break;
    // Other types, strings among them, accept any text.
    default:
      return true;
  }
  G4cerr << newValue << expected << G4endl;
  return false;
}

// The range refers to the value by the parameter's name; only numeric and
// boolean parameters can have one.
G4bool G4UIparameter::RangeCheck(const G4String& newValue) const
{
  G4double value = 0.;
  switch (std::toupper(static_cast<unsigned char>(parameterType))) {
    case 'B':
      // A boolean takes part as 1 or 0, so the range "b > 0" on a parameter named b admits only
      // true values.
      value = G4UIcommand::ConvertToBool(newValue) ? 1. : 0.;
      break;
    case 'I':
    case 'L':
      // Both integer types go through the wider conversion and reach the expression as doubles,
      // which hold integers exactly up to 2^53.
      value = static_cast<G4double>(G4UIcommand::ConvertToLongInt(newValue));
      break;
    case 'D':
      value = G4UIcommand::ConvertToDouble(newValue);
      break;
    // A range set on a parameter of another type, such as a string, refuses every value.
    default:
      G4cerr << "Parameter <" << parameterName << "> of type '" << parameterType
             << "' cannot have a range: " << rangeExpression << G4endl;
      return false;
  }
  // The expression has to use this parameter's name: with the name x and the value 12, "x < 10" is
  // evaluated with x = 12 and fails.
  if (G4UIrangeExpression::Holds(rangeExpression, {{parameterName, value}})) {
    return true;
  }
  G4cerr << "parameter out of range: " << rangeExpression << G4endl;
  return false;
}

G4bool G4UIparameter::CandidateCheck(const G4String& newValue) const
{
  G4Tokenizer candidates(parameterCandidate);
  // An empty token marks the end of the list. The match is exact, so "MM" does not stand for "mm".
  for (G4String candidate = candidates(); !candidate.empty(); candidate = candidates()) {
    if (candidate == newValue) {
      return true;
    }
  }
  G4cerr << "parameter value (" << newValue << ") is not listed in the candidate List." << G4endl;
  G4cerr << "  Candidates are: " << parameterCandidate << G4endl;
  return false;
}

void G4UIparameter::List()
{
  G4cout << G4endl << "Parameter : " << parameterName << G4endl;
  if (!parameterGuidance.empty()) {
    G4cout << parameterGuidance << G4endl;
  }
  G4cout << " Parameter type  : " << parameterType << G4endl;
  G4cout << " Omittable       : " << (omittable ? "True" : "False") << G4endl;
  // This flag takes precedence: a stored default value is not listed while it is set.
  if (currentAsDefaultFlag) {
    G4cout << " Default value   : taken from the current value" << G4endl;
  }
  else if (!defaultValue.empty()) {
    G4cout << " Default value   : " << defaultValue << G4endl;
  }
  if (!rangeExpression.empty()) {
    G4cout << " Parameter range : " << rangeExpression << G4endl;
  }
  if (!parameterCandidate.empty()) {
    G4cout << " Candidates      : " << parameterCandidate << G4endl;
  }
}
