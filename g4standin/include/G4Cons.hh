// A conical section: inner and outer radii pRmin1, pRmax1 at -pDz and
// pRmin2, pRmax2 at +pDz, varying linearly in between, and the phi range
// pSPhi..pSPhi+pDPhi (radians).
#ifndef G4CONS_HH
#define G4CONS_HH

#include "G4CSGSolid.hh"

class G4Cons : public G4CSGSolid
{
 public:
  // pDz < 0 and, as in Geant4, radii that fail the combined test
  // ((rmin1 >= rmax1 || rmin2 >= rmax2 || rmin1 < 0) && rmin2 < 0) are fatal
  // errors ("GeomSolids0002"); so is pDPhi <= 0. A zero inner radius at one
  // end becomes 1e3 * kRadTolerance when the other end's is positive.
  G4Cons(const G4String& pName, G4double pRmin1, G4double pRmax1, G4double pRmin2, G4double pRmax2,
         G4double pDz, G4double pSPhi, G4double pDPhi);
  ~G4Cons() override = default;

  G4Cons(const G4Cons& rhs) = default;
  G4Cons& operator=(const G4Cons& rhs) = default;

  inline G4double GetInnerRadiusMinusZ() const { return fRmin1; }
  inline G4double GetOuterRadiusMinusZ() const { return fRmax1; }
  inline G4double GetInnerRadiusPlusZ() const { return fRmin2; }
  inline G4double GetOuterRadiusPlusZ() const { return fRmax2; }
  inline G4double GetZHalfLength() const { return fDz; }
  inline G4double GetStartPhiAngle() const { return fPhi.Start(); }
  inline G4double GetDeltaPhiAngle() const { return fPhi.Delta(); }
  inline G4double GetSinStartPhi() const { return fPhi.SinStart(); }
  inline G4double GetCosStartPhi() const { return fPhi.CosStart(); }
  inline G4double GetSinEndPhi() const { return fPhi.SinEnd(); }
  inline G4double GetCosEndPhi() const { return fPhi.CosEnd(); }

  // As in Geant4, the dimensions are set without any check (and without the
  // constructor's care for an inner radius of zero at one end only). The
  // phi setters are those of G4Tubs.
  void SetInnerRadiusMinusZ(G4double Rmin1);
  void SetOuterRadiusMinusZ(G4double Rmax1);
  void SetInnerRadiusPlusZ(G4double Rmin2);
  void SetOuterRadiusPlusZ(G4double Rmax2);
  void SetZHalfLength(G4double newDz);
  void SetStartPhiAngle(G4double newSPhi, G4bool trig = true);
  void SetDeltaPhiAngle(G4double newDPhi);

  void ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                         const G4VPhysicalVolume* pRep) override;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  G4bool CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                         const G4AffineTransform& pTransform, G4double& pMin,
                         G4double& pMax) const override;

  EInside Inside(const G4ThreeVector& p) const override;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const override;
  // Ray distances are not computed by this stand-in (a warning, then
  // kInfinity / 0); the safety distances are underestimates.
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const override;
  G4double DistanceToIn(const G4ThreeVector& p) const override;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                         const G4bool calcNorm = false, G4bool* validNorm = nullptr,
                         G4ThreeVector* n = nullptr) const override;
  G4double DistanceToOut(const G4ThreeVector& p) const override;

  G4double GetCubicVolume() override;
  G4GeometryType GetEntityType() const override;
  G4VSolid* Clone() const override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;

 private:
  // Inner and outer radius at height z, interpolated between the ends.
  // The middle radii and slopes the safeties and normals use.
  void UpdateSlopes();
  inline G4double InnerRadiusAt(G4double z) const { return fRminMid + fRminSlope * z; }
  inline G4double OuterRadiusAt(G4double z) const { return fRmaxMid + fRmaxSlope * z; }
  // Signed distances (positive outside) to the two conical surfaces,
  // measured perpendicular to them.
  G4double OuterConeDistance(G4double rho, G4double z) const;
  G4double InnerConeDistance(G4double rho, G4double z) const;

  G4double fRmin1, fRmax1, fRmin2, fRmax2, fDz;
  G4double kRadTolerance, kAngTolerance;
  G4double halfCarTolerance, halfRadTolerance, halfAngTolerance;
  G4double fRminMid = 0., fRminSlope = 0., fRmaxMid = 0., fRmaxSlope = 0.;
  PhiSection fPhi;
  // How the phi checks word a bad delta for this solid.
  static const PhiSection::BadDeltaReport kDeltaReport;
};

#endif
