/*
 * Reads the words of a geometry description: numbers and expressions, strings, flags and name
 * patterns. GetDouble does most of the work. It cuts a word at its separators, lets the Append
 * helpers check each piece and replace parameters and units by their values, and passes the
 * resulting text to one shared evaluator. GetInt builds on GetDouble, and G4tgrParameterMgr calls
 * it too, while this code asks that manager for the text behind a '$' name. Errors go to
 * G4Exception as fatal; the code after each report still has a defined path in case that call
 * returns.
 */
#include "G4tgrUtils.hh"

#include <cctype>
#include <cfloat>
#include <climits>

#include "G4SolidHelpers.hh"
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
  // The cast matters because std::isdigit is undefined for negative values, which a plain char can
  // hold.
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

void ReportParseError(const G4String& message)
{
  G4Exception("G4tgrUtils::GetDouble()", "ParseError", FatalException, message);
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
  // Only a whole word matches. GetDouble returns the value at once, so no default unit is applied
  // to it.
  for (const Special& special : specials) {
    if (str == special.word) {
      value = special.value;
      return true;
    }
  }
  return false;
}

// A '+' or '-' separates words unless it is the sign of an exponent: after
// an 'e' or 'E' that itself follows a character that passes IsNumber.
G4bool IsSeparatorAt(const G4String& str, std::size_t i)
{
  const char c = str[i];
  if (c != '+' && c != '-') {
    return G4tgrUtils::IsSeparator(c);
  }
  // In "1.5e-3" the '-' follows an 'e' that follows '5', so the word stays whole; in "$size-3" the
  // 'z' before the 'e' is no number, so the '-' separates. Testing i < 2 first keeps str[i - 2]
  // inside the string.
  return i < 2 || (str[i - 1] != 'E' && str[i - 1] != 'e') ||
         !G4tgrUtils::IsNumber(G4String(1, str[i - 2]));
}

// The word between two separators of str, as it goes into the evaluator's
// text; `before` and `after` are those separators ('\0' at either end).
struct WordInContext
{
  const G4String& word;
  char before;
  char after;
  const G4String& str;
};

void AppendNumber(const WordInContext& w, std::string& text)
{
  // A product has to be written out: both "(2)3" and "2(3)" are reported.
  if (w.before == ')') {
    ReportParseError("There cannot be a ')' before a number: " + w.word + " in string: " + w.str);
  }
  if (w.after == '(') {
    ReportParseError("There cannot be a '(' after a number: " + w.word + " in string: " + w.str);
  }
  text += w.word;
}

// A unit must follow '*' or '/'; its value goes in as printed text (6
// significant digits). An unknown one (G4UnitDefinition reports it) adds
// nothing; the answer says whether the word was taken.
G4bool AppendUnit(const WordInContext& w, std::string& text, G4int& nUnits)
{
  if (w.before != '*' && w.before != '/') {
    ReportParseError("There must be a '*' before a unit definition: " + w.word + " in string " +
                     w.str);
  }
  // The unit name is replaced by its value in internal units, so "cm" becomes "10", and a value of
  // 0 stands for an unknown unit.
  const G4double value = G4UnitDefinition::GetValueOf(w.word);
  if (value == 0.) {
    return false;
  }
  ++nUnits;
  text += G4UIcommand::ConvertToString(value);
  return true;
}

void AppendOtherWord(const WordInContext& w, std::string& text, G4int& nUnits)
{
  // This catches a number and a unit written without an operator, such as "3cm".
  if (IsDigit(w.word[0])) {
    ReportParseError("String words cannot start with a digit: " + w.word + " in string: " + w.str);
  }
  G4bool taken = false;
  if (G4tgrUtils::IsFunction(w.word)) {
    if (w.after != '(') {
      ReportParseError("There must be a '(' after a function: " + w.word + " in string: " + w.str);
    }
    text += w.word;
    taken = true;
  }
  else if (G4tgrUtils::WordIsUnit(w.word)) {
    // Numbers were taken out by AppendWord, so every word that is not a function name gets here,
    // and the unit table has the final say on whether it is known.
    taken = AppendUnit(w, text, nUnits);
  }
  if (!taken) {
    ReportParseError("String word is not a parameter, nor a unit\ndefinition nor a function: " +
                     w.word + " in string: " + w.str);
  }
}

void AppendWord(const WordInContext& w, std::string& text, G4int& nUnits)
{
  // The order matters, as each test relies on the earlier ones having failed. A parameter's text
  // goes in as stored and does not count as a unit, so "$a" alone is still multiplied by the
  // default unit.
  if (G4tgrUtils::IsNumber(w.word)) {
    AppendNumber(w, text);
  }
  else if (w.word[0] == '$') {
    // An unknown parameter is reported by the parameter manager and adds
    // nothing.
    text += G4tgrParameterMgr::GetInstance()->FindParameter(w.word.substr(1));
  }
  else {
    AppendOtherWord(w, text, nUnits);
  }
}

// The relation found when nWreal does not compare with nWcheck as st says.
const char* FailedRelation(unsigned int nWreal, unsigned int nWcheck, WLSIZEtype st)
{
  // The text names the relation that was found, not the one wanted: 2 words where WLSIZE_GE asks
  // for 3 give "less than ". A nullptr means that the check passed.
  switch (st) {
    case WLSIZE_EQ:
      return nWreal != nWcheck ? "not equal than " : nullptr;
    case WLSIZE_NE:
      return nWreal == nWcheck ? "equal than " : nullptr;
    case WLSIZE_LE:
      return nWreal > nWcheck ? "greater than " : nullptr;
    case WLSIZE_LT:
      return nWreal >= nWcheck ? "greater or equal than " : nullptr;
    case WLSIZE_GE:
      return nWreal < nWcheck ? "less than " : nullptr;
    case WLSIZE_GT:
      return nWreal <= nWcheck ? "less or equal than " : nullptr;
  }
  return nullptr;
}
}  // namespace

G4bool G4tgrUtils::IsSeparator(const char ch)
{
  return ch == '*' || ch == '/' || ch == '(' || ch == ')' || ch == '+' || ch == '-';
}

G4bool G4tgrUtils::IsNumber(const G4String& str)
{
  // This tests characters and does not parse: digits, points and signs pass in any arrangement,
  // and so does an empty string. An exponent letter may appear once, neither first nor last, so
  // "1e5" passes while "e5" and "5e" do not.
  G4int nExponents = 0;
  for (std::size_t i = 0; i < str.length(); ++i) {
    const char c = str[i];
    if (IsDigit(c) || c == '.' || c == '-' || c == '+') {
      continue;
    }
    if (c != 'E' && c != 'e') {
      return false;
    }
    if (i == 0 || nExponents != 0 || i == str.length() - 1) {
      return false;
    }
    ++nExponents;
  }
  return true;
}

G4bool G4tgrUtils::IsInteger(const G4double val, const G4double precision)
{
  return !(G4SolidHelpers::TruncateToInt(val) / val - 1 > precision);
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
  return !IsNumber(word);
}

void G4tgrUtils::DumpVS(const std::vector<G4String>& wl, const char* msg)
{
  DumpVS(wl, msg, G4cout);
}

void G4tgrUtils::DumpVS(const std::vector<G4String>& wl, const char* msg, std::ostream& outs)
{
  outs << msg << G4endl;
  for (const G4String& word : wl) {
    outs << word << " ";
  }
  outs << G4endl;
}

void G4tgrUtils::CheckWLsize(const std::vector<G4String>& wl, unsigned int nWCheck, WLSIZEtype st,
                             const G4String& methodName)
{
  G4String outStr = methodName + ".  Line read with number of words ";
  const auto size = static_cast<unsigned int>(wl.size());
  // CheckListSize adds the failed relation to outStr, giving for example "less than " followed by
  // "3 words". This method may return after its report, so callers that index wl must test its
  // size themselves.
  if (CheckListSize(size, nWCheck, st, outStr)) {
    return;
  }
  outStr += G4UIcommand::ConvertToString(static_cast<G4int>(nWCheck)) + " words";
  DumpVS(wl, outStr.c_str());
  G4Exception(
      "G4tgrUtils::CheckWLsize()", "ParseError", FatalException,
      (" NUMBER OF WORDS: " + G4UIcommand::ConvertToString(static_cast<G4int>(size))).c_str());
}

G4bool G4tgrUtils::CheckListSize(unsigned int nWreal, unsigned int nWcheck, WLSIZEtype st,
                                 G4String& outstr)
{
  const char* relation = FailedRelation(nWreal, nWcheck, st);
  if (relation == nullptr) {
    return true;
  }
  outstr += relation;
  return false;
}

G4String G4tgrUtils::SubColon(const G4String& str)
{
  if (str.empty() || str[0] != ':') {
    G4Exception("G4tgrUtils::SubColon()", "ParseError", FatalException,
                ("Trying to subtract leading colon from a word\nthat has no leading colon: " + str)
                    .c_str());
  }
  // Geant4 throws std::out_of_range for the empty word here.
  return str.empty() ? str : G4String(str.substr(1));
}

G4String G4tgrUtils::GetString(const G4String& str)
{
  // Only a '$' at the very start is replaced, and all the rest of the word is the parameter name;
  // no expression is evaluated.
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
  // Each separator is copied, each word between two of them translated.
  std::string text;
  G4int nUnits = 0;
  const std::size_t len = str.size();
  std::size_t wordStart = 0;
  // The loop runs one step past the last character so that the final word, which has no separator
  // behind it, is also handled.
  for (std::size_t i = 0; i <= len; ++i) {
    if (i < len && !IsSeparatorAt(str, i)) {
      continue;
    }
    // Two separators in a row leave no word between them. This test also guarantees the helpers a
    // word with at least one character, which they read without checking.
    if (i > wordStart) {
      const G4String word = str.substr(wordStart, i - wordStart);
      const char before = (wordStart > 0) ? str[wordStart - 1] : '\0';
      const char after = (i < len) ? str[i] : '\0';
      AppendWord({word, before, after, str}, text, nUnits);
    }
    if (i < len) {
      text += str[i];
    }
    wordStart = i + 1;
  }

  G4tgrEvaluator& evaluator = Evaluator();
  G4double value = evaluator.evaluate(text.c_str());
  // Any status other than OK counts as an error, and it must be read before the shared evaluator
  // is used again.
  if (evaluator.status() != HepTool::Evaluator::OK) {
    evaluator.print_error(evaluator.status());
    ReportParseError("Evaluator error: " + text);
  }
  // One unit anywhere in the expression switches the default off for all of it: "3*cm+2" becomes
  // "3*10+2" and gives 32, with the 2 left as it is, while a plain "5" gives 5 times unitval.
  if (nUnits == 0) {
    value *= unitval;
  }
  return value;
}

G4int G4tgrUtils::GetInt(const G4String& str)
{
  // The word may be a full expression with parameters, because it goes through GetDouble.
  const G4double value = GetDouble(str);
  if (!IsInteger(value)) {
    G4Exception("G4tgrUtils::GetInt()", "ParseError", FatalException,
                ("Trying to get the integer from a number which is not an integer " + str).c_str());
  }
  return G4SolidHelpers::TruncateToInt(value);
}

G4bool G4tgrUtils::GetBool(const G4String& str)
{
  if (str == "ON" || str == "TRUE") {
    return true;
  }
  // The four words are case-sensitive; anything else is reported and counts as false if
  // G4Exception returns.
  if (str != "OFF" && str != "FALSE") {
    // Geant4's message says "float".
    G4Exception(
        "G4tgrUtils::GetBool()", "ParseError", FatalException,
        ("Trying to get a float from a string which is not 'ON'/'OFF'/'TRUE'/'FALSE' " + str)
            .c_str());
  }
  return false;
}

G4bool G4tgrUtils::AreWordsEquivalent(const G4String& word1, const G4String& word2)
{
  if (word1.find("**") != G4String::npos) {
    G4Exception("G4tgrUtils::AreWordsEquivalent()",
                "A word has two asterisks together, please correct it", FatalException,
                ("Offending word is: " + word1).c_str());
  }
  // Only word1 is a pattern; an asterisk in word2 is an ordinary character. Without one in word1
  // the words must be equal.
  if (word1.find('*') == G4String::npos) {
    return word1 == word2;
  }
  // The pieces between the asterisks, in order; the first is anchored at the
  // start and the last at the end, unless an asterisk stands there.
  std::vector<G4String> pieces;
  // Empty pieces are left out, so "*" alone yields none and matches every word2.
  for (std::size_t start = 0; start <= word1.size();) {
    const std::size_t star = std::min(word1.find('*', start), word1.size());
    if (star > start) {
      pieces.push_back(word1.substr(start, star - start));
    }
    start = star + 1;
  }
  const G4bool openStart = word1.front() == '*';
  const G4bool openEnd = word1.back() == '*';
  std::size_t position = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const G4String& piece = pieces[i];
    const G4bool last = (i + 1 == pieces.size());
    if (last && !openEnd) {
      // The last piece must end word2 without overlapping what is already matched: "ab*ba" does
      // not match "aba", since position is 2 and 2 + 2 exceeds the length 3.
      return word2.size() >= position + piece.size() &&
             word2.compare(word2.size() - piece.size(), piece.size(), piece) == 0;
    }
    // Taking the leftmost match leaves the most room for the pieces that follow, so no earlier
    // choice has to be tried again.
    const std::size_t found = word2.find(piece, position);
    if (found == G4String::npos || (i == 0 && !openStart && found != 0)) {
      return false;
    }
    position = found + piece.size();
  }
  return true;
}
