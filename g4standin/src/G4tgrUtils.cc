#include "G4tgrUtils.hh"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>

#include "G4UIcommand.hh"
#include "G4UnitsTable.hh"
#include "G4tgrEvaluator.hh"
#include "G4tgrParameterMgr.hh"

namespace
{
// Deliberately never destroyed: this CLHEP release's evaluator does not free
// the copy of the last expression it evaluated when it is destroyed, which
// leak checkers would report at exit; alive, the copy stays reachable.
G4tgrEvaluator& Evaluator()
{
  static G4tgrEvaluator* const theEvaluator = new G4tgrEvaluator();
  return *theEvaluator;
}

G4bool IsDigit(char c)
{
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Reports a malformed expression; the caller then gives up on it.
void ReportParseError(const G4String& message)
{
  G4Exception("G4tgrUtils::GetDouble()", "ParseError", FatalException, message);
}

// The sign of an exponent ("1e-3", "2.E+5") is part of its number.
G4bool IsExponentSign(const G4String& str, std::size_t i)
{
  return i >= 2 && (str[i - 1] == 'e' || str[i - 1] == 'E') &&
         (IsDigit(str[i - 2]) || str[i - 2] == '.');
}

G4bool IsSeparatorAt(const G4String& str, std::size_t i)
{
  const char c = str[i];
  if (c == '+' || c == '-') {
    return !IsExponentSign(str, i);
  }
  return G4tgrUtils::IsSeparator(c);
}

G4bool SpecialWordValue(const G4String& str, G4double& value)
{
  struct Special
  {
    const char* word;
    G4double value;
  };
  static const Special specials[] = {{"DBL_MAX", DBL_MAX}, {"DBL_MIN", DBL_MIN},
                                     {"FLT_MAX", FLT_MAX}, {"FLT_MIN", FLT_MIN},
                                     {"INT_MAX", INT_MAX}, {"INT_MIN", INT_MIN}};
  for (const Special& special : specials) {
    if (str == special.word) {
      value = special.value;
      return true;
    }
  }
  return false;
}

// Turns one word of the expression `str` into evaluator text; `before` and
// `after` are the separators around it ('\0' at either end). Returns false
// after reporting a word that has no place there.
G4bool TranslateWord(const G4String& word, char before, char after, const G4String& str,
                     std::string& text, G4int& nUnits)
{
  if (G4tgrUtils::IsFunction(word)) {
    if (after != '(') {
      ReportParseError("There should be a '(' after a function " + word + " in string: " + str);
      return false;
    }
    text = word;
    return true;
  }
  if (G4tgrUtils::IsNumber(word)) {
    if (before == ')') {
      ReportParseError("There cannot be a ')' before a number: " + word + " in string: " + str);
      return false;
    }
    if (after == '(') {
      ReportParseError("There cannot be a '(' after a number: " + word + " in string: " + str);
      return false;
    }
    text = word;
    return true;
  }
  if (IsDigit(word[0])) {
    ReportParseError("String words cannot start with a digit: " + word + " in string: " + str);
    return false;
  }
  if (word[0] == '$') {
    const G4String value = G4tgrParameterMgr::GetInstance()->FindParameter(word.substr(1));
    if (value.empty()) {
      ReportParseError("Parameter " + word + " has no value in string: " + str);
      return false;
    }
    text = "(" + value + ")";
    return true;
  }
  if (G4tgrUtils::WordIsUnit(word)) {
    if (before != '*' && before != '/') {
      ReportParseError("Unit " + word + " must be preceded by '*' or '/' in string: " + str);
      return false;
    }
    ++nUnits;
    // The value goes in as printed text, 6 significant digits, as Geant4 does.
    text = G4UIcommand::ConvertToString(G4UnitDefinition::GetValueOf(word));
    return true;
  }
  ReportParseError("String " + word + " is not a parameter nor a unit in string: " + str);
  return false;
}

const char* RelationText(WLSIZEtype st)
{
  switch (st) {
    case WLSIZE_EQ:
      return "equal to";
    case WLSIZE_NE:
      return "not equal to";
    case WLSIZE_LE:
      return "less than or equal to";
    case WLSIZE_LT:
      return "less than";
    case WLSIZE_GE:
      return "greater than or equal to";
    case WLSIZE_GT:
      return "greater than";
  }
  return "";
}

G4bool SizeMatches(std::size_t size, unsigned int n, WLSIZEtype st)
{
  switch (st) {
    case WLSIZE_EQ:
      return size == n;
    case WLSIZE_NE:
      return size != n;
    case WLSIZE_LE:
      return size <= n;
    case WLSIZE_LT:
      return size < n;
    case WLSIZE_GE:
      return size >= n;
    case WLSIZE_GT:
      return size > n;
  }
  return false;
}
}  // namespace

G4bool G4tgrUtils::IsSeparator(const char ch)
{
  return ch == '*' || ch == '/' || ch == '(' || ch == ')' || ch == '+' || ch == '-';
}

G4bool G4tgrUtils::IsNumber(const G4String& str)
{
  const std::size_t n = str.size();
  std::size_t i = 0;
  if (i < n && (str[i] == '+' || str[i] == '-')) {
    ++i;
  }
  std::size_t digits = 0;
  G4bool point = false;
  for (; i < n; ++i) {
    if (IsDigit(str[i])) {
      ++digits;
    }
    else if (str[i] == '.' && !point) {
      point = true;
    }
    else {
      break;
    }
  }
  if (digits == 0) {
    return false;
  }
  if (i < n && (str[i] == 'e' || str[i] == 'E')) {
    ++i;
    if (i < n && (str[i] == '+' || str[i] == '-')) {
      ++i;
    }
    std::size_t exponentDigits = 0;
    for (; i < n && IsDigit(str[i]); ++i) {
      ++exponentDigits;
    }
    if (exponentDigits == 0) {
      return false;
    }
  }
  return i == n;
}

G4bool G4tgrUtils::IsInteger(const G4double val, const G4double precision)
{
  return std::fabs(val - std::round(val)) <= precision;
}

G4bool G4tgrUtils::IsFunction(const G4String& word)
{
  static const char* const functions[] = {"sin",   "cos",  "tan",  "asin", "acos",  "atan",
                                          "atan2", "sinh", "cosh", "tanh", "asinh", "acosh",
                                          "atanh", "sqrt", "exp",  "log",  "log10", "pow"};
  for (const char* function : functions) {
    if (word == function) {
      return true;
    }
  }
  return false;
}

G4bool G4tgrUtils::WordIsUnit(const G4String& word)
{
  return !IsNumber(word) && G4UnitDefinition::IsUnitDefined(word);
}

G4String G4tgrUtils::GetString(const G4String& str)
{
  if (!str.empty() && str[0] == '$') {
    return G4tgrParameterMgr::GetInstance()->FindParameter(str.substr(1));
  }
  return str;
}

G4double G4tgrUtils::GetDouble(const G4String& str, G4double unitval)
{
  G4double special = 0.;
  if (SpecialWordValue(str, special)) {
    return special;
  }
  // Words lie between separators; each is translated and the separators
  // are copied, so the evaluator sees the expression with values in place.
  std::string expression;
  G4int nUnits = 0;
  const std::size_t len = str.size();
  std::size_t wordStart = 0;
  for (std::size_t i = 0; i <= len; ++i) {
    if (i < len && !IsSeparatorAt(str, i)) {
      continue;
    }
    if (i > wordStart) {
      const char before = (wordStart > 0) ? str[wordStart - 1] : '\0';
      const char after = (i < len) ? str[i] : '\0';
      std::string text;
      if (!TranslateWord(str.substr(wordStart, i - wordStart), before, after, str, text, nUnits)) {
        return 0.;
      }
      expression += text;
    }
    if (i < len) {
      expression += str[i];
    }
    wordStart = i + 1;
  }

  G4tgrEvaluator& evaluator = Evaluator();
  G4double value = evaluator.evaluate(expression.c_str());
  if (evaluator.status() != HepTool::Evaluator::OK) {
    ReportParseError("Evaluator error (" + evaluator.error_name() +
                     ") in expression: " + expression + " from string: " + str);
    return 0.;
  }
  if (nUnits == 0) {
    value *= unitval;
  }
  return value;
}

G4int G4tgrUtils::GetInt(const G4String& str)
{
  const G4double value = GetDouble(str);
  if (!IsInteger(value) || !(std::fabs(value) <= INT_MAX)) {
    G4String ErrMessage = "Trying to get the integer from a number which is not an integer " + str;
    G4Exception("G4tgrUtils::GetInt()", "ParseError", FatalException, ErrMessage);
    return 0;
  }
  return static_cast<G4int>(std::round(value));
}

G4bool G4tgrUtils::GetBool(const G4String& str)
{
  if (str == "ON" || str == "TRUE") {
    return true;
  }
  if (str != "OFF" && str != "FALSE") {
    G4String ErrMessage =
        "Trying to get a bool from a string which is not 'ON'/'OFF'/'TRUE'/'FALSE' " + str;
    G4Exception("G4tgrUtils::GetBool()", "ParseError", FatalException, ErrMessage);
  }
  return false;
}

G4bool G4tgrUtils::CheckWLsize(const std::vector<G4String>& wl, unsigned int nWCheck, WLSIZEtype st,
                               const G4String& methodName)
{
  if (SizeMatches(wl.size(), nWCheck, st)) {
    return true;
  }
  G4ExceptionDescription message;
  message << methodName << ".  Line read with number of words " << RelationText(st) << " "
          << nWCheck << " words" << G4endl << " NUMBER OF WORDS: " << wl.size();
  G4Exception("G4tgrUtils::CheckWLsize()", "ParseError", FatalException, message);
  return false;
}
