// Base of the constructive-solid-geometry primitives (box, tubes, cones,
// spheres, orb, trapezoids). Holds the phi section shared by the tubes,
// cones and spheres.
#ifndef G4CSGSOLID_HH
#define G4CSGSOLID_HH

#include "G4VSolid.hh"
#include "geomdefs.hh"

namespace G4SolidHelpers
{
class NormalPicker;
}

class G4CSGSolid : public G4VSolid
{
 public:
  G4CSGSolid(const G4String& pName);
  ~G4CSGSolid() override = default;

  G4CSGSolid(const G4CSGSolid& rhs) = default;
  G4CSGSolid& operator=(const G4CSGSolid& rhs) = default;

  std::ostream& StreamInfo(std::ostream& os) const override;

  G4CSGSolid(__void__&);

 protected:
  // The phi range [start, start + delta] of a solid, checked and normalised as
  // Geant4 does: a delta within half the angular tolerance of 2*pi (or more)
  // is the full circle (which the tubes and cones, unlike the sphere, start
  // at 0); otherwise the start is brought into [0, 2*pi), or made negative
  // when the range crosses phi = 0.
  class PhiSection
  {
   public:
    PhiSection() = default;
    // How a solid words its report of a delta of zero or less: "<lead>
    // (<delta>)<joiner><solid name>" after the line "Invalid dphi.".
    struct BadDeltaReport
    {
      const char* origin;
      const char* lead;
      const char* joiner;
    };
    // A delta of zero or less is reported ("GeomSolids0002", Fatal) and, if
    // the handler lets execution go on, the section is empty.
    PhiSection(G4double sPhi, G4double dPhi, G4double angTolerance, const G4VSolid& solid,
               const BadDeltaReport& report, G4bool fullStartsAtZero);

    // SetStartPhiAngle: the start for the current delta; the section is no
    // longer taken as the full circle, even with a delta of 2*pi. The sines
    // and cosines follow only when asked (as Geant4's 'compute' flag).
    void SetStart(G4double sPhi, G4bool computeTrigonometry);
    // SetDeltaPhiAngle: checked as in the constructor, from the current
    // start; a bad delta keeps the one before.
    void SetDelta(G4double dPhi, const G4VSolid& solid, const BadDeltaReport& report);

    G4bool IsFull() const { return fFull; }
    G4double Start() const { return fStart; }
    G4double Delta() const { return fDelta; }
    G4double SinStart() const { return fSinStart; }
    G4double CosStart() const { return fCosStart; }
    G4double SinEnd() const { return fSinEnd; }
    G4double CosEnd() const { return fCosEnd; }

    // Where the direction (x, y) lies: kInside at least halfAngTol inside both
    // phi edges, kSurface within halfAngTol of the range, else kOutside. The
    // angle is measured from the start edge, folded so that the middle of the
    // excluded gap separates "before start" from "after end".
    EInside Classify(G4double x, G4double y, G4double halfAngTol) const;

    // Where a point at angle pPhi (from atan2) lies once the phi range is
    // taken into account, given where it lies against the solid's other
    // surfaces, as Geant4's cones and spheres decide it: the angle is moved
    // by a turn when it is beyond either edge's band, then compared with
    // the edges widened (for the surface) or narrowed (for the inside) by
    // halfAngTol. The full circle changes nothing.
    EInside Restrict(EInside in, G4double pPhi, G4double halfAngTol) const;

    // Distance from (x, y) to the nearer of the two edge half-planes.
    G4double EdgeDistance(G4double x, G4double y) const;
    // That distance, positive outside the range and negative inside it;
    // -kInfinity for the full circle, which has no edges.
    G4double SignedEdgeDistance(G4double x, G4double y) const;
    // Offers the edge nearer to (x, y) to a surface normal picker; the full
    // circle has no edge to offer.
    void AddNearerEdge(G4SolidHelpers::NormalPicker& picker, G4double x, G4double y) const;

   private:
    void CheckPhiAngles(G4double sPhi, G4double dPhi, const G4VSolid& solid,
                        const BadDeltaReport& report);
    void CheckDelta(G4double dPhi, const G4VSolid& solid, const BadDeltaReport& report);
    void CheckStart(G4double sPhi);
    void ComputeTrigonometry();
    // Outward normal of the edge nearer to (x, y).
    G4ThreeVector NearerEdgeNormal(G4double x, G4double y) const;
    G4double StartEdgeDistance(G4double x, G4double y) const;
    G4double EndEdgeDistance(G4double x, G4double y) const;

    G4double fStart = 0.;
    G4double fDelta = 0.;
    G4double fHalfGap = 0.;
    G4double fAngTolerance = 0.;
    G4bool fFullStartsAtZero = true;
    G4bool fFull = true;
    G4double fSinStart = 0., fCosStart = 1.;
    G4double fSinEnd = 0., fCosEnd = 1.;
  };
};

#endif
