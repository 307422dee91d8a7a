/*
 * Decides a range check with the CLHEP evaluator, using a new evaluator for each call so that no
 * variable is left over from an earlier check.
 */
#include "G4UIrangeExpression.hh"

#include <CLHEP/Evaluator/Evaluator.h>

#include "G4ios.hh"

G4bool G4UIrangeExpression::Holds(const G4String& expression, const NamedValues& values)
{
  HepTool::Evaluator evaluator;
  for (const auto& [name, value] : values) {
    evaluator.setVariable(name.c_str(), value);
  }
  const G4double result = evaluator.evaluate(expression.c_str());
  if (evaluator.status() != HepTool::Evaluator::OK) {
    G4cerr << "Range expression <" << expression
           << "> cannot be evaluated: " << evaluator.error_name() << G4endl;
    return false;
  }
  return result != 0.;
}
