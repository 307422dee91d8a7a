// A cylindrical section: radii pRMin..pRMax, z half-length pDz, and the phi
// range pSPhi..pSPhi+pDPhi (radians). Radial surfaces use the radial
// tolerance, phi edges the angular tolerance, z faces the surface tolerance.
#ifndef G4TUBS_HH
#define G4TUBS_HH

#include "G4CSGSolid.hh"

class G4Tubs : public G4CSGSolid
{
 public:
  // pDz <= 0, pRMin >= pRMax, pRMin < 0 or pDPhi <= 0 are fatal errors
  // ("GeomSolids0002").
  G4Tubs(const G4String& pName, G4double pRMin, G4double pRMax, G4double pDz, G4double pSPhi,
         G4double pDPhi);
  ~G4Tubs() override = default;

  G4Tubs(const G4Tubs& rhs) = default;
  G4Tubs& operator=(const G4Tubs& rhs) = default;

  inline G4double GetInnerRadius() const { return fRMin; }
  inline G4double GetOuterRadius() const { return fRMax; }
  inline G4double GetZHalfLength() const { return fDz; }
  inline G4double GetStartPhiAngle() const { return fPhi.Start(); }
  inline G4double GetDeltaPhiAngle() const { return fPhi.Delta(); }
  inline G4double GetSinStartPhi() const { return fPhi.SinStart(); }
  inline G4double GetCosStartPhi() const { return fPhi.CosStart(); }
  inline G4double GetSinEndPhi() const { return fPhi.SinEnd(); }
  inline G4double GetCosEndPhi() const { return fPhi.CosEnd(); }

  // Negative radii, a non-positive outer radius or z half-length are
  // reported (Fatal, "GeomSolids0002") and set all the same. A new start
  // makes the section open, even with a delta of 2*pi; with trig false the
  // sines and cosines are left for a SetDeltaPhiAngle to follow.
  void SetInnerRadius(G4double newRMin);
  void SetOuterRadius(G4double newRMax);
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
  // kInfinity / 0); the safety distances are exact or underestimates.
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
  EInside InsidePhi(const G4ThreeVector& p, G4double tolRMin) const;
  G4double FoldedPhi(G4double pPhi) const;
  G4bool WithinOuterPhi(G4double phi) const;

  G4double fRMin, fRMax, fDz;
  G4double kRadTolerance, kAngTolerance;
  G4double halfCarTolerance, halfRadTolerance, halfAngTolerance;
  PhiSection fPhi;
  // How the phi checks word a bad delta for this solid.
  static const PhiSection::BadDeltaReport kDeltaReport;
};

#endif
