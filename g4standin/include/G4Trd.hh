// A trapezoid with its x and y half-widths varying linearly along z:
// pdx1, pdy1 at -pdz and pdx2, pdy2 at +pdz. Its four side faces are kept
// as normalised plane equations, so distances to them are perpendicular.
#ifndef G4TRD_HH
#define G4TRD_HH

#include "G4CSGSolid.hh"

class G4Trd : public G4CSGSolid
{
 public:
  // Negative half-widths, pdz below twice the surface tolerance, or both x
  // (or both y) half-widths below it are a fatal error ("GeomSolids0002").
  G4Trd(const G4String& pName, G4double pdx1, G4double pdx2, G4double pdy1, G4double pdy2,
        G4double pdz);
  ~G4Trd() override = default;

  G4Trd(const G4Trd& rhs) = default;
  G4Trd& operator=(const G4Trd& rhs) = default;

  inline G4double GetXHalfLength1() const { return fDx1; }
  inline G4double GetXHalfLength2() const { return fDx2; }
  inline G4double GetYHalfLength1() const { return fDy1; }
  inline G4double GetYHalfLength2() const { return fDy2; }
  inline G4double GetZHalfLength() const { return fDz; }
  // Checked as the constructor checks; the values are kept all the same.
  void SetAllParameters(G4double pdx1, G4double pdx2, G4double pdy1, G4double pdy2, G4double pdz);
  inline void SetXHalfLength1(G4double val) { SetAllParameters(val, fDx2, fDy1, fDy2, fDz); }
  inline void SetXHalfLength2(G4double val) { SetAllParameters(fDx1, val, fDy1, fDy2, fDz); }
  inline void SetYHalfLength1(G4double val) { SetAllParameters(fDx1, fDx2, val, fDy2, fDz); }
  inline void SetYHalfLength2(G4double val) { SetAllParameters(fDx1, fDx2, fDy1, val, fDz); }
  inline void SetZHalfLength(G4double val) { SetAllParameters(fDx1, fDx2, fDy1, fDy2, val); }

  void ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                         const G4VPhysicalVolume* pRep) override;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  G4bool CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                         const G4AffineTransform& pTransform, G4double& pMin,
                         G4double& pMax) const override;

  EInside Inside(const G4ThreeVector& p) const override;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const override;
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const override;
  G4double DistanceToIn(const G4ThreeVector& p) const override;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                         const G4bool calcNorm = false, G4bool* validNorm = nullptr,
                         G4ThreeVector* n = nullptr) const override;
  G4double DistanceToOut(const G4ThreeVector& p) const override;

  G4double GetCubicVolume() override;
  G4GeometryType GetEntityType() const override;
  G4bool IsFaceted() const override;
  G4VSolid* Clone() const override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;

 private:
  struct Plane
  {
    G4double a, b, c, d;  // a*x + b*y + c*z + d = 0, (a, b, c) a unit outward normal
  };

  void CheckParameters() const;
  void MakePlanes();
  // Signed perpendicular distance to each of the six faces (positive
  // outside): -y, +y, -x, +x sides, then -z, +z.
  void FaceDistances(const G4ThreeVector& p, G4double dist[6]) const;
  G4ThreeVector FaceNormal(G4int face) const;

  G4double fDx1, fDx2, fDy1, fDy2, fDz;
  G4double halfCarTolerance;
  Plane fPlanes[4];
};

#endif
