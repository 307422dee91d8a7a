#include "G4tgrEvaluator.hh"

#include <cerrno>
#include <cmath>
#include <iostream>

#include "G4ios.hh"

namespace
{
// The evaluator takes plain function pointers; these pick the double
// overloads of the standard functions.
G4double fsin(G4double arg)
{
  return std::sin(arg);
}
G4double fcos(G4double arg)
{
  return std::cos(arg);
}
G4double ftan(G4double arg)
{
  return std::tan(arg);
}
G4double fasin(G4double arg)
{
  return std::asin(arg);
}
G4double facos(G4double arg)
{
  return std::acos(arg);
}
G4double fatan(G4double arg)
{
  return std::atan(arg);
}
G4double fatan2(G4double y, G4double x)
{
  return std::atan2(y, x);
}
G4double fsinh(G4double arg)
{
  return std::sinh(arg);
}
G4double fcosh(G4double arg)
{
  return std::cosh(arg);
}
G4double ftanh(G4double arg)
{
  return std::tanh(arg);
}
// Geant4's square root leaves errno alone, so the evaluator takes the NaN of
// a negative argument as a result; its other functions report domain and
// range errors (through errno) as calculation errors.
G4double fsqrt(G4double arg)
{
  const int saved = errno;
  const G4double result = std::sqrt(arg);
  errno = saved;
  return result;
}
G4double fexp(G4double arg)
{
  return std::exp(arg);
}
G4double flog(G4double arg)
{
  return std::log(arg);
}
G4double flog10(G4double arg)
{
  return std::log10(arg);
}
G4double fpow(G4double x, G4double y)
{
  return std::pow(x, y);
}
}  // namespace

G4tgrEvaluator::G4tgrEvaluator()
{
  AddCommonFunctions();
}

void G4tgrEvaluator::AddCommonFunctions()
{
  setFunction("sin", fsin);
  setFunction("cos", fcos);
  setFunction("tan", ftan);
  setFunction("asin", fasin);
  setFunction("acos", facos);
  setFunction("atan", fatan);
  setFunction("atan2", fatan2);
  setFunction("sinh", fsinh);
  setFunction("cosh", fcosh);
  setFunction("tanh", ftanh);
  setFunction("sqrt", fsqrt);
  setFunction("exp", fexp);
  setFunction("log", flog);
  setFunction("log10", flog10);
  setFunction("pow", fpow);
}

void G4tgrEvaluator::print_error(G4int estatus) const
{
  if (estatus == ERROR_SYNTAX_ERROR) {
    G4cerr << "G4tgrEvaluator: syntax error!" << G4endl;
    return;
  }
  // CLHEP's own report, on the standard error stream.
  if (status() != OK) {
    std::cerr << error_name() << std::endl;
  }
}
