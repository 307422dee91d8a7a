// Abstract base of every solid: a shape that can say whether a point is
// inside it, how far a point or a ray is from its surface, and its normal.
// All quantities are in the solid's own frame. Each solid registers itself in
// G4SolidStore when constructed (copies too) and leaves it when deleted.
#ifndef G4VSOLID_HH
#define G4VSOLID_HH

#include <ostream>

#include "G4ThreeVector.hh"
#include "geomdefs.hh"
#include "globals.hh"

class G4AffineTransform;
class G4VoxelLimits;
class G4VPVParameterisation;
class G4VPhysicalVolume;
class G4VGraphicsScene;
class G4Polyhedron;
class G4DisplacedSolid;

using G4GeometryType = G4String;

class G4VSolid
{
 public:
  G4VSolid(const G4String& name);
  virtual ~G4VSolid();

  G4VSolid(const G4VSolid& rhs);
  G4VSolid& operator=(const G4VSolid& rhs);

  inline G4bool operator==(const G4VSolid& s) const { return this == &s; }

  inline G4String GetName() const { return fshapeName; }
  // Renaming invalidates the solid store's name index.
  void SetName(const G4String& name);

  inline G4double GetTolerance() const { return kCarTolerance; }

  virtual void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const;
  virtual G4bool CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                                 const G4AffineTransform& pTransform, G4double& pMin,
                                 G4double& pMax) const = 0;

  // kOutside beyond half the tolerance outside the surface, kSurface within
  // half the tolerance of it, kInside otherwise.
  virtual EInside Inside(const G4ThreeVector& p) const = 0;
  virtual G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const = 0;
  virtual G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const = 0;
  virtual G4double DistanceToIn(const G4ThreeVector& p) const = 0;
  virtual G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                                 const G4bool calcNorm = false, G4bool* validNorm = nullptr,
                                 G4ThreeVector* n = nullptr) const = 0;
  virtual G4double DistanceToOut(const G4ThreeVector& p) const = 0;

  virtual void ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                                 const G4VPhysicalVolume* pRep);

  // Estimated by sampling unless a solid knows the exact value.
  virtual G4double GetCubicVolume();
  virtual G4double GetSurfaceArea();

  virtual G4GeometryType GetEntityType() const = 0;
  virtual G4ThreeVector GetPointOnSurface() const;
  virtual G4int GetNumOfConstituents() const;
  virtual G4bool IsFaceted() const;
  virtual G4VSolid* Clone() const;

  virtual std::ostream& StreamInfo(std::ostream& os) const = 0;
  inline void DumpInfo() const { StreamInfo(G4cout); }

  virtual void DescribeYourselfTo(G4VGraphicsScene& scene) const = 0;
  // This stand-in has no visualisation: no solid makes a polyhedron.
  virtual G4Polyhedron* CreatePolyhedron() const;
  virtual G4Polyhedron* GetPolyhedron() const;

  virtual const G4VSolid* GetConstituentSolid(G4int no) const;
  virtual G4VSolid* GetConstituentSolid(G4int no);
  virtual const G4DisplacedSolid* GetDisplacedSolidPtr() const;
  virtual G4DisplacedSolid* GetDisplacedSolidPtr();

  // Monte Carlo estimates over the bounding box: the fraction of nStat
  // random points that are not outside, and the fraction that lie within
  // ell of the surface (ell <= 0 picks 1% of the smallest box half-size).
  G4double EstimateCubicVolume(G4int nStat, G4double epsilon) const;
  G4double EstimateSurfaceArea(G4int nStat, G4double ell) const;

  G4VSolid(__void__&);

 protected:
  G4double kCarTolerance;

 private:
  G4String fshapeName;
};

std::ostream& operator<<(std::ostream& os, const G4VSolid& e);

#endif
