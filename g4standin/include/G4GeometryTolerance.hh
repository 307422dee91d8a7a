// The geometry's tolerances: the Cartesian (surface) tolerance, the radial
// tolerance for curved surfaces and the angular tolerance. One instance per
// program; the geometry manager may rescale the surface and radial values
// once, from the extent of the world.
#ifndef G4GEOMETRYTOLERANCE_HH
#define G4GEOMETRYTOLERANCE_HH

#include "G4Types.hh"

class G4GeometryManager;

class G4GeometryTolerance
{
  friend class G4GeometryManager;

 public:
  static G4GeometryTolerance* GetInstance();
  ~G4GeometryTolerance() = default;

  G4GeometryTolerance(const G4GeometryTolerance&) = delete;
  G4GeometryTolerance& operator=(const G4GeometryTolerance&) = delete;

  G4double GetSurfaceTolerance() const { return fCarTolerance; }
  G4double GetAngularTolerance() const { return fAngTolerance; }
  G4double GetRadialTolerance() const { return fRadTolerance; }

 protected:
  // Surface and radial tolerances become worldExtent * 1e-11; only the
  // first call has an effect.
  void SetSurfaceTolerance(G4double worldExtent);

  G4GeometryTolerance();

 private:
  G4double fCarTolerance;
  G4double fAngTolerance;
  G4double fRadTolerance;
  G4bool fInitialised = false;
};

#endif
