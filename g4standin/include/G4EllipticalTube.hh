// A tube of elliptical cross-section: semi-axes Dx, Dy in x and y, z
// half-length Dz. Inside scales the ellipse to a circle of radius
// min(Dx, Dy), so its tolerance band is exact along the minor axis and
// wider (by the axis ratio) elsewhere.
#ifndef G4ELLIPTICALTUBE_HH
#define G4ELLIPTICALTUBE_HH

#include "G4VSolid.hh"

class G4EllipticalTube : public G4VSolid
{
 public:
  // Any dimension below twice the surface tolerance is a fatal error
  // ("GeomSolids0002").
  G4EllipticalTube(const G4String& name, G4double Dx, G4double Dy, G4double Dz);
  ~G4EllipticalTube() override = default;

  G4EllipticalTube(const G4EllipticalTube& rhs) = default;
  G4EllipticalTube& operator=(const G4EllipticalTube& rhs) = default;

  inline G4double GetDx() const { return fDx; }
  inline G4double GetDy() const { return fDy; }
  inline G4double GetDz() const { return fDz; }
  // Checked as the constructor checks; the value is kept all the same.
  void SetDx(G4double Dx);
  void SetDy(G4double Dy);
  void SetDz(G4double Dz);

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
  void CheckParameters();
  // Signed distance from the scaled point to the circle of radius fR. The
  // scaling only shrinks distances, so its size is at most the distance to
  // the ellipse, from inside as from outside.
  G4double ScaledRadialDistance(const G4ThreeVector& p) const;

  G4double fDx, fDy, fDz;
  G4double halfTolerance;
  G4double fR = 0.;             // radius of the circle the ellipse is scaled to
  G4double fSx = 1., fSy = 1.;  // x and y scale factors
  G4double fQ1 = 0., fQ2 = 0.;  // approximated distance: Q1 * (x^2 + y^2) - Q2
};

#endif
