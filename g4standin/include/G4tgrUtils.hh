// Text-geometry helpers: reading a word as a string, a number (an
// expression with units and parameters), an integer or a boolean, and
// checking the length of a word list.
#ifndef G4TGRUTILS_HH
#define G4TGRUTILS_HH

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

  // A plain decimal number: optional sign, digits with at most one point,
  // optional exponent.
  static G4bool IsNumber(const G4String& str);
  static G4bool IsInteger(const G4double val, const G4double precision = 1.e-6);
  static G4bool IsSeparator(const char ch);
  // One of the functions an expression may call (sin, cos, ..., pow).
  static G4bool IsFunction(const G4String& word);
  // A word that the units table knows.
  static G4bool WordIsUnit(const G4String& word);

  // The word itself, or the value of the parameter it names ("$name").
  static G4String GetString(const G4String& str);

  // The value of an expression: numbers, + - * / and parentheses, the
  // functions above, "$name" parameters and unit words after '*' or '/'
  // (each replaced by its value printed with 6 significant digits). The
  // result is multiplied by unitval only when no unit word appears. Also
  // accepts DBL_MAX, DBL_MIN, FLT_MAX, FLT_MIN, INT_MAX and INT_MIN. A
  // malformed expression is reported (Fatal, "ParseError") and gives 0.
  static G4double GetDouble(const G4String& str, G4double unitval = 1.);
  // As GetDouble, and the value must be a whole number within int range.
  static G4int GetInt(const G4String& str);
  // ON or TRUE, OFF or FALSE.
  static G4bool GetBool(const G4String& str);

  // Whether the number of words compares with nWCheck as st says; when not,
  // a report (Fatal, "ParseError") that names methodName.
  static G4bool CheckWLsize(const std::vector<G4String>& wl, unsigned int nWCheck, WLSIZEtype st,
                            const G4String& methodName);
};

#endif
