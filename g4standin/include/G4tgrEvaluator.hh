// The expression evaluator of the text geometry: CLHEP's evaluator with the
// mathematical functions Geant4 gives it (sin, cos, tan, asin, acos, atan,
// atan2, sinh, cosh, tanh, sqrt, exp, log, log10, pow) and, as in Geant4, no
// variables at all: no pi, no units (G4tgrUtils puts unit values in as
// numbers).
#ifndef G4TGREVALUATOR_HH
#define G4TGREVALUATOR_HH

#include <CLHEP/Evaluator/Evaluator.h>

#include "G4Types.hh"

class G4tgrEvaluator : public HepTool::Evaluator
{
 public:
  G4tgrEvaluator();
  ~G4tgrEvaluator() = default;

  // What went wrong in an evaluation of that status: a syntax error in
  // Geant4's own words on G4cerr, anything else as CLHEP prints it.
  void print_error(G4int status) const;

 private:
  void AddCommonFunctions();
};

#endif
