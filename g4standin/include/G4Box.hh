// A box centred on the origin with half-lengths pX, pY, pZ along the axes.
#ifndef G4BOX_HH
#define G4BOX_HH

#include "G4CSGSolid.hh"

class G4Box : public G4CSGSolid
{
 public:
  // Half-lengths below twice the surface tolerance are a fatal error
  // ("GeomSolids0002").
  G4Box(const G4String& pName, G4double pX, G4double pY, G4double pZ);
  ~G4Box() override = default;

  G4Box(const G4Box& rhs) = default;
  G4Box& operator=(const G4Box& rhs) = default;

  inline G4double GetXHalfLength() const { return fDx; }
  inline G4double GetYHalfLength() const { return fDy; }
  inline G4double GetZHalfLength() const { return fDz; }
  // A half length not above twice the tolerance is reported (Fatal,
  // "GeomSolids0002") and the old one kept.
  void SetXHalfLength(G4double dx);
  void SetYHalfLength(G4double dy);
  void SetZHalfLength(G4double dz);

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
  G4double GetSurfaceArea() override;
  G4GeometryType GetEntityType() const override;
  G4bool IsFaceted() const override;
  G4VSolid* Clone() const override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;

 private:
  G4bool AcceptHalfLength(G4double value, const char* axis, const char* origin) const;

  G4double fDx, fDy, fDz;
  G4double delta;  // half the surface tolerance
};

#endif
