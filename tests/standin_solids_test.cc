// The stand-in's solids and text-geometry layer: Inside with Geant4's
// tolerance bands, safeties, normals, constructor checks, the solid store,
// expression reading and the building of solids from word lists.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "G4Box.hh"
#include "G4Cons.hh"
#include "G4Ellipsoid.hh"
#include "G4EllipticalTube.hh"
#include "G4GeometryTolerance.hh"
#include "G4Orb.hh"
#include "G4PhysicalConstants.hh"
#include "G4SolidStore.hh"
#include "G4Sphere.hh"
#include "G4SystemOfUnits.hh"
#include "G4Trd.hh"
#include "G4Tubs.hh"
#include "G4tgbVolume.hh"
#include "G4tgbVolumeMgr.hh"
#include "G4tgrParameterMgr.hh"
#include "G4tgrSolid.hh"
#include "G4tgrUtils.hh"
#include "G4tgrVolumeMgr.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
// The tolerances are read once, during static initialisation, and the probes below are scaled by
// them. The points then move with the configured values, while the expected classification stays
// the same.
const G4double kCar = G4GeometryTolerance::GetInstance()->GetSurfaceTolerance();
const G4double kRad = G4GeometryTolerance::GetInstance()->GetRadialTolerance();
const G4double kAng = G4GeometryTolerance::GetInstance()->GetAngularTolerance();

// Turns the enum into text for failure messages. Whatever is neither kInside nor kSurface prints
// as kOutside.
std::string Name(EInside in)
{
  return in == kInside ? "kInside" : (in == kSurface ? "kSurface" : "kOutside");
}

// One point with the classification it must get. The label appears in the failure message, since
// coordinates that differ by a fraction of 1e-9 look identical when printed.
struct Probe
{
  std::string label;
  G4ThreeVector point;
  EInside expected;
};

using Probes = std::vector<Probe>;

// Four points across the surface point s along the outward normal n, at
// +-0.4 and +-0.6 of the tolerance: the band is half the tolerance wide on
// each side.
Probes Band(const std::string& label, const G4ThreeVector& s, const G4ThreeVector& n, G4double tol)
{
  // The normal may have any non-zero length because it is scaled here, but it must point out of
  // the material. A reversed normal would swap the two 0.6 expectations. For a tolerance of 1e-9
  // mm the probes lie 4e-10 and 6e-10 mm from the surface, on either side of the 5e-10 mm limit.
  const G4ThreeVector u = n.unit();
  return {{label + " +0.4 tol", s + 0.4 * tol * u, kSurface},
          {label + " -0.4 tol", s - 0.4 * tol * u, kSurface},
          {label + " +0.6 tol", s + 0.6 * tol * u, kOutside},
          {label + " -0.6 tol", s - 0.6 * tol * u, kInside}};
}

// The same across a phi (or theta) edge: `at(a)` is the point at angle
// offset a from the edge, positive a towards the inside.
Probes AngularBand(const std::string& label, const std::function<G4ThreeVector(G4double)>& at)
{
  // The signs run opposite to those of the distance bands: here a positive offset enters the
  // solid, so +0.6 is inside and -0.6 outside.
  return {{label + " +0.4 angTol", at(0.4 * kAng), kSurface},
          {label + " -0.4 angTol", at(-0.4 * kAng), kSurface},
          {label + " +0.6 angTol", at(0.6 * kAng), kInside},
          {label + " -0.6 angTol", at(-0.6 * kAng), kOutside}};
}

// Flattens the groups into one list, so single hand-written probes and generated bands can be
// passed together.
Probes Join(std::initializer_list<Probes> parts)
{
  Probes all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Uses a non-fatal expectation, so one run lists every misclassified point instead of stopping at
// the first.
void ExpectInside(const G4VSolid& solid, const Probes& probes)
{
  for (const auto& probe : probes) {
    const EInside got = solid.Inside(probe.point);
    EXPECT_EQ(got, probe.expected) << solid.GetEntityType() << " " << solid.GetName() << ": "
                                   << probe.label << " at " << probe.point << " gave " << Name(got);
  }
}

// Cylindrical coordinates to Cartesian. With rho = 1 and z = 0 the result is the radial unit
// vector, which the tests use as the outward normal of an outer wall, or negated for an inner
// wall.
G4ThreeVector Polar(G4double rho, G4double phi, G4double z)
{
  return G4ThreeVector(rho * std::cos(phi), rho * std::sin(phi), z);
}

// Theta is measured from the +z axis, so 90 degrees lies in the z = 0 plane. With r = 1 the result
// is a unit direction.
G4ThreeVector Spherical(G4double r, G4double theta, G4double phi)
{
  return G4ThreeVector(r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                       r * std::cos(theta));
}
}  // namespace

// ---------------------------------------------------------------------------
// Inside

TEST(SolidInside, Box)
{
  const G4Box box("box", 10, 20, 30);
  // The diagonal probe exceeds each face by 0.45 of the tolerance, within the half-tolerance band.
  // Its straight-line distance from the corner is 0.45 * sqrt(3) = 0.78 tolerances, so a test on
  // that distance would wrongly call it outside.
  ExpectInside(box,
               Join({{{"centre", {0, 0, 0}, kInside},
                      {"beyond +x", {11, 0, 0}, kOutside},
                      {"corner", {10, -20, 30}, kSurface},
                      // Distances are per face, not to the corner point.
                      {"diagonally off the corner",
                       G4ThreeVector(10, 20, 30) + 0.45 * kCar * G4ThreeVector(1, 1, 1), kSurface}},
                     Band("+x face", {10, 5, 5}, {1, 0, 0}, kCar),
                     Band("-y face", {1, -20, 2}, {0, -1, 0}, kCar),
                     Band("-z face", {3, 4, -30}, {0, 0, -1}, kCar)}));
}

TEST(SolidInside, TrdUsesPerpendicularDistanceToSlopedFaces)
{
  // The x faces lean at 45 degrees: half-width 10 at -dz, 60 at +dz.
  const G4Trd trd("trd", 10, 60, 15, 5, 25);
  // Over the full height of 50 the x half-width grows by 50, which gives the normal (1, 0, -1). At
  // z = 0 the half-width is (10 + 60) / 2 = 35, the base point of the sloped-face probes.
  const G4ThreeVector xFaceNormal = G4ThreeVector(1, 0, -1).unit();
  // The y half-width shrinks from 15 to 5 over the height of 50, so this face leans inwards going
  // up and its normal has a positive z part. At z = 0 the half-width is 10.
  const G4ThreeVector yFaceNormal = G4ThreeVector(0, 50, 10).unit();
  // Along x, an offset shrinks by cos(45 degrees): 0.6 tolerances become 0.42 and stay in the
  // band, while 0.8 become 0.57 and leave it.
  ExpectInside(trd,
               Join({{{"centre", {0, 0, 0}, kInside},
                      {"outside the wide end's corner", {61, 0, 25}, kOutside},
                      // 0.6 tol along x is only 0.42 tol from the sloped face.
                      {"x + 0.6 tol at the sloped face", {35 + 0.6 * kCar, 0, 0}, kSurface},
                      {"x + 0.8 tol at the sloped face", {35 + 0.8 * kCar, 0, 0}, kOutside}},
                     Band("+x face", {35, 0, 0}, xFaceNormal, kCar),
                     Band("-x face", {-35, 3, 0}, {-xFaceNormal.x(), 0, xFaceNormal.z()}, kCar),
                     Band("+y face", {0, 10, 0}, yFaceNormal, kCar),
                     Band("+z face", {0, 0, 25}, {0, 0, 1}, kCar)}));
}

TEST(SolidInside, TubsSection)
{
  const G4Tubs tubs("tubs", 5, 10, 20, 0, 90 * deg);
  // The middle of the quarter turn is far from both phi edges, so only the radius or z decides the
  // result of the band probes placed there.
  const G4double mid = 45 * deg;
  // The normal of the inner wall points towards the axis, because leaving the material there means
  // entering the hole.
  ExpectInside(
      tubs, Join({{{"mid-section", Polar(7, mid, 0), kInside},
                   {"other quadrant", {-7, -1, 0}, kOutside},
                   {"in the hole", Polar(4, mid, 0), kOutside},
                   {"on the axis, outside the hole", {0, 0, 0}, kOutside}},
                  Band("outer radius", Polar(10, mid, 3), Polar(1, mid, 0), kRad),
                  Band("inner radius", Polar(5, mid, -3), -Polar(1, mid, 0), kRad),
                  Band("+z face", Polar(7, mid, 20), {0, 0, 1}, kCar),
                  // Phi edges are tested on the angle: at radius 7, 0.6 angTol is 4.2e-9 mm.
                  AngularBand("start edge", [](G4double a) { return Polar(7, a, 1); }),
                  AngularBand("end edge", [](G4double a) { return Polar(7, 90 * deg - a, 1); })}));
}

TEST(SolidInside, TubsAxisAndFullTube)
{
  // With an open phi range the axis belongs to both phi edges and counts as surface. The second
  // probe sits at -45 degrees, well outside the range by angle, yet must still be surface: this
  // close to the axis the angle must not decide.
  const G4Tubs openSolid("open", 0, 10, 20, 0, 90 * deg);
  ExpectInside(openSolid, {{"origin, open phi", {0, 0, 0}, kSurface},
                           {"next to the axis, open phi", {0.4 * kCar, -0.4 * kCar, 0}, kSurface},
                           {"on the axis at the z face", {0, 0, 20}, kSurface}});
  // A full turn has no phi edges, so the same origin is now plain interior, and points at any
  // angle are accepted.
  const G4Tubs full("full", 0, 10, 20, 0, twopi);
  ExpectInside(full,
               Join({{{"origin, full phi", {0, 0, 0}, kInside}, {"any phi", {-7, -1, 0}, kInside}},
                     Band("outer radius", {0, -10, 0}, {0, -1, 0}, kRad)}));
}

TEST(SolidInside, ConsUsesRadialDistanceAtHeight)
{
  // Steep outer cone (radius 10 at -dz, 50 at +dz): a radial offset is far
  // larger than the perpendicular one, and the band is on the radial one.
  const G4Cons cons("cons", 2, 10, 8, 50, 10, 0, twopi);
  ExpectInside(cons, Join({{{"between the cones", {0, 20, 0}, kInside},
                            {"in the inner cone", {0, 4, 0}, kOutside},
                            {"beyond the top", {0, 20, 10.1}, kOutside}},
                           Band("outer cone at z=0", {30, 0, 0}, {1, 0, 0}, kRad),
                           Band("inner cone at z=0", {0, -5, 0}, {0, 1, 0}, kRad),
                           Band("-z face", {0, 6, -10}, {0, 0, -1}, kCar)}));
}

TEST(SolidInside, ConsZeroInnerRadiusAtOneEndAndOpenPhi)
{
  // rmin1 = 0 with rmin2 > 0: the apex end gets a tiny inner radius, so the
  // axis is outside except right at -dz.
  const G4Cons cone("cone", 0, 10, 4, 20, 10, 0, twopi);
  // The replacement radius is 1000 * 1e-9 = 1e-6 mm. At z = 0 the inner radius is about 2 and the
  // outer one 15, so the axis is in the hole and radius 3 is in the material.
  EXPECT_EQ(cone.GetInnerRadiusMinusZ(), 1e3 * kRad);
  ExpectInside(cone,
               {{"axis at z=0", {0, 0, 0}, kOutside}, {"radius 3 at z=0", {3, 0, 0}, kInside}});

  // With both inner radii zero there is no hole. The axis then lies on the flat cut face of the
  // half cone and is surface.
  const G4Cons section("section", 0, 10, 0, 20, 10, 0, 180 * deg);
  ExpectInside(
      section,
      Join({{{"on the axis", {0, 0, 0}, kSurface},
             {"upper half", {0, 5, 0}, kInside},
             {"lower half", {0, -5, 0}, kOutside}},
            AngularBand("end edge", [](G4double a) { return Polar(5, 180 * deg - a, 0); })}));
}

TEST(SolidInside, SphereShellWithThetaRange)
{
  // theta from 30 to 90 degrees, Rmax = 100 whose relative tolerance is 2e-9.
  const G4Sphere sphere("sphere", 10, 100, 0, twopi, 30 * deg, 60 * deg);
  // Twice the 1e-9 mm surface tolerance. The inner sphere has a radius of 10, where the relative
  // value would be 2e-10, so its band below uses the plain radial tolerance.
  const G4double rmaxTol = 2e-11 * 100;
  // A direction at theta = 60 degrees, midway through the allowed range, so the radial bands are
  // not disturbed by the theta edges.
  const G4ThreeVector dir = Spherical(1, 60 * deg, 20 * deg);
  ExpectInside(
      sphere,
      Join({{{"inside", 50 * dir, kInside},
             {"centre of a shell", {0, 0, 0}, kOutside},
             {"above the theta range", Spherical(50, 10 * deg, 0), kOutside},
             {"below the equator", Spherical(50, 100 * deg, 0), kOutside}},
            Band("outer radius", 100 * dir, dir, rmaxTol),
            Band("inner radius", 10 * dir, -dir, kRad),
            AngularBand("theta start", [](G4double a) { return Spherical(50, 30 * deg + a, 1); }),
            AngularBand("theta end", [](G4double a) { return Spherical(50, 90 * deg - a, 1); })}));
}

TEST(SolidInside, SpherePhiSectionAndCentre)
{
  // The section covers the second quadrant, from 90 to 180 degrees. Its centre is surface, but a
  // point further up the z axis must be inside, although both phi edges meet there. This differs
  // from the open tube, whose axis is surface.
  const G4Sphere wedge("wedge", 0, 10, 90 * deg, 90 * deg, 0, pi);
  ExpectInside(
      wedge,
      Join({{{"centre of a section", {0, 0, 0}, kSurface},
             {"second quadrant", {-3, 3, 1}, kInside},
             {"first quadrant", {3, 3, 1}, kOutside},
             {"on the z axis", {0, 0, 5}, kInside}},
            AngularBand("phi start", [](G4double a) { return Polar(5, 90 * deg + a, 0); })}));
  // Without phi or theta edges and without a hole, nothing passes through the centre, so it is
  // interior.
  const G4Sphere ball("ball", 0, 10, 0, twopi, 0, pi);
  ExpectInside(ball, {{"centre of a full sphere", {0, 0, 0}, kInside}});
}

TEST(SolidInside, OrbToleranceGrowsWithRadius)
{
  const G4ThreeVector dir = G4ThreeVector(1, -2, 3).unit();
  // For radius 5 the relative tolerance would be 1e-10 mm, below the surface tolerance, so the
  // larger fixed value sets the band.
  const G4Orb small("small", 5);
  ExpectInside(small,
               Join({{{"centre", {0, 0, 0}, kInside}}, Band("surface", 5 * dir, dir, kCar)}));
  const G4Orb large("large", 1000);  // 2e-11 * 1000 = 2e-8 > kCarTolerance
  ExpectInside(large, Band("surface", 1000 * dir, dir, 2e-8));
}

TEST(SolidInside, EllipticalTubeBandIsExactAlongTheMinorAxis)
{
  const G4EllipticalTube tube("etube", 10, 5, 20);
  // The sum (x/10)^2 + (y/5)^2 places the points: 0.61 for (5, 3), exactly 1 for (6, 4) and 1.28
  // for (8, 4). Along the major axis distances scale by 5/10, so 0.6 tolerances count as 0.3 and
  // stay surface, while 1.2 count as 0.6 and are outside.
  ExpectInside(tube, Join({{{"centre", {0, 0, 0}, kInside},
                            {"inside the ellipse", {5, 3, 0}, kInside},
                            {"on the ellipse", {6, 4, 0}, kSurface},
                            {"beyond the ellipse", {8, 4, 0}, kOutside},
                            // Along the major axis the band is twice as wide.
                            {"major axis +0.6 tol", {10 + 0.6 * kCar, 0, 0}, kSurface},
                            {"major axis +1.2 tol", {10 + 1.2 * kCar, 0, 0}, kOutside}},
                           Band("minor axis", {0, -5, 0}, {0, -1, 0}, kCar),
                           Band("+z face", {1, 1, 20}, {0, 0, 1}, kCar)}));
}

TEST(SolidInside, EllipsoidWithCuts)
{
  // c = 30 scales z by 1/3, so the cut planes' band is three times wider in z.
  const G4Ellipsoid ellipsoid("ellipsoid", 10, 20, 30, -15, 25);
  // Offsets in z count for a third: 1.2 tolerances become 0.4, inside the half-tolerance band, and
  // 1.8 become 0.6, outside it. A cut face is tested on both sides of that limit, and the shortest
  // semi-axis is probed unscaled.
  ExpectInside(ellipsoid, Join({{{"centre", {0, 0, 0}, kInside},
                                 {"beyond the top cut", {0, 0, 26}, kOutside},
                                 {"below the bottom cut", {0, 0, -16}, kOutside},
                                 {"top cut +1.2 tol", {0, 0, 25 + 1.2 * kCar}, kSurface},
                                 {"top cut +1.8 tol", {0, 0, 25 + 1.8 * kCar}, kOutside},
                                 {"bottom cut -1.8 tol", {0, 0, -15 - 1.8 * kCar}, kOutside}},
                                Band("shortest semi-axis", {-10, 0, 0}, {-1, 0, 0}, kCar)}));

  // Left-out cuts must behave as cuts at the poles, -30 and 30.
  const G4Ellipsoid uncut("uncut", 10, 20, 30);
  ExpectInside(uncut,
               {{"near the pole", {0, 0, 29}, kInside}, {"past the pole", {0, 0, 31}, kOutside}});
  EXPECT_EQ(uncut.GetZBottomCut(), -30);
  EXPECT_EQ(uncut.GetZTopCut(), 30);
  // Cuts beyond the poles are pulled back to them, so the getters report the real extent of the
  // solid.
  const G4Ellipsoid clamped("clamped", 10, 20, 30, -50, 50);
  EXPECT_EQ(clamped.GetZBottomCut(), -30);
  EXPECT_EQ(clamped.GetZTopCut(), 30);
}

// ---------------------------------------------------------------------------
// Safety distances: moving by the safety in any direction never crosses the
// surface, for every solid.

TEST(SolidSafety, NeverOvershootsTheSurface)
{
  // One solid of each kind, most with holes, open angles or cuts, so the safeties meet concave
  // regions and edges too.
  const G4Box box("box", 10, 20, 30);
  const G4Trd trd("trd", 10, 60, 15, 5, 25);
  const G4Tubs tubs("tubs", 5, 10, 20, 30 * deg, 250 * deg);
  const G4Cons cons("cons", 2, 10, 8, 50, 10, -40 * deg, 100 * deg);
  const G4Sphere sphere("sphere", 10, 40, 10 * deg, 200 * deg, 30 * deg, 100 * deg);
  const G4Orb orb("orb", 30);
  const G4EllipticalTube etube("etube", 10, 25, 20);
  const G4Ellipsoid ellipsoid("ellipsoid", 10, 20, 30, -15, 25);
  const std::vector<const G4VSolid*> solids = {&box,    &trd, &tubs,  &cons,
                                               &sphere, &orb, &etube, &ellipsoid};
  // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937_64 engine(12345);
  std::uniform_real_distribution<G4double> coord(-70., 70.);
  // Three independent normal values, once normalised, give directions spread evenly over the
  // sphere. Uniform values would crowd towards the corners of a cube.
  std::normal_distribution<G4double> gauss(0., 1.);
  for (const G4VSolid* solid : solids) {
    G4int checkedIn = 0;
    G4int checkedOut = 0;
    for (G4int i = 0; i < 4000; ++i) {
      const G4ThreeVector p(coord(engine), coord(engine), coord(engine));
      const G4ThreeVector u = G4ThreeVector(gauss(engine), gauss(engine), gauss(engine)).unit();
      const EInside in = solid->Inside(p);
      // From outside, the step may end on the surface but not in the interior. The factor 0.999
      // keeps rounding from deciding. A safety of 0 passes trivially, so this limits the safety
      // from above and says nothing about how tight it is.
      if (in == kOutside) {
        const G4double safety = solid->DistanceToIn(p);
        ASSERT_GE(safety, 0.);
        EXPECT_NE(solid->Inside(p + 0.999 * safety * u), kInside)
            << solid->GetEntityType() << " from " << p << " safety " << safety;
        ++checkedOut;
      }
      else if (in == kInside) {
        const G4double safety = solid->DistanceToOut(p);
        ASSERT_GE(safety, 0.);
        EXPECT_NE(solid->Inside(p + 0.999 * safety * u), kOutside)
            << solid->GetEntityType() << " from " << p << " safety " << safety;
        ++checkedIn;
      }
    }
    // Guards against an empty check: if the random points missed a solid, or filled it completely,
    // the expectations above would never have run.
    EXPECT_GT(checkedIn, 0) << solid->GetEntityType();
    EXPECT_GT(checkedOut, 0) << solid->GetEntityType();
  }
}

TEST(SolidSafety, ExactForBoxAndOrb)
{
  const G4Box box("box", 10, 20, 30);
  // The point is 5 beyond the x face and 2 beyond the z face, and the larger excess is returned.
  // The straight-line distance to the edge is sqrt(29) = 5.39, so 5 is a valid lower bound.
  EXPECT_DOUBLE_EQ(box.DistanceToIn(G4ThreeVector(15, 0, 32)), 5);
  // The nearest face decides: 10 - 7 = 3 in x, against 20 in y and 30 in z.
  EXPECT_DOUBLE_EQ(box.DistanceToOut(G4ThreeVector(7, 0, 0)), 3);
  // Asking for the way in from a point that is already inside gives 0, not a negative number.
  EXPECT_EQ(box.DistanceToIn(G4ThreeVector(1, 1, 1)), 0);
  const G4Orb orb("orb", 10);
  EXPECT_DOUBLE_EQ(orb.DistanceToIn(G4ThreeVector(0, 12, 0)), 2);
  EXPECT_DOUBLE_EQ(orb.DistanceToOut(G4ThreeVector(0, 0, -4)), 6);
}

// ---------------------------------------------------------------------------
// Ray distances (box, orb, trd) and normals

TEST(SolidRays, BoxAndOrbAndTrd)
{
  const G4Box box("box", 10, 20, 30);
  const G4Orb orb("orb", 10);
  const G4Trd trd("trd", 10, 60, 15, 5, 25);
  // A ray with its expected entry distance. The direction v must have unit length, or the distance
  // along it would not be a length.
  struct Ray
  {
    const char* label;
    const G4VSolid* solid;
    G4ThreeVector p, v;
    G4double toIn;  // expected DistanceToIn(p, v)
  };
  // The diagonal ray needs 2 more in both x and y, which takes 2 * sqrt(2) along it. The sloped
  // trd face stands at x = 35 for z = 0, so a ray from 50 travels 15. A point on a face gives 0
  // when the ray enters and infinity when it leaves.
  const Ray rays[] = {
      {"box head-on", &box, {-15, 0, 0}, {1, 0, 0}, 5},
      {"box diagonal", &box, {-12, -22, 0}, G4ThreeVector(1, 1, 0).unit(), 2 * std::sqrt(2.)},
      {"box miss", &box, {-15, 25, 0}, {1, 0, 0}, kInfinity},
      {"box on face, leaving", &box, {10, 0, 0}, {1, 0, 0}, kInfinity},
      {"box on face, entering", &box, {10, 0, 0}, {-1, 0, 0}, 0},
      {"orb head-on", &orb, {0, 0, -25}, {0, 0, 1}, 15},
      {"orb miss", &orb, {0, 11, -25}, {0, 0, 1}, kInfinity},
      {"orb far away", &orb, {1e6, 0, 0}, {-1, 0, 0}, 1e6 - 10},
      {"trd onto the sloped face", &trd, {50, 0, 0}, {-1, 0, 0}, 15},
      {"trd from below", &trd, {0, 0, -40}, {0, 0, 1}, 15},
  };
  for (const Ray& ray : rays) {
    const G4double got = ray.solid->DistanceToIn(ray.p, ray.v);
    // A miss must return exactly kInfinity, since callers compare with that value. Hits get a
    // tolerance; for the far orb ray, 1e-8 on a distance of 999990 still demands about 14 correct
    // digits.
    if (ray.toIn >= kInfinity) {
      EXPECT_EQ(got, kInfinity) << ray.label;
    }
    else {
      EXPECT_NEAR(got, ray.toIn, 1e-8) << ray.label;
    }
  }

  // An expected way out: the distance to the surface and the outward normal at the point where the
  // ray leaves.
  struct Exit
  {
    const char* label;
    const G4VSolid* solid;
    G4ThreeVector p, v;
    G4double toOut;
    G4ThreeVector normal;
  };
  // The corner ray reaches x = 10 and z = -30 together, after sqrt(2); the x face must win that
  // tie. The off-centre orb ray leaves at (6, 8, 0), because 36 + 64 = 100, and its normal points
  // from the centre to that point.
  const Exit exits[] = {
      {"box to +y", &box, {0, 0, 0}, {0, 1, 0}, 20, {0, 1, 0}},
      {"box to -z corner side",
       &box,
       {9, 0, -29},
       G4ThreeVector(1, 0, -1).unit(),
       std::sqrt(2.),
       {1, 0, 0}},
      {"box on face, leaving", &box, {-10, 0, 0}, {-1, 0, 0}, 0, {-1, 0, 0}},
      {"orb from centre", &orb, {0, 0, 0}, {0, -1, 0}, 10, {0, -1, 0}},
      {"orb off-centre", &orb, {6, 0, 0}, {0, 1, 0}, 8, G4ThreeVector(6, 8, 0).unit()},
      {"trd to the sloped face", &trd, {0, 0, 0}, {1, 0, 0}, 35, G4ThreeVector(1, 0, -1).unit()},
  };
  for (const Exit& exit : exits) {
    // Starts as false, so the check below passes only if the call really sets it.
    G4bool valid = false;
    G4ThreeVector n;
    EXPECT_NEAR(exit.solid->DistanceToOut(exit.p, exit.v, true, &valid, &n), exit.toOut, 1e-9)
        << exit.label;
    EXPECT_TRUE(valid) << exit.label;
    EXPECT_NEAR((n - exit.normal).mag(), 0, 1e-9) << exit.label << " normal " << n;
  }
}

TEST(SolidNormals, OnEachKindOfSurface)
{
  const G4Box box("box", 10, 20, 30);
  const G4Tubs tubs("tubs", 5, 10, 20, 0, 90 * deg);
  // The outer radius grows by 10 over the height of 20, and the radius at z = 0 is 15. The outward
  // normal is therefore proportional to (20, 0, -10).
  const G4Cons cons("cons", 0, 10, 0, 20, 10, 0, twopi);
  const G4Sphere sphere("sphere", 10, 100, 0, twopi, 30 * deg, 60 * deg);
  const G4EllipticalTube etube("etube", 10, 5, 20);
  const G4Ellipsoid ellipsoid("ellipsoid", 10, 20, 30, -15, 25);
  struct Case
  {
    const char* label;
    const G4VSolid* solid;
    G4ThreeVector p, normal;
  };
  // At the box edge both faces contribute equally, giving the diagonal. The elliptical side uses
  // the gradient (x/a^2, y/b^2) = (6/100, 4/25), which is not the direction from the axis. At the
  // theta start the normal points towards the z axis and upwards, away from the material below
  // that cone.
  const Case cases[] = {
      {"box face", &box, {10, 3, 4}, {1, 0, 0}},
      {"box edge", &box, {10, 20, 0}, G4ThreeVector(1, 1, 0).unit()},
      {"tubs outer", &tubs, Polar(10, 30 * deg, 0), Polar(1, 30 * deg, 0)},
      {"tubs inner", &tubs, Polar(5, 30 * deg, 0), -Polar(1, 30 * deg, 0)},
      {"tubs start edge", &tubs, {7, 0, 0}, {0, -1, 0}},
      {"tubs end edge", &tubs, {0, 7, 0}, {-1, 0, 0}},
      {"cons outer at z=0", &cons, {15, 0, 0}, G4ThreeVector(20, 0, -10).unit()},
      {"sphere theta start", &sphere, Spherical(50, 30 * deg, 0),
       -G4ThreeVector(std::cos(30 * deg), 0, -std::sin(30 * deg))},
      {"sphere equator", &sphere, Spherical(50, 90 * deg, 0), {0, 0, -1}},
      {"elliptical tube side", &etube, {6, 4, 0}, G4ThreeVector(6 / 100., 4 / 25., 0).unit()},
      {"ellipsoid top cut", &ellipsoid, {1, 1, 25}, {0, 0, 1}},
      {"ellipsoid side", &ellipsoid, {10, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    // The points lie on the surface, where the normal is well defined. The length of the
    // difference checks both direction and unit length.
    const G4ThreeVector n = c.solid->SurfaceNormal(c.p);
    EXPECT_NEAR((n - c.normal).mag(), 0, 1e-9) << c.label << " gave " << n;
  }
}

TEST(SolidRays, CurvedSolidsWarnThatTheyDoNotTraceRays)
{
  // Installed first, so that the reports of both ray calls are recorded here instead of printed.
  RecordingExceptionHandler handler;
  const G4Tubs tubs("tubs", 5, 10, 20, 0, twopi);
  // The ray would in fact meet the tube after 10, but the answer is kInfinity together with a
  // warning. Code that needs real intersections cannot use these ray methods on curved solids.
  EXPECT_EQ(tubs.DistanceToIn(G4ThreeVector(20, 0, 0), G4ThreeVector(-1, 0, 0)), kInfinity);
  // Starts as true, so the later check shows that the call clears it when it supplies no usable
  // normal.
  G4bool valid = true;
  G4ThreeVector n;
  EXPECT_EQ(tubs.DistanceToOut(G4ThreeVector(7, 0, 0), G4ThreeVector(1, 0, 0), true, &valid, &n),
            0.);
  EXPECT_FALSE(valid);
  // One report for each of the two calls, so the warning is not limited to the first use.
  ASSERT_EQ(handler.Count(), 2u);
  EXPECT_EQ(handler.Reports()[0].severity, JustWarning);
  EXPECT_NE(handler.Reports()[0].description.find("not provided"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Constructor checks

TEST(SolidConstruction, InvalidDimensionsAreReported)
{
  // One constructor call with the origin its report must carry. The call is wrapped in a function
  // so that it runs later, when the loop has a handler in place; the caller owns the returned
  // solid.
  struct Case
  {
    const char* label;
    std::function<G4VSolid*()> make;
    const char* origin;  // nullptr: accepted without a report
  };
  // Several rows sit right at a limit. A box half-length of 1.5 tolerances is refused and 2
  // accepted, and an orb of 9 tolerances is too small. A trd may shrink to zero width at one end
  // but not be tiny at both. An ellipsoid whose bottom cut equals its semi-axis of 10 has nothing
  // left and is refused. Angles are in radians, so a theta start of 4 is beyond pi.
  const std::vector<Case> cases = {
      {"box too thin", [] { return new G4Box("bad", 10, 1.5 * kCar, 10); }, "G4Box::G4Box()"},
      {"box negative", [] { return new G4Box("bad", 10, 10, -1); }, "G4Box::G4Box()"},
      {"box at the limit", [] { return new G4Box("bad", 2 * kCar, 1, 1); }, nullptr},
      {"tubs zero length", [] { return new G4Tubs("bad", 0, 10, 0, 0, twopi); },
       "G4Tubs::G4Tubs()"},
      {"tubs rmin >= rmax", [] { return new G4Tubs("bad", 10, 10, 5, 0, twopi); },
       "G4Tubs::G4Tubs()"},
      {"tubs negative rmin", [] { return new G4Tubs("bad", -1, 10, 5, 0, twopi); },
       "G4Tubs::G4Tubs()"},
      {"tubs zero dphi", [] { return new G4Tubs("bad", 0, 10, 5, 0, 0); },
       "G4Tubs::CheckDPhiAngle()"},
      {"cons negative length", [] { return new G4Cons("bad", 0, 10, 0, 10, -1, 0, twopi); },
       "G4Cons::G4Cons()"},
      {"cons bad radii, negative rmin2",
       [] { return new G4Cons("bad", 12, 10, -1, 10, 5, 0, twopi); }, "G4Cons::G4Cons()"},
      // Geant4's radius test only fires when rmin2 is negative.
      {"cons rmin1 > rmax1 with rmin2 >= 0",
       [] { return new G4Cons("bad", 12, 10, 0, 10, 5, 0, twopi); }, nullptr},
      {"sphere rmin >= rmax", [] { return new G4Sphere("bad", 10, 5, 0, twopi, 0, pi); },
       "G4Sphere::G4Sphere()"},
      {"sphere tiny", [] { return new G4Sphere("bad", 0, kRad, 0, twopi, 0, pi); },
       "G4Sphere::G4Sphere()"},
      {"sphere theta start beyond pi", [] { return new G4Sphere("bad", 0, 5, 0, twopi, 4, 1); },
       "G4Sphere::CheckThetaAngles()"},
      {"sphere negative dtheta", [] { return new G4Sphere("bad", 0, 5, 0, twopi, 1, -1); },
       "G4Sphere::CheckThetaAngles()"},
      {"orb too small", [] { return new G4Orb("bad", 9 * kCar); }, "G4Orb::Initialize()"},
      {"trd negative", [] { return new G4Trd("bad", -1, 10, 10, 10, 10); },
       "G4Trd::CheckParameters()"},
      {"trd both x tiny", [] { return new G4Trd("bad", kCar, kCar, 10, 10, 10); },
       "G4Trd::CheckParameters()"},
      {"trd pointed in x", [] { return new G4Trd("bad", 0, 10, 10, 10, 10); }, nullptr},
      {"trd thin", [] { return new G4Trd("bad", 10, 10, 10, 10, kCar); },
       "G4Trd::CheckParameters()"},
      {"elliptical tube thin", [] { return new G4EllipticalTube("bad", 10, 10, kCar); },
       "G4EllipticalTube::CheckParameters()"},
      {"ellipsoid tiny axis", [] { return new G4Ellipsoid("bad", 10, 0, 10); },
       "G4Ellipsoid::CheckParameters()"},
      {"ellipsoid cuts crossed", [] { return new G4Ellipsoid("bad", 10, 10, 10, 5, -5); },
       "G4Ellipsoid::CheckParameters()"},
      {"ellipsoid bottom cut above c", [] { return new G4Ellipsoid("bad", 10, 10, 10, 10, 20); },
       "G4Ellipsoid::CheckParameters()"},
  };
  for (const auto& c : cases) {
    // A new handler for each case starts the count at zero. It is declared before the solid, so it
    // outlives it and is still installed during the Inside call at the end of the loop.
    RecordingExceptionHandler handler;
    const std::unique_ptr<G4VSolid> solid(c.make());
    if (c.origin == nullptr) {
      EXPECT_EQ(handler.Count(), 0u) << c.label;
      continue;
    }
    // Exactly one report: although the handler lets the constructor carry on after a fatal error,
    // later checks must not add a second.
    ASSERT_EQ(handler.Count(), 1u) << c.label;
    EXPECT_EQ(handler.Reports()[0].origin, c.origin) << c.label;
    EXPECT_EQ(handler.Reports()[0].code, "GeomSolids0002") << c.label;
    EXPECT_EQ(handler.Reports()[0].severity, FatalException) << c.label;
    // The message must contain the solid's name, which is what lets a user find the wrong volume
    // in a large geometry.
    EXPECT_NE(handler.Reports()[0].description.find("bad"), std::string::npos)
        << c.label << ": " << handler.Reports()[0].description;
    // A solid that went on after its report still answers without failing.
    (void)solid->Inside(G4ThreeVector(1, 1, 1));
  }
}

TEST(SolidConstruction, PhiAndThetaAreNormalised)
{
  // The range misses a full turn by 0.4 of the angular tolerance, so it is treated as complete.
  // The start angle of 1 loses its meaning and becomes 0.
  const G4Tubs nearlyFull("t", 0, 10, 5, 1., twopi - 0.4 * kAng);
  EXPECT_EQ(nearlyFull.GetDeltaPhiAngle(), twopi);
  EXPECT_EQ(nearlyFull.GetStartPhiAngle(), 0.);
  // Negative starts are stored shifted by a full turn: -90 becomes 270 degrees. The point at -60
  // degrees lies within -90 to -45 and must still be found inside.
  const G4Tubs negativeStart("t", 0, 10, 5, -90 * deg, 45 * deg);
  EXPECT_DOUBLE_EQ(negativeStart.GetStartPhiAngle(), 270 * deg);
  EXPECT_EQ(negativeStart.Inside(Polar(5, -60 * deg, 0)), kInside);
  // A range across phi = 0 keeps working on both sides of it.
  const G4Tubs acrossZero("t", 0, 10, 5, 350 * deg, 20 * deg);
  EXPECT_EQ(acrossZero.Inside(Polar(5, 5 * deg, 0)), kInside);
  EXPECT_EQ(acrossZero.Inside(Polar(5, -5 * deg, 0)), kInside);
  EXPECT_EQ(acrossZero.Inside(Polar(5, 15 * deg, 0)), kOutside);
  // A start of 60 plus a width of 180 degrees would end at 240, beyond the pole at 180, so the
  // width is cut to 120.
  const G4Sphere cut("s", 0, 10, 0, twopi, 60 * deg, 180 * deg);
  EXPECT_DOUBLE_EQ(cut.GetDeltaThetaAngle(), 120 * deg);
}

// ---------------------------------------------------------------------------
// Solid store

TEST(SolidStore, SolidsRegisterAndLeave)
{
  G4SolidStore* store = G4SolidStore::GetInstance();
  // Other live solids may already be registered, so sizes are compared with this starting value.
  const auto before = store->size();
  {
    G4Box first("storeBox", 1, 1, 1);
    G4Orb second("storeBox", 2);
    EXPECT_EQ(store->size(), before + 2);
    // Two solids share the name. The plain lookup returns the one registered first, and the third
    // argument searches from the other end.
    EXPECT_EQ(store->GetSolid("storeBox"), &first);
    EXPECT_EQ(store->GetSolid("storeBox", true, true), &second);
    // A clone registers itself under the same name as its original, so it becomes the last entry
    // called storeBox.
    std::unique_ptr<G4VSolid> copy(first.Clone());
    EXPECT_EQ(store->size(), before + 3);
    // Renaming a registered solid must be visible to lookups at once; a store that cached names
    // would have to be told.
    second.SetName("renamed");
    EXPECT_EQ(store->GetSolid("renamed", false), &second);
    EXPECT_EQ(store->GetSolid("storeBox", false, true), copy.get());
  }
  // All three solids were destroyed at the end of the block and must have removed themselves, or
  // the store would keep dangling pointers.
  EXPECT_EQ(store->size(), before);
  RecordingExceptionHandler handler;
  // With the default arguments a failed lookup returns null and issues a warning.
  EXPECT_EQ(store->GetSolid("storeBox"), nullptr);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "GeomMgt1001");
  EXPECT_EQ(handler.Reports()[0].severity, JustWarning);
  EXPECT_EQ(store->GetSolid("storeBox", false), nullptr);
  // The count is still 1, so the lookup with the warning switched off added no report.
  EXPECT_EQ(handler.Count(), 1u);
}

TEST(SolidStore, StreamInfoNamesTheSolidAndItsType)
{
  const G4Tubs tubs("pipe", 1, 2, 3, 0, twopi);
  std::ostringstream os;
  // Streams the solid through its base-class output operator. The dump must give the name, the
  // concrete type and lengths with their unit.
  os << tubs;
  EXPECT_NE(os.str().find("*** Dump for solid - pipe ***"), std::string::npos) << os.str();
  EXPECT_NE(os.str().find("Solid type: G4Tubs"), std::string::npos) << os.str();
  EXPECT_NE(os.str().find("outer radius : 2 mm"), std::string::npos) << os.str();
}

TEST(SolidVolume, ExactOrEstimated)
{
  G4Box box("box", 1, 2, 3);
  // The constructor takes half-lengths, so the volume is 8 * 1 * 2 * 3 = 48 and the area 8 * (2 +
  // 3 + 6) = 88.
  EXPECT_DOUBLE_EQ(box.GetCubicVolume(), 48);
  EXPECT_DOUBLE_EQ(box.GetSurfaceArea(), 88);
  G4Ellipsoid ellipsoid("ellipsoid", 1, 2, 3);
  // The full ellipsoid has a volume of 8 * pi, about 25.13. The tolerance of 0.1 leaves room for
  // an estimated result.
  EXPECT_NEAR(ellipsoid.GetCubicVolume(), 4. / 3. * pi * 6, 0.1);
  G4Cons cons("cons", 0, 1, 0, 2, 1, 0, twopi);
  // A cone frustum of height 2 with radii 1 and 2: pi * 2 / 3 * (1 + 2 + 4), about 14.66. The
  // tight tolerance demands a closed formula here.
  EXPECT_NEAR(cons.GetCubicVolume(), pi * 2 / 3. * 7, 1e-12);
}

// ---------------------------------------------------------------------------
// Text geometry: reading numbers

TEST(TextGeometryNumbers, ExpressionsAndUnits)
{
  // An expression, the default unit passed with it and the value it must give in internal units,
  // where mm and rad are 1.
  struct Case
  {
    const char* text;
    G4double unitval;
    G4double expected;
  };
  // A unit written out goes in with 6 significant digits: deg is 0.0174533.
  const G4double deg6 = 0.0174533;
  // Operators run left to right: 2*m/4 is 2000 / 4 = 500. The sign in 2.5E+2 and the letter in
  // 1.e-3 belong to the number and must not be split off as an operator or a name. In 1*cm the
  // default deg is ignored, so the result is 10.
  const Case cases[] = {
      {"10", 1, 10},
      {"4*cm", 1, 40},
      {"2*m/4", 1, 500},
      {"1/cm", 1, 0.1},
      {"-5", 1, -5},
      {"1e-3", 1, 1e-3},
      {"2.5E+2*mm", 1, 250},
      {"1.e-3*m", 1, 1},
      {"(1+2)*3", 1, 9},
      {"-(2-5)*2", 1, 6},
      {"sqrt(16)+1", 1, 5},
      {"90*deg", 1, 90 * deg6},
      {"sin(30*deg)", 1, std::sin(30 * deg6)},
      // The default unit applies only when no unit is written.
      {"90", deg, halfpi},
      {"1*cm", deg, 10},
      {"1*rad", deg, 1},
      {"DBL_MAX", 1, DBL_MAX},
      {"INT_MIN", 1, INT_MIN},
  };
  // Parse errors would otherwise abort the process. Here they are collected, and the count at the
  // end shows that none occurred.
  RecordingExceptionHandler handler;
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(G4tgrUtils::GetDouble(c.text, c.unitval), c.expected) << c.text;
  }
  // The bare number is multiplied by the full-precision default unit, so no digits are lost on the
  // way through text.
  EXPECT_EQ(G4tgrUtils::GetDouble("90", deg), halfpi);  // exact, unlike 90*deg
  EXPECT_EQ(handler.Count(), 0u);
}

TEST(TextGeometryNumbers, ParametersAreSubstituted)
{
  // The parameters go into a manager shared by the process and stay there after this test, so
  // other tests should not reuse these names.
  G4tgrParameterMgr::GetInstance()->AddParameterNumber({":P", "halfLength", "2*cm"});
  G4tgrParameterMgr::GetInstance()->AddParameterString({":P", "kind", "ORB"});
  EXPECT_DOUBLE_EQ(G4tgrUtils::GetDouble("$halfLength*2"), 40);
  // The parameter stands for 2 cm = 20, so the result is 1 - 20 = -19. The minus sign must be seen
  // as an operator, with the name starting at the dollar sign.
  EXPECT_DOUBLE_EQ(G4tgrUtils::GetDouble("1-$halfLength"), -19);
  EXPECT_EQ(G4tgrUtils::GetString("$kind"), "ORB");
  // Without the dollar sign a word is plain text, even when a parameter of that name exists.
  EXPECT_EQ(G4tgrUtils::GetString("kind"), "kind");

  RecordingExceptionHandler handler;
  EXPECT_EQ(G4tgrUtils::GetDouble("$undefined"), 0.);
  // At least one report, not exactly one, since evaluation goes on after the missing parameter.
  // The first report must name the cause.
  ASSERT_GE(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgrParameterMgr::FindParameter()");
  EXPECT_NE(handler.Reports()[0].description.find("undefined"), std::string::npos);
}

TEST(TextGeometryNumbers, MalformedExpressionsAreReported)
{
  // A malformed text and a fragment its message must contain. Fragments are used because the full
  // message holds more than is checked here.
  struct Case
  {
    const char* text;
    const char* inDescription;
  };
  // A number with letters attached, 4cm, is refused as a name that starts with a digit, and 1.2.3
  // falls under the same rule. A unit needs '*' or '/' before it, even when it stands alone. An
  // empty text is an error too, not a silent zero.
  const Case cases[] = {
      {"4cm", "cannot start with a digit: 4cm"},
      {"cm", "Unit cm must be preceded by '*' or '/'"},
      {"4+cm", "Unit cm must be preceded"},
      {"4*furlong", "String furlong is not a parameter nor a unit"},
      {"sin*3", "There should be a '(' after a function"},
      {"(2)3", "There cannot be a ')' before a number: 3"},
      {"3(2)", "There cannot be a '(' after a number: 3"},
      {"1+", "Evaluator error"},
      {"(1+2", "Evaluator error"},
      {"", "Evaluator error"},
      {"1.2.3", "cannot start with a digit"},
  };
  for (const Case& c : cases) {
    RecordingExceptionHandler handler;
    // After the report the function still returns, with 0. That value cannot be told apart from a
    // real zero without looking at the handler.
    EXPECT_EQ(G4tgrUtils::GetDouble(c.text), 0.) << c.text;
    ASSERT_EQ(handler.Count(), 1u) << c.text;
    EXPECT_EQ(handler.Reports()[0].origin, "G4tgrUtils::GetDouble()") << c.text;
    EXPECT_EQ(handler.Reports()[0].code, "ParseError") << c.text;
    EXPECT_EQ(handler.Reports()[0].severity, FatalException) << c.text;
    EXPECT_NE(handler.Reports()[0].description.find(c.inDescription), std::string::npos)
        << c.text << ": " << handler.Reports()[0].description;
  }
}

TEST(TextGeometryNumbers, IntegersBooleansAndNumberWords)
{
  EXPECT_EQ(G4tgrUtils::GetInt("3"), 3);
  // Integers go through the expression reader as well, so -2*2 gives -4.
  EXPECT_EQ(G4tgrUtils::GetInt("-2*2"), -4);
  EXPECT_TRUE(G4tgrUtils::GetBool("ON"));
  EXPECT_TRUE(G4tgrUtils::GetBool("TRUE"));
  EXPECT_FALSE(G4tgrUtils::GetBool("OFF"));
  EXPECT_FALSE(G4tgrUtils::GetBool("FALSE"));
  {
    RecordingExceptionHandler handler;
    // A fractional value is refused, not rounded or cut to 2.
    EXPECT_EQ(G4tgrUtils::GetInt("2.5"), 0);
    EXPECT_EQ(G4tgrUtils::GetInt("1e12"), 0);  // beyond int
    // The switch words are accepted in upper case; the lower-case form is reported and gives
    // false.
    EXPECT_FALSE(G4tgrUtils::GetBool("on"));
    // Asserted before the three indexed reads below, which need all three reports in call order.
    ASSERT_EQ(handler.Count(), 3u);
    EXPECT_EQ(handler.Reports()[0].origin, "G4tgrUtils::GetInt()");
    EXPECT_EQ(handler.Reports()[1].origin, "G4tgrUtils::GetInt()");
    EXPECT_EQ(handler.Reports()[2].origin, "G4tgrUtils::GetBool()");
  }
  // A sign, a missing digit on one side of the point and an exponent are each allowed.
  for (const char* number : {"1", "-2.5", "+.5", "3.", "1e5", "2.5E-3"}) {
    EXPECT_TRUE(G4tgrUtils::IsNumber(number)) << number;
  }
  // The whole word must be a number: lone signs or points, an exponent without digits, a second
  // sign and even a trailing space are refused.
  for (const char* word : {"", "-", ".", "1.2.3", "1e", "e5", "1e+", "4cm", "--1", "1 "}) {
    EXPECT_FALSE(G4tgrUtils::IsNumber(word)) << word;
  }
}

// ---------------------------------------------------------------------------
// Text geometry: solids from word lists

TEST(TextGeometrySolid, ReadsNameTypeAndParametersWithAngleDefaults)
{
  // The words are a tag, the name, the type and then the parameters. The 30 stands at an angle
  // position and is read in degrees; 1*rad carries its own unit and stays 1. Lengths without a
  // unit count as mm, so 1*cm becomes 10.
  const G4tgrSolid tubs({":SOLID", "pipe", "TUBS", "0", "1*cm", "20", "30", "1*rad"});
  EXPECT_EQ(tubs.GetName(), "pipe");
  EXPECT_EQ(tubs.GetType(), "TUBS");
  const auto params = tubs.GetSolidParams();
  ASSERT_EQ(params.size(), 1u);
  const std::vector<G4double> expected = {0, 10, 20, 30 * deg, 1};
  ASSERT_EQ(params[0]->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ((*params[0])[i], expected[i]) << "parameter " << i;
  }
  // The constructor registers the object with the volume manager, which then finds it by name.
  EXPECT_EQ(G4tgrVolumeMgr::GetInstance()->FindSolid("pipe"), &tubs);

  // Angle positions by type: all six of a sphere after the radii; none of a box.
  const G4tgrSolid sphere({":SOLID", "s", "SPHERE", "1", "2", "90", "180", "45", "45"});
  // Indices 2 and 5 are the first and last of the four words after the two radii, and both are
  // converted from degrees.
  EXPECT_DOUBLE_EQ((*sphere.GetSolidParams()[0])[2], halfpi);
  EXPECT_DOUBLE_EQ((*sphere.GetSolidParams()[0])[5], 45 * deg);
  const G4tgrSolid box({":SOLID", "b", "BOX", "90", "90", "90"});
  // The last word of a box is a length, so 90 stays 90 instead of becoming pi / 2.
  EXPECT_DOUBLE_EQ((*box.GetSolidParams()[0])[2], 90);
  // The type is taken as written: a lower-case type has no angle positions.
  const G4tgrSolid lower({":SOLID", "l", "tubs", "0", "1", "2", "3", "90"});
  EXPECT_EQ(lower.GetType(), "tubs");
  EXPECT_DOUBLE_EQ((*lower.GetSolidParams()[0])[4], 90);
}

TEST(TextGeometrySolid, RegistrationEndsWithTheSolid)
{
  {
    const G4tgrSolid solid({":SOLID", "shortLived", "ORB", "1"});
    EXPECT_EQ(G4tgrVolumeMgr::GetInstance()->FindSolid("shortLived"), &solid);
  }
  // The manager hands out the address of the object itself, here one on the stack, so an entry
  // that outlived it would dangle.
  EXPECT_EQ(G4tgrVolumeMgr::GetInstance()->FindSolid("shortLived"), nullptr);
}

TEST(TextGeometrySolid, TooShortAWordListIsReported)
{
  RecordingExceptionHandler handler;
  const G4tgrSolid solid(std::vector<G4String>{":SOLID", "name"});
  // Two words are not enough for tag, name and type. The report returns, and the object is left
  // with an empty type.
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgrUtils::CheckWLsize()");
  EXPECT_EQ(solid.GetType(), "");
  // An object left incomplete like this must still be safe to pass on: building from it yields no
  // solid.
  EXPECT_EQ(G4tgbVolume().FindOrConstructG4Solid(&solid), nullptr);
}

TEST(TextGeometryBuild, EachTypeBuildsItsSolid)
{
  // Parameters for one type, the class that must result, and one point clearly inside and one
  // clearly outside to show that each parameter reached its place.
  struct Case
  {
    std::vector<G4String> params;  // after TYPE :SOLID TYPE
    const char* entity;
    G4ThreeVector in, out;
  };
  // A list of pairs, not a map, because TUBS appears twice. The cone has radius 15 at z = 0, so 14
  // is inside and 16 outside. The trd half-width there is also 15. For the ellipsoid, two zero
  // cuts mean no cut at all: z = 29 is still inside.
  const std::vector<std::pair<G4String, Case>> cases = {
      {"BOX", {{"10", "20", "3*cm"}, "G4Box", {9, 19, 29}, {11, 0, 0}}},
      {"TUBE", {{"2", "10", "20"}, "G4Tubs", {-5, -5, 0}, {1, 1, 0}}},
      {"TUBS", {{"0", "10", "20", "0", "90"}, "G4Tubs", {5, 5, 0}, {-5, 5, 0}}},
      {"TUBS", {{"0", "10", "20", "0", "360"}, "G4Tubs", {-5, -1, 0}, {0, 0, 21}}},
      {"CONE", {{"0", "10", "0", "20", "30"}, "G4Cons", {0, -14, 0}, {0, 16, 0}}},
      {"CONS", {{"0", "10", "0", "20", "30", "0", "180"}, "G4Cons", {0, 5, 0}, {0, -5, 0}}},
      {"SPHERE", {{"0", "10", "0", "360", "0", "90"}, "G4Sphere", {1, 1, 5}, {1, 1, -5}}},
      {"ORB", {{"4*cm"}, "G4Orb", {0, 39, 0}, {0, 41, 0}}},
      {"TRD", {{"10", "20", "10", "20", "30"}, "G4Trd", {14, 14, 0}, {16, 0, 0}}},
      {"ELLIPTICALTUBE", {{"10", "5", "20"}, "G4EllipticalTube", {9, 0, 0}, {0, 6, 0}}},
      {"ELLIPSOID", {{"10", "20", "30", "0", "0"}, "G4Ellipsoid", {0, 0, 29}, {0, 21, 0}}},
  };
  // Kept for the whole loop, so the final count covers every type built.
  RecordingExceptionHandler handler;
  for (const auto& [type, c] : cases) {
    // The word list the intersection command builds: TYPE ":SOLID" TYPE params.
    std::vector<G4String> words = {type, ":SOLID", type};
    words.insert(words.end(), c.params.begin(), c.params.end());
    const G4tgrSolid tgrSolid(words);
    // The test takes ownership of the built solid, and each one is destroyed before the next is
    // made under the same name.
    const std::unique_ptr<G4VSolid> solid(G4tgbVolume().FindOrConstructG4Solid(&tgrSolid));
    ASSERT_NE(solid, nullptr) << type;
    EXPECT_EQ(solid->GetEntityType(), c.entity) << type;
    // The second word is the name, so with this word order every solid is called :SOLID.
    EXPECT_EQ(solid->GetName(), ":SOLID") << type;
    EXPECT_EQ(solid->Inside(c.in), kInside) << type << " " << c.in;
    EXPECT_EQ(solid->Inside(c.out), kOutside) << type << " " << c.out;
  }
  EXPECT_EQ(handler.Count(), 0u);
}

TEST(TextGeometryBuild, FullTurnsSnapAndParametersReachTheSolid)
{
  // A width of 360 degrees must end up as exactly twopi, even with a start of 10 degrees; a
  // rounding difference would leave an open section with phi edges.
  const G4tgrSolid tubs({"TUBS", ":SOLID", "TUBS", "1", "2", "3", "10", "360"});
  const std::unique_ptr<G4VSolid> built(G4tgbVolume().FindOrConstructG4Solid(&tubs));
  // The builder returns the base class. The cast proves the concrete type and gives access to its
  // getters.
  const auto* asTubs = dynamic_cast<const G4Tubs*>(built.get());
  ASSERT_NE(asTubs, nullptr);
  EXPECT_EQ(asTubs->GetDeltaPhiAngle(), twopi);
  EXPECT_EQ(asTubs->GetInnerRadius(), 1);
  EXPECT_EQ(asTubs->GetOuterRadius(), 2);
  EXPECT_EQ(asTubs->GetZHalfLength(), 3);

  const G4tgrSolid sphere({"SPHERE", ":SOLID", "SPHERE", "0", "5", "0", "360", "0", "180"});
  const std::unique_ptr<G4VSolid> ball(G4tgbVolume().FindOrConstructG4Solid(&sphere));
  // If any of the three angles had missed its full range by rounding, the centre would lie on an
  // edge and be reported as surface.
  EXPECT_EQ(ball->Inside(G4ThreeVector(0, 0, 0)), kInside);  // full: the centre is inside

  const G4tgrSolid cons({"CONS", ":SOLID", "CONS", "0", "1", "0", "2", "3", "-90", "90"});
  const std::unique_ptr<G4VSolid> cone(G4tgbVolume().FindOrConstructG4Solid(&cons));
  const auto* asCons = dynamic_cast<const G4Cons*>(cone.get());
  ASSERT_NE(asCons, nullptr);
  // A start of -90 degrees comes out as 270, the same normalisation that the solid applies when it
  // is constructed directly.
  EXPECT_DOUBLE_EQ(asCons->GetStartPhiAngle(), 270 * deg);
  EXPECT_DOUBLE_EQ(asCons->GetDeltaPhiAngle(), halfpi);
}

TEST(TextGeometryBuild, UnknownTypesAndWrongCountsAreReported)
{
  // A word list with the complete report it must cause. The description is compared as a whole, so
  // wording, line break and punctuation all matter.
  struct Case
  {
    std::vector<G4String> words;
    const char* origin;
    const char* code;
    const char* description;
  };
  // Types are case-sensitive, so box is as unknown as TORUS. For known types the words after the
  // third are counted, and both too few and too many are refused. The ellipsoid needs its two cuts
  // as well, even when they are 0.
  const Case cases[] = {
      {{"box", ":SOLID", "box", "1", "2", "3"},
       "G4tgbVolume::FindOrConstructG4Solid()",
       "NotImplemented",
       "Solids of type box not implemented yet, sorry..."},
      {{"TORUS", ":SOLID", "TORUS", "1", "2", "3", "0", "360"},
       "G4tgbVolume::FindOrConstructG4Solid()",
       "NotImplemented",
       "Solids of type TORUS not implemented yet, sorry..."},
      {{"BOX", ":SOLID", "BOX", "1", "2"},
       "G4tgbVolume::CheckNoSolidParams()",
       "InvalidSetup",
       "Solid type BOX should have 3 parameters,\nand it has 2 !"},
      {{"ORB", ":SOLID", "ORB"},
       "G4tgbVolume::CheckNoSolidParams()",
       "InvalidSetup",
       "Solid type ORB should have 1 parameters,\nand it has 0 !"},
      {{"ELLIPSOID", ":SOLID", "ELLIPSOID", "1", "2", "3"},
       "G4tgbVolume::CheckNoSolidParams()",
       "InvalidSetup",
       "Solid type ELLIPSOID should have 5 parameters,\nand it has 3 !"},
      {{"TUBS", ":SOLID", "TUBS", "1", "2", "3", "4", "5", "6"},
       "G4tgbVolume::CheckNoSolidParams()",
       "InvalidSetup",
       "Solid type TUBS should have 5 parameters,\nand it has 6 !"},
  };
  for (const Case& c : cases) {
    RecordingExceptionHandler handler;
    const G4tgrSolid tgrSolid(c.words);
    // The handler lets execution go on: there is still no solid, and no crash.
    EXPECT_EQ(G4tgbVolume().FindOrConstructG4Solid(&tgrSolid), nullptr) << c.words[2];
    // Exactly one report, so a wrong parameter count is caught before any solid constructor can
    // complain about its dimensions.
    ASSERT_EQ(handler.Count(), 1u) << c.words[2];
    EXPECT_EQ(handler.Reports()[0].origin, c.origin);
    EXPECT_EQ(handler.Reports()[0].code, c.code);
    EXPECT_EQ(handler.Reports()[0].severity, FatalException);
    EXPECT_EQ(handler.Reports()[0].description, c.description);
  }
  // The handlers of the loop are gone by now, so a null description must be answered with null and
  // not with a fatal report, which would abort.
  EXPECT_EQ(G4tgbVolume().FindOrConstructG4Solid(nullptr), nullptr);
}

TEST(TextGeometryBuild, AnExistingSolidOfThatNameIsReused)
{
  G4Box existing("reusedName", 1, 1, 1);
  // Makes the box known to the builder's own manager under its name, which is where the reuse
  // comes from.
  G4tgbVolumeMgr::GetInstance()->RegisterMe(&existing);
  const G4tgrSolid tgrSolid({":SOLID", "reusedName", "ORB", "5"});
  // The name decides, not the type: the words ask for an orb of radius 5, yet the box comes back.
  // The result is not wrapped in an owning pointer, because it is the stack object above and must
  // not be deleted.
  EXPECT_EQ(G4tgbVolume().FindOrConstructG4Solid(&tgrSolid), &existing);
}
