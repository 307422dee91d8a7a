// The expression evaluator of the text geometry: CLHEP's evaluator with its
// standard mathematics (pi, e, sin, cos, sqrt, pow, ...), the inverse
// hyperbolic functions, and Geant4's internal system of units (mm, ns, MeV).
#ifndef G4TGREVALUATOR_HH
#define G4TGREVALUATOR_HH

#include <CLHEP/Evaluator/Evaluator.h>

#include "G4Types.hh"

class G4tgrEvaluator : public HepTool::Evaluator
{
 public:
  G4tgrEvaluator();
  ~G4tgrEvaluator() = default;

  // Writes to G4cerr what went wrong in the last evaluation, if anything.
  void print_error(G4int status) const;
  void print_error() const;

 private:
  void AddCommonFunctions();
};

#endif
