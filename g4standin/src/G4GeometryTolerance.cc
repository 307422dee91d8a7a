#include "G4GeometryTolerance.hh"

#include <CLHEP/Units/SystemOfUnits.h>

G4GeometryTolerance* G4GeometryTolerance::GetInstance()
{
  static G4GeometryTolerance theInstance;
  return &theInstance;
}

G4GeometryTolerance::G4GeometryTolerance()
    : fCarTolerance(1E-9 * CLHEP::mm),
      fAngTolerance(1E-9 * CLHEP::rad),
      fRadTolerance(1E-9 * CLHEP::mm)
{
}

void G4GeometryTolerance::SetSurfaceTolerance(G4double worldExtent)
{
  if (fInitialised) {
    return;
  }
  fCarTolerance = worldExtent * 1E-11;
  fRadTolerance = worldExtent * 1E-11;
  fInitialised = true;
}
