// Text-geometry helpers: reading a word as a string, a number (an
// expression with units and parameters), an integer or a boolean, and
// checking the length of a word list. They read words exactly as Geant4 does,
// oddities included, and report what they refuse the way it does.
#ifndef G4TGRUTILS_HH
#define G4TGRUTILS_HH

#include <ostream>
#include <vector>

#include "globals.hh"

enum WLSIZEtype
{
  WLSIZE_EQ,
  WLSIZE_NE,
  WLSIZE_LE,
  WLSIZE_LT,
  WLSIZE_GE,
  WLSIZE_GT
};

class G4tgrUtils
{
 public:
  G4tgrUtils() = default;
  ~G4tgrUtils() = default;

  // '*', '/', '(', ')', '+' and '-'.
  static G4bool IsSeparator(char);
  // Every character a digit, '.', '+', '-', or one 'e'/'E' that is neither
  // first nor last: so "", "-", "1.2.3" and "1e+" count as numbers.
  static G4bool IsNumber(const G4String& str);
  // Geant4's test G4int(val)/val - 1 > precision, which answers true for
  // nearly any value.
  static G4bool IsInteger(const G4double val, const G4double precision = 1.e-6);
  // One of sin, cos, tan, asin, acos, atan, atan2, sinh, cosh, tanh, asinh,
  // acosh, atanh, sqrt, exp, log, log10 and pow (the evaluator knows all but
  // the inverse hyperbolic ones).
  static G4bool IsFunction(const G4String& word);
  // Any word that is not a number.
  static G4bool WordIsUnit(const G4String& word);

  // The words on G4cout (or outs): msg on a line, then the words each
  // followed by a blank.
  static void DumpVS(const std::vector<G4String>& wl, const char* msg);
  static void DumpVS(const std::vector<G4String>& wl, const char* msg, std::ostream& outs);

  // A list whose size does not compare with nWCheck as st says is shown on
  // G4cout and reported (Fatal, "ParseError").
  static void CheckWLsize(const std::vector<G4String>& wl, unsigned int nWCheck, WLSIZEtype st,
                          const G4String& methodName);
  // Whether nWreal compares with nWcheck as st says; when not, the relation
  // found ("less than ", ...) is appended to outstr.
  static G4bool CheckListSize(unsigned int nWreal, unsigned int nWcheck, WLSIZEtype st,
                              G4String& outstr);

  // The word without its first character, which should be ':' (reported,
  // Fatal "ParseError", when it is not).
  static G4String SubColon(const G4String& str);
  // The word itself, or the value of the parameter it names ("$name").
  static G4String GetString(const G4String& str);

  // The value of an expression. The words between separators are numbers,
  // "$name" parameters (their text put in as it is), functions and unit
  // words, the latter replaced by their values printed with 6 significant
  // digits; the evaluator then computes the result, which is multiplied by
  // unitval only when no unit word was used. DBL_MAX, DBL_MIN, FLT_MAX,
  // FLT_MIN, INT_MAX and INT_MIN are read as such. Like Geant4, it reports
  // each misplaced word (Fatal, "ParseError") and goes on with the rest, so
  // one mistake may bring several reports; an evaluator failure gives its
  // result (0).
  static G4double GetDouble(const G4String& str, G4double unitval = 1.);
  // GetDouble truncated to an int as G4int(value) does on x86-64.
  static G4int GetInt(const G4String& str);
  // ON or TRUE, OFF or FALSE (upper case only).
  static G4bool GetBool(const G4String& str);

  // Whether word2 matches word1, in which each '*' stands for any text.
  static G4bool AreWordsEquivalent(const G4String& word1, const G4String& word2);
};

#endif
