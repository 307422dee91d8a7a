// Interface of a parameterisation: computes, for each copy number of a
// parameterised volume, its transformation, solid, dimensions and material.
// Only ComputeTransformation must be provided; the defaults use the
// parameterised volume's own logical volume.
#ifndef G4VPVPARAMETERISATION_HH
#define G4VPVPARAMETERISATION_HH

#include "G4Types.hh"

// Lets one physical volume stand for many copies by recomputing its properties for a given copy
// number. Results come back in two ways: position and dimensions are written into the objects
// passed in, while solid and material are returned as pointers.
class G4VPhysicalVolume;
class G4VSolid;
class G4Material;
class G4VTouchable;
class G4VVolumeMaterialScanner;

class G4Box;
class G4Tubs;
class G4Trd;
class G4Trap;
class G4Cons;
class G4Sphere;
class G4Orb;
class G4Ellipsoid;
class G4Torus;
class G4Para;
class G4Polycone;
class G4Polyhedra;
class G4Hype;

class G4VPVParameterisation
{
 public:
  G4VPVParameterisation() = default;
  virtual ~G4VPVParameterisation() = default;

  // Returns nothing, so the placement must be set on pv itself. pv stores the rotation by pointer
  // without owning it, so a matrix given to SetRotation must outlive its use there. If pv is
  // reused, a value not set for this copy stays from the previous one.
  virtual void ComputeTransformation(const G4int no, G4VPhysicalVolume* pv) const = 0;

  virtual G4VSolid* ComputeSolid(const G4int no, G4VPhysicalVolume* pv);
  // parentTouch defaults to null, so an override must check it before use.
  virtual G4Material* ComputeMaterial(const G4int repNo, G4VPhysicalVolume* currentVol,
                                      const G4VTouchable* parentTouch = nullptr);
  virtual G4bool IsNested() const { return false; }
  virtual G4VVolumeMaterialScanner* GetMaterialScanner() { return nullptr; }

  // The solid's static type selects the overload. The empty bodies leave the solid's dimensions as
  // they were. Overriding one overload hides the others when called through the derived type, but
  // not through this base.
  virtual void ComputeDimensions(G4Box&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Tubs&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Trd&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Trap&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Cons&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Sphere&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Orb&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Ellipsoid&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Torus&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Para&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Polycone&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Polyhedra&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Hype&, const G4int, const G4VPhysicalVolume*) const {}
};

#endif
