// A full solid sphere of radius pRmax centred on the origin. Its surface
// tolerance grows with the radius: max(kCarTolerance, 2e-11 * pRmax).
#ifndef G4ORB_HH
#define G4ORB_HH

#include "G4CSGSolid.hh"

class G4Orb : public G4CSGSolid
{
 public:
  // A radius below ten times the surface tolerance is a fatal error
  // ("GeomSolids0002").
  G4Orb(const G4String& pName, G4double pRmax);
  ~G4Orb() override = default;

  G4Orb(const G4Orb& rhs) = default;
  G4Orb& operator=(const G4Orb& rhs) = default;

  inline G4double GetRadius() const { return fRmax; }
  void SetRadius(G4double newRmax);
  G4double GetRadialTolerance() const { return 2 * halfRmaxTol; }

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
  G4VSolid* Clone() const override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;

 private:
  void Initialize();

  G4double fRmax;
  G4double halfRmaxTol = 0.;
  G4double sqrRmaxPlusTol = 0.;
  G4double sqrRmaxMinusTol = 0.;
};

#endif
