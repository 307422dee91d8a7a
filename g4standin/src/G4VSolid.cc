/*
 * Provides the common base of solids: registration in the solid store for the object's lifetime,
 * defaults for methods that a shape may replace, and random-sampling estimates of volume and
 * surface area. The estimates draw points in the box given by BoundingLimits and classify them
 * with Inside and the distance methods. A shape therefore needs a finite box of its own to be
 * estimated; with the default infinite box both estimates return 0.
 */
#include "G4VSolid.hh"

#include <algorithm>
#include <random>

#include "G4GeometryTolerance.hh"
#include "G4SolidStore.hh"

G4VSolid::G4VSolid(const G4String& name)
    : kCarTolerance(G4GeometryTolerance::GetInstance()->GetSurfaceTolerance()), fshapeName(name)
{
  G4SolidStore::Register(this);
}

G4VSolid::G4VSolid(__void__&)
    : kCarTolerance(G4GeometryTolerance::GetInstance()->GetSurfaceTolerance()), fshapeName("")
{
  G4SolidStore::Register(this);
}

G4VSolid::G4VSolid(const G4VSolid& rhs)
    : kCarTolerance(rhs.kCarTolerance), fshapeName(rhs.fshapeName)
{
  // A copy is an object of its own and needs its own entry, which its destructor removes.
  G4SolidStore::Register(this);
}

G4VSolid& G4VSolid::operator=(const G4VSolid& rhs)
{
  if (this != &rhs) {
    kCarTolerance = rhs.kCarTolerance;
    // Going through SetName also marks the store's name map as out of date.
    SetName(rhs.fshapeName);
  }
  return *this;
}

G4VSolid::~G4VSolid()
{
  G4SolidStore::DeRegister(this);
}

void G4VSolid::SetName(const G4String& name)
{
  fshapeName = name;
  G4SolidStore::GetInstance()->SetMapValid(false);
}

void G4VSolid::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const
{
  G4ExceptionDescription message;
  message << "Not implemented for solid: " << GetEntityType() << " !"
          << "\nReturning infinite bounding box.";
  G4Exception("G4VSolid::BoundingLimits()", "GeomMgt1001", JustWarning, message);
  pMin.set(-kInfinity, -kInfinity, -kInfinity);
  pMax.set(kInfinity, kInfinity, kInfinity);
}

void G4VSolid::ComputeDimensions(G4VPVParameterisation*, const G4int, const G4VPhysicalVolume*)
{
  G4ExceptionDescription message;
  message << "Illegal call to G4VSolid::ComputeDimensions()" << G4endl
          << "Method not overloaded by derived class !";
  G4Exception("G4VSolid::ComputeDimensions()", "GeomMgt0003", FatalException, message);
}

G4double G4VSolid::GetCubicVolume()
{
  // One million points; the second argument has no effect on the estimate.
  return EstimateCubicVolume(1000000, 0.001);
}

G4double G4VSolid::GetSurfaceArea()
{
  // The negative length lets EstimateSurfaceArea choose the shell thickness from the size of the
  // box.
  return EstimateSurfaceArea(1000000, -1.);
}

G4ThreeVector G4VSolid::GetPointOnSurface() const
{
  G4ExceptionDescription message;
  message << "Not implemented for solid: " << GetEntityType() << " !" << G4endl
          << "Returning origin.";
  G4Exception("G4VSolid::GetPointOnSurface()", "GeomMgt1001", JustWarning, message);
  return G4ThreeVector(0, 0, 0);
}

G4int G4VSolid::GetNumOfConstituents() const
{
  return 1;
}

G4bool G4VSolid::IsFaceted() const
{
  return false;
}

G4VSolid* G4VSolid::Clone() const
{
  G4ExceptionDescription message;
  message << "Clone() method not implemented for type: " << GetEntityType() << "!" << G4endl
          << "Returning NULL pointer!";
  G4Exception("G4VSolid::Clone()", "GeomSolids1001", JustWarning, message);
  return nullptr;
}

G4Polyhedron* G4VSolid::CreatePolyhedron() const
{
  return nullptr;
}

G4Polyhedron* G4VSolid::GetPolyhedron() const
{
  return nullptr;
}

const G4VSolid* G4VSolid::GetConstituentSolid(G4int) const
{
  return nullptr;
}

G4VSolid* G4VSolid::GetConstituentSolid(G4int)
{
  return nullptr;
}

const G4DisplacedSolid* G4VSolid::GetDisplacedSolidPtr() const
{
  return nullptr;
}

G4DisplacedSolid* G4VSolid::GetDisplacedSolidPtr()
{
  return nullptr;
}

namespace
{
// Uniform points in a box from a fixed seed, so that estimates repeat.
class BoxSampler
{
 public:
  BoxSampler(const G4ThreeVector& lo, const G4ThreeVector& hi)
      : fX(lo.x(), hi.x()), fY(lo.y(), hi.y()), fZ(lo.z(), hi.z())
  {
  }
  G4ThreeVector Next() { return G4ThreeVector(fX(fEngine), fY(fEngine), fZ(fEngine)); }

 private:
  std::mt19937_64 fEngine{20240611u};
  std::uniform_real_distribution<G4double> fX, fY, fZ;
};

G4double BoxVolume(const G4ThreeVector& lo, const G4ThreeVector& hi)
{
  const G4ThreeVector d = hi - lo;
  return d.x() * d.y() * d.z();
}
}  // namespace

G4double G4VSolid::EstimateCubicVolume(G4int nStat, G4double) const
{
  G4ThreeVector lo, hi;
  BoundingLimits(lo, hi);
  // The negated comparison also turns away a volume that is not a number, for which a plain >=
  // test would be false.
  if (nStat <= 0 || !(BoxVolume(lo, hi) < kInfinity)) {
    return 0.;
  }
  BoxSampler sampler(lo, hi);
  G4int hits = 0;
  for (G4int i = 0; i < nStat; ++i) {
    // Points on the surface count as part of the solid.
    if (Inside(sampler.Next()) != kOutside) {
      ++hits;
    }
  }
  // The product is a double before the division, so the hit ratio is not truncated: 500000 hits
  // out of 1000000 in a box of volume 8 give 4.
  return BoxVolume(lo, hi) * hits / nStat;
}

G4double G4VSolid::EstimateSurfaceArea(G4int nStat, G4double ell) const
{
  G4ThreeVector lo, hi;
  BoundingLimits(lo, hi);
  if (nStat <= 0 || !(BoxVolume(lo, hi) < kInfinity)) {
    return 0.;
  }
  if (ell <= 0.) {
    const G4ThreeVector d = hi - lo;
    // Half a percent of the shortest side: a box of 10 by 20 by 40 gives 0.05.
    ell = 0.005 * std::min({d.x(), d.y(), d.z()});
  }
  const G4ThreeVector margin(ell, ell, ell);
  // The box grows by ell on each side so that the outer half of the shell is sampled even where
  // the solid touches the box.
  lo -= margin;
  hi += margin;
  BoxSampler sampler(lo, hi);
  G4int hits = 0;
  for (G4int i = 0; i < nStat; ++i) {
    const G4ThreeVector p = sampler.Next();
    const EInside in = Inside(p);
    // Each distance method is asked only about points on its own side of the surface; points on
    // the surface count without a distance.
    const G4bool nearSurface = in == kSurface || (in == kOutside && DistanceToIn(p) < ell) ||
                               (in == kInside && DistanceToOut(p) < ell);
    if (nearSurface) {
      ++hits;
    }
  }
  // The sampled shell is 2*ell thick around the surface.
  return BoxVolume(lo, hi) * hits / nStat / (2. * ell);
}

std::ostream& operator<<(std::ostream& os, const G4VSolid& e)
{
  return e.StreamInfo(os);
}
