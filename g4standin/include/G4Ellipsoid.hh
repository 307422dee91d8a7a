// An ellipsoid with semi-axes xSemiAxis, ySemiAxis, zSemiAxis, optionally
// cut by the planes z = zBottomCut and z = zTopCut (both 0: no cut; cuts
// beyond the z semi-axis are clamped to it). Inside scales the ellipsoid to
// a sphere of radius min(a, b, c), so its tolerance band is exact along the
// shortest axis and wider elsewhere; the cut planes are tested in scaled z.
#ifndef G4ELLIPSOID_HH
#define G4ELLIPSOID_HH

#include "G4VSolid.hh"

class G4Ellipsoid : public G4VSolid
{
 public:
  // Semi-axes below twice the surface tolerance, or cuts with
  // bottom >= c, top <= -c or bottom >= top, are fatal errors
  // ("GeomSolids0002").
  G4Ellipsoid(const G4String& name, G4double xSemiAxis, G4double ySemiAxis, G4double zSemiAxis,
              G4double zBottomCut = 0., G4double zTopCut = 0.);
  ~G4Ellipsoid() override = default;

  G4Ellipsoid(const G4Ellipsoid& rhs) = default;
  G4Ellipsoid& operator=(const G4Ellipsoid& rhs) = default;

  inline G4double GetDx() const { return fDx; }
  inline G4double GetDy() const { return fDy; }
  inline G4double GetDz() const { return fDz; }
  inline G4double GetSemiAxisMax(G4int i) const { return (i == 0) ? fDx : ((i == 1) ? fDy : fDz); }
  inline G4double GetZBottomCut() const { return fZBottomCut; }
  inline G4double GetZTopCut() const { return fZTopCut; }
  // Checked as the constructor checks (cuts of 0 and 0 are no cuts).
  inline void SetSemiAxis(G4double x, G4double y, G4double z)
  {
    fDx = x;
    fDy = y;
    fDz = z;
    CheckParameters();
  }
  inline void SetZCuts(G4double newzBottomCut, G4double newzTopCut)
  {
    fZBottomCut = newzBottomCut;
    fZTopCut = newzTopCut;
    CheckParameters();
  }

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

  G4GeometryType GetEntityType() const override;
  G4VSolid* Clone() const override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;

 private:
  void CheckParameters();
  // Signed distance from the scaled point to the sphere of radius fR: its
  // size is at most the distance to the ellipsoid (scaling only shrinks).
  G4double ScaledRadialDistance(const G4ThreeVector& p) const;
  // Signed distance to the nearer cut plane (positive outside).
  G4double CutDistance(G4double z) const;

  G4double fDx, fDy, fDz;
  G4double fZBottomCut, fZTopCut;
  G4double halfTolerance = 0.;
  G4double fXmax = 0., fYmax = 0.;        // x and y extent, reduced by the cuts
  G4double fR = 0.;                       // radius of the sphere after scaling
  G4double fSx = 1., fSy = 1., fSz = 1.;  // scale factors
  G4double fZMidCut = 0., fZDimCut = 0.;  // middle and half-distance of the cuts, scaled
  G4double fQ1 = 0., fQ2 = 0.;            // approximated distance: Q1 * r^2 - Q2
};

#endif
