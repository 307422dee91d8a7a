// Evaluation of the range expressions of UI commands and parameters, such
// as "x >= 0 && x < 10", with the parameters' values bound to their names.
#ifndef G4UIRANGEEXPRESSION_HH
#define G4UIRANGEEXPRESSION_HH

#include <utility>
#include <vector>

#include "G4String.hh"
#include "G4Types.hh"

namespace G4UIrangeExpression
{
using NamedValues = std::vector<std::pair<G4String, G4double>>;

// True when the expression holds (evaluates to non-zero) for the values.
// An expression that cannot be evaluated is reported on G4cerr and counts
// as not holding, so that a faulty range never lets a value through.
G4bool Holds(const G4String& expression, const NamedValues& values);
}  // namespace G4UIrangeExpression

#endif
