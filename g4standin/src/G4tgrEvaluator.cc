#include "G4tgrEvaluator.hh"

#include <cmath>

#include "G4ios.hh"

namespace
{
G4double fasinh(G4double arg)
{
  return std::asinh(arg);
}
G4double facosh(G4double arg)
{
  return std::acosh(arg);
}
G4double fatanh(G4double arg)
{
  return std::atanh(arg);
}
}  // namespace

G4tgrEvaluator::G4tgrEvaluator()
{
  setStdMath();
  // CLHEP's default is SI; these are Geant4's internal units (the electron
  // charge is the value CLHEP's evaluator documents for Geant4).
  setSystemOfUnits(1.e+3, 1. / 1.60217733e-25, 1.e+9, 1. / 1.60217733e-10, 1.0, 1.0, 1.0);
  AddCommonFunctions();
}

void G4tgrEvaluator::AddCommonFunctions()
{
  // CLHEP's standard mathematics lacks the inverse hyperbolic functions.
  setFunction("asinh", fasinh);
  setFunction("acosh", facosh);
  setFunction("atanh", fatanh);
}

void G4tgrEvaluator::print_error() const
{
  print_error(status());
}

void G4tgrEvaluator::print_error(G4int estatus) const
{
  switch (estatus) {
    case OK:
      return;
    case ERROR_SYNTAX_ERROR:
      G4cerr << "G4tgrEvaluator: syntax error!" << G4endl;
      return;
    case ERROR_UNPAIRED_PARENTHESIS:
      G4cerr << "G4tgrEvaluator: unpaired parenthesis!" << G4endl;
      return;
    case ERROR_UNKNOWN_VARIABLE:
      G4cerr << "G4tgrEvaluator: unknown variable!" << G4endl;
      return;
    case ERROR_UNKNOWN_FUNCTION:
      G4cerr << "G4tgrEvaluator: unknown function!" << G4endl;
      return;
    case ERROR_EMPTY_PARAMETER:
      G4cerr << "G4tgrEvaluator: empty parameter!" << G4endl;
      return;
    case ERROR_CALCULATION_ERROR:
      G4cerr << "G4tgrEvaluator: calculation error!" << G4endl;
      return;
    default:
      G4cerr << "G4tgrEvaluator: " << error_name() << G4endl;
      return;
  }
}
