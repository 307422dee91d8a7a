// A spherical shell section: radii pRmin..pRmax, phi range
// pSPhi..pSPhi+pDPhi and polar range pSTheta..pSTheta+pDTheta (radians).
// The radial tolerance is relative: max(kRadTolerance, 2e-11 * R) for each
// radius; phi and theta edges use the angular tolerance.
#ifndef G4SPHERE_HH
#define G4SPHERE_HH

#include <cmath>

#include "G4CSGSolid.hh"

class G4Sphere : public G4CSGSolid
{
 public:
  // pRmin >= pRmax, pRmax < 1.1 * kRadTolerance, pRmin < 0, pDPhi <= 0,
  // pSTheta outside [0, pi] or pDTheta <= 0 are fatal errors
  // ("GeomSolids0002"). pSTheta + pDTheta beyond pi is cut at pi.
  G4Sphere(const G4String& pName, G4double pRmin, G4double pRmax, G4double pSPhi, G4double pDPhi,
           G4double pSTheta, G4double pDTheta);
  ~G4Sphere() override = default;

  G4Sphere(const G4Sphere& rhs) = default;
  G4Sphere& operator=(const G4Sphere& rhs) = default;

  inline G4double GetInnerRadius() const { return fRmin; }
  inline G4double GetOuterRadius() const { return fRmax; }
  inline G4double GetStartPhiAngle() const { return fPhi.Start(); }
  inline G4double GetDeltaPhiAngle() const { return fPhi.Delta(); }
  inline G4double GetStartThetaAngle() const { return fSTheta; }
  inline G4double GetDeltaThetaAngle() const { return fDTheta; }
  inline G4double GetSinStartPhi() const { return fPhi.SinStart(); }
  inline G4double GetCosStartPhi() const { return fPhi.CosStart(); }
  inline G4double GetSinEndPhi() const { return fPhi.SinEnd(); }
  inline G4double GetCosEndPhi() const { return fPhi.CosEnd(); }
  inline G4double GetSinStartTheta() const { return std::sin(fSTheta); }
  inline G4double GetCosStartTheta() const { return std::cos(fSTheta); }
  inline G4double GetSinEndTheta() const { return std::sin(fSTheta + fDTheta); }
  inline G4double GetCosEndTheta() const { return std::cos(fSTheta + fDTheta); }

  // As in Geant4, the radii are set without a check. A new phi start makes
  // the section open even with a delta of 2*pi (trig: see G4Tubs), and a
  // full phi range keeps its start. The theta setters check as the
  // constructor does.
  void SetInnerRadius(G4double newRmin);
  void SetOuterRadius(G4double newRmax);
  void SetStartPhiAngle(G4double newSphi, G4bool trig = true);
  void SetDeltaPhiAngle(G4double newDphi);
  void SetStartThetaAngle(G4double newSTheta);
  void SetDeltaThetaAngle(G4double newDTheta);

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
  void CheckThetaAngles(G4double sTheta, G4double dTheta);
  // Signed distance (positive outside) to the nearer theta cone, with that
  // cone's outward normal; -kInfinity for the full theta range.
  G4double ThetaSignedDistance(const G4ThreeVector& p, G4ThreeVector* normal) const;

  G4double fRmin, fRmax;
  G4double fSTheta = 0., fDTheta = 0.;
  G4bool fFullThetaSphere = true;
  G4double kRadTolerance, kAngTolerance;
  G4double fRminTolerance, fRmaxTolerance;
  G4double halfAngTolerance;
  PhiSection fPhi;
  // How the phi checks word a bad delta for this solid.
  static const PhiSection::BadDeltaReport kDeltaReport;
};

#endif
