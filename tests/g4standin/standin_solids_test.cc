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
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
// The expected messages further down fix these values: 1.5 * kCar prints as 1.5e-09 and kRad as
// 1e-09, so both are 1e-9 mm. The angular one is 1e-9 rad, as 0.6 of it at radius 7 makes 4.2e-9
// mm.
const G4double kCar = G4GeometryTolerance::GetInstance()->GetSurfaceTolerance();
const G4double kRad = G4GeometryTolerance::GetInstance()->GetRadialTolerance();
const G4double kAng = G4GeometryTolerance::GetInstance()->GetAngularTolerance();

// Used in failure messages only; a value that is neither kInside nor kSurface is printed as
// kOutside.
std::string Name(EInside in)
{
  return in == kInside ? "kInside" : (in == kSurface ? "kSurface" : "kOutside");
}

// A point with the answer Inside must give for it; the label tells in a failure message which
// probe went wrong.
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
  // The normal may come in any length, but the steps must be exact parts of the tolerance: the
  // outer probes lie just 0.1 tol past the edge of the band. On the face x = 10 with a tolerance
  // of 1e-9, 10 + 4e-10 is still surface and 10 + 6e-10 is outside.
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
  // The signs run the other way from Band: a positive offset leads inwards here, so +0.6 is inside
  // and -0.6 outside. A caller testing an end edge therefore passes the end angle minus a.
  return {{label + " +0.4 angTol", at(0.4 * kAng), kSurface},
          {label + " -0.4 angTol", at(-0.4 * kAng), kSurface},
          {label + " +0.6 angTol", at(0.6 * kAng), kInside},
          {label + " -0.6 angTol", at(-0.6 * kAng), kOutside}};
}

// Puts the lists one after another, so that single points and whole bands can go into one
// ExpectInside call.
Probes Join(std::initializer_list<Probes> parts)
{
  Probes all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Uses EXPECT rather than ASSERT, so one wrong probe does not hide the ones after it. The message
// carries the solid, the label, the point and the answer given.
void ExpectInside(const G4VSolid& solid, const Probes& probes)
{
  for (const auto& probe : probes) {
    const EInside got = solid.Inside(probe.point);
    EXPECT_EQ(got, probe.expected) << solid.GetEntityType() << " " << solid.GetName() << ": "
                                   << probe.label << " at " << probe.point << " gave " << Name(got);
  }
}

// Cylindrical coordinates, phi in radians. With rho = 1 and z = 0 the result is the unit radial
// vector, which the tests pass to Band as the normal of an outer radius, and negated as that of an
// inner one.
G4ThreeVector Polar(G4double rho, G4double phi, G4double z)
{
  return G4ThreeVector(rho * std::cos(phi), rho * std::sin(phi), z);
}

// Theta is measured from the +z axis, phi from +x, both in radians. With r = 1 the result is the
// outward unit normal of a sphere in that direction.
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
  // The arguments are half-lengths, so the faces lie at x = 10, y = 20 and z = 30. The diagonal
  // probe is 0.45 tol beyond three faces at once, which makes 0.78 tol from the corner itself; it
  // counts as surface because 0.45 is below the half tolerance for each face taken alone.
  const G4Box box("box", 10, 20, 30);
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
  // The x half-width grows by 50 over the height of 50, so the outward normal of the +x face leans
  // down by as much as it points along x. At z = 0 the half-width is (10 + 60) / 2 = 35, where the
  // probes sit.
  const G4ThreeVector xFaceNormal = G4ThreeVector(1, 0, -1).unit();
  // The y half-width shrinks from 15 to 5 over the same height, so this normal leans up: 50 parts
  // along y to 10 along z. At z = 0 the half-width is 10.
  const G4ThreeVector yFaceNormal = G4ThreeVector(0, 50, 10).unit();
  // The sloped face scales a step along x by 1/sqrt(2): 0.8 tol becomes 0.57 tol, past the half
  // tolerance, and so is outside. For the -x face the x part of the normal changes sign while the
  // z part stays.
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
  // The middle of the quarter turn, far from both phi edges, so that the radius and z bands are
  // tested without an angular band mixing in. The inner radius takes a negated normal because
  // leaving the material there means going towards the axis.
  const G4double mid = 45 * deg;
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
  // With no inner radius and an open phi range, both phi faces meet on the axis, so the axis
  // itself is surface. The second probe has an azimuth of -45 degrees, outside the range, yet it
  // is surface too: this close to the axis the angle does not decide.
  const G4Tubs openSolid("open", 0, 10, 20, 0, 90 * deg);
  ExpectInside(openSolid, {{"origin, open phi", {0, 0, 0}, kSurface},
                           {"next to the axis, open phi", {0.4 * kCar, -0.4 * kCar, 0}, kSurface},
                           {"on the axis at the z face", {0, 0, 20}, kSurface}});
  // A full turn has no phi faces, so the same origin is now plain inside.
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
  // The radii at z = 0 are the means of the end radii: (10 + 50) / 2 = 30 outside and (2 + 8) / 2
  // = 5 inside. The probe at y = 4 is therefore in the hole and the one at y = 20 in the material.
  // At the lower face the radii are 2 and 10, so y = 6 is clear of both.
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
  // The getter shows the replaced value, 1e3 * 1e-9 = 1e-6 mm, and not the 0 that was passed. At z
  // = 0 the inner radius is then about 2 and the outer 15, so the axis is in the hole and radius 3
  // in the material.
  EXPECT_EQ(cone.GetInnerRadiusMinusZ(), 1e3 * kRad);
  ExpectInside(cone,
               {{"axis at z=0", {0, 0, 0}, kOutside}, {"radius 3 at z=0", {3, 0, 0}, kInside}});

  // Both inner radii are zero here, so none is replaced and the axis belongs to the solid. The
  // half turn makes a flat face through the axis, which is why the origin is surface.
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
  // For a radius of 100 the relative tolerance is 2e-9, twice kRad, so it is the one that sets the
  // outer band. The inner radius of 10 would give only 2e-10 and is tested with kRad.
  const G4double rmaxTol = 2e-11 * 100;
  // Theta 60 and phi 20 degrees lie well inside the 30 to 90 degree range, so the radial bands are
  // met away from the theta edges.
  const G4ThreeVector dir = Spherical(1, 60 * deg, 20 * deg);
  // The last two constructor angles are a start and a width: 30 + 60 ends the range at the
  // equator, so 100 degrees is outside. At radius 50 an offset of 0.6 angTol is 3e-8 mm, and the
  // probes stay far from both radii.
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
  // The phi range runs from 90 to 180 degrees, so x is negative and y positive within it. The
  // centre is surface because both phi faces pass through it, whereas a point further up the z
  // axis is expected to be inside.
  const G4Sphere wedge("wedge", 0, 10, 90 * deg, 90 * deg, 0, pi);
  ExpectInside(
      wedge,
      Join({{{"centre of a section", {0, 0, 0}, kSurface},
             {"second quadrant", {-3, 3, 1}, kInside},
             {"first quadrant", {3, 3, 1}, kOutside},
             {"on the z axis", {0, 0, 5}, kInside}},
            AngularBand("phi start", [](G4double a) { return Polar(5, 90 * deg + a, 0); })}));
  // Without phi or theta faces the centre is an ordinary inner point.
  const G4Sphere ball("ball", 0, 10, 0, twopi, 0, pi);
  ExpectInside(ball, {{"centre of a full sphere", {0, 0, 0}, kInside}});
}

TEST(SolidInside, OrbToleranceGrowsWithRadius)
{
  const G4ThreeVector dir = G4ThreeVector(1, -2, 3).unit();
  // For a radius of 5 the relative value would be 2e-11 * 5 = 1e-10, below kCar, so kCar is the
  // floor and sets the band.
  const G4Orb small("small", 5);
  ExpectInside(small,
               Join({{{"centre", {0, 0, 0}, kInside}}, Band("surface", 5 * dir, dir, kCar)}));
  const G4Orb large("large", 1000);  // 2e-11 * 1000 = 2e-8 > kCarTolerance
  ExpectInside(large, Band("surface", 1000 * dir, dir, 2e-8));
}

TEST(SolidInside, EllipticalTubeBandIsExactAlongTheMinorAxis)
{
  const G4EllipticalTube tube("etube", 10, 5, 20);
  // With semi-axes 10 and 5, (5, 3) gives 0.25 + 0.36 = 0.61, (6, 4) gives 0.36 + 0.64 = 1 and (8,
  // 4) gives 1.28, hence inside, surface and outside. The double width along x puts the limit at 1
  // tol there, between the probes at 0.6 and 1.2.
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
  // Half the tolerance times three puts the limit of the cut planes at 1.5 tol in z, so 1.2 tol is
  // still surface and 1.8 tol is outside. The band along x is not stretched, since 10 is the
  // shortest semi-axis, and is tested with plain kCar.
  ExpectInside(ellipsoid, Join({{{"centre", {0, 0, 0}, kInside},
                                 {"beyond the top cut", {0, 0, 26}, kOutside},
                                 {"below the bottom cut", {0, 0, -16}, kOutside},
                                 {"top cut +1.2 tol", {0, 0, 25 + 1.2 * kCar}, kSurface},
                                 {"top cut +1.8 tol", {0, 0, 25 + 1.8 * kCar}, kOutside},
                                 {"bottom cut -1.8 tol", {0, 0, -15 - 1.8 * kCar}, kOutside}},
                                Band("shortest semi-axis", {-10, 0, 0}, {-1, 0, 0}, kCar)}));

  const G4Ellipsoid uncut("uncut", 10, 20, 30);
  ExpectInside(uncut,
               {{"near the pole", {0, 0, 29}, kInside}, {"past the pole", {0, 0, 31}, kOutside}});
  // Cuts left out stand at the ends of the z semi-axis. Cuts beyond those ends, such as -50 and 50
  // for a semi-axis of 30, are brought back to them, so the getters do not return what was passed.
  EXPECT_EQ(uncut.GetZBottomCut(), -30);
  EXPECT_EQ(uncut.GetZTopCut(), 30);
  const G4Ellipsoid clamped("clamped", 10, 20, 30, -50, 50);
  EXPECT_EQ(clamped.GetZBottomCut(), -30);
  EXPECT_EQ(clamped.GetZTopCut(), 30);
}

// ---------------------------------------------------------------------------
// Safety distances: moving by the safety in any direction never crosses the
// surface, for every solid.

TEST(SolidSafety, NeverOvershootsTheSurface)
{
  // The set includes phi sections, a theta range, sloped faces and cut planes, where a safety that
  // is too large is easiest to get. All of them fit in the cube of +-70 the points are drawn from;
  // the widest is the trapezoid, with a half-width of 60.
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
  // The fixed seed gives the engine the same sequence on each run.
  std::mt19937_64 engine(12345);
  std::uniform_real_distribution<G4double> coord(-70., 70.);
  std::normal_distribution<G4double> gauss(0., 1.);
  for (const G4VSolid* solid : solids) {
    G4int checkedIn = 0;
    G4int checkedOut = 0;
    for (G4int i = 0; i < 4000; ++i) {
      const G4ThreeVector p(coord(engine), coord(engine), coord(engine));
      // Three normal values scaled to unit length give a direction spread evenly over the sphere;
      // uniform values would favour the corners of a cube.
      const G4ThreeVector u = G4ThreeVector(gauss(engine), gauss(engine), gauss(engine)).unit();
      const EInside in = solid->Inside(p);
      // Points that fall on the surface are left out, since neither safety is under test for them.
      if (in == kOutside) {
        const G4double safety = solid->DistanceToIn(p);
        ASSERT_GE(safety, 0.);
        // The step stops a thousandth short of the safety, to leave room for rounding. Landing on
        // the surface is allowed; reaching the other side means the safety was too long. The
        // direction is random, because the safety must hold whichever way one goes.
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
    // Without these two checks a solid that no point hit would pass untested. The cut ellipsoid
    // fills under one percent of the cube, so only about 30 of its 4000 points are expected
    // inside.
    EXPECT_GT(checkedIn, 0) << solid->GetEntityType();
    EXPECT_GT(checkedOut, 0) << solid->GetEntityType();
  }
}

TEST(SolidSafety, ExactForBoxAndOrb)
{
  const G4Box box("box", 10, 20, 30);
  // The point is 5 beyond the x face and 2 beyond the z face; the safety is the larger of the two,
  // not the 5.39 to the edge.
  EXPECT_DOUBLE_EQ(box.DistanceToIn(G4ThreeVector(15, 0, 32)), 5);
  EXPECT_DOUBLE_EQ(box.DistanceToOut(G4ThreeVector(7, 0, 0)), 3);
  // Asked for the way in from a point already inside, the box answers 0 and not a negative number.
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
  struct Ray
  {
    const char* label;
    const G4VSolid* solid;
    G4ThreeVector p, v;
    G4double toIn;  // expected DistanceToIn(p, v)
  };
  // The diagonal ray lacks 2 in x and 2 in y, hence 2 * sqrt(2). On a face the direction decides:
  // leaving gives kInfinity, entering 0. The distant orb checks precision: terms near 1e12 are
  // held only to about 1e-4, so a plain quadratic formula would miss the 1e-8 asked for. The
  // trapezoid is 35 wide at z = 0, so from x = 50 there are 15 to go.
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
    // kInfinity marks a miss and must come back exactly; a tolerance of 1e-8 would mean nothing at
    // that size.
    if (ray.toIn >= kInfinity) {
      EXPECT_EQ(got, kInfinity) << ray.label;
    }
    else {
      EXPECT_NEAR(got, ray.toIn, 1e-8) << ray.label;
    }
  }

  // Like Ray, but for leaving the solid: the outward normal at the exit point is checked along
  // with the distance.
  struct Exit
  {
    const char* label;
    const G4VSolid* solid;
    G4ThreeVector p, v;
    G4double toOut;
    G4ThreeVector normal;
  };
  // From (9, 0, -29) the faces x = 10 and z = -30 are both reached after sqrt(2), so the normal
  // depends on the order in which the faces are compared; the second edge settles x before y in
  // the same way. The orb ray starting at x = 6 leaves at y = 8, since 36 + 64 = 100, and its
  // normal is that point divided by the radius.
  const Exit exits[] = {
      {"box to +y", &box, {0, 0, 0}, {0, 1, 0}, 20, {0, 1, 0}},
      // Through an edge the z face is named before the x and y faces.
      {"box through the +x -z edge",
       &box,
       {9, 0, -29},
       G4ThreeVector(1, 0, -1).unit(),
       std::sqrt(2.),
       {0, 0, -1}},
      {"box through the +x -y edge",
       &box,
       {9, -19, 0},
       G4ThreeVector(1, -1, 0).unit(),
       std::sqrt(2.),
       {1, 0, 0}},
      {"box on face, leaving", &box, {-10, 0, 0}, {-1, 0, 0}, 0, {-1, 0, 0}},
      {"orb from centre", &orb, {0, 0, 0}, {0, -1, 0}, 10, {0, -1, 0}},
      {"orb off-centre", &orb, {6, 0, 0}, {0, 1, 0}, 8, G4ThreeVector(6, 8, 0).unit()},
      {"trd to the sloped face", &trd, {0, 0, 0}, {1, 0, 0}, 35, G4ThreeVector(1, 0, -1).unit()},
  };
  for (const Exit& exit : exits) {
    // Starts as false so that the check below fails unless the solid sets it.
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
  // On the box edge the two face normals are averaged. The quarter tube ends in the planes y = 0
  // and x = 0, whose outward normals are -y and -x. The cone's radius grows by 10 over a height of
  // 20, hence (20, 0, -10). At the theta start the outward side is towards the axis, which gives
  // minus the direction of growing theta. For the elliptical tube the normal follows (x / 100, y /
  // 25), the gradient at (6, 4).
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
    const G4ThreeVector n = c.solid->SurfaceNormal(c.p);
    EXPECT_NEAR((n - c.normal).mag(), 0, 1e-9) << c.label << " gave " << n;
  }
}

// ---------------------------------------------------------------------------
// Constructor checks

TEST(SolidConstruction, InvalidDimensionsAreReported)
{
  struct Case
  {
    const char* label;
    // A function and not a finished solid: the constructor must run inside the loop, when the
    // handler of that case is in place to catch its report.
    std::function<G4VSolid*()> make;
    const char* origin;  // nullptr: accepted without a report
    const char* description;
  };
  // The smallest lengths are told apart by pairs: a box half-length of 1.5 * kCar is refused and 2
  // * kCar accepted, and a trapezoid may shrink to nothing at one x end but not at both. The
  // descriptions are compared whole, line breaks and printed numbers included, so a change in
  // wording or number format shows up here.
  const std::vector<Case> cases = {
      {"box too thin", [] { return new G4Box("bad", 10, 1.5 * kCar, 10); }, "G4Box::G4Box()",
       "Dimensions too small for Solid: bad!\n     hX, hY, hZ = 10, 1.5e-09, 10"},
      {"box negative", [] { return new G4Box("bad", 10, 10, -1); }, "G4Box::G4Box()",
       "Dimensions too small for Solid: bad!\n     hX, hY, hZ = 10, 10, -1"},
      {"box at the limit", [] { return new G4Box("bad", 2 * kCar, 1, 1); }, nullptr, ""},
      {"tubs zero length", [] { return new G4Tubs("bad", 0, 10, 0, 0, twopi); }, "G4Tubs::G4Tubs()",
       "Negative Z half-length (0) in solid: bad"},
      {"tubs rmin >= rmax", [] { return new G4Tubs("bad", 10, 10, 5, 0, twopi); },
       "G4Tubs::G4Tubs()",
       "Invalid values for radii in solid: bad\n        pRMin = 10, pRMax = 10"},
      {"tubs negative rmin", [] { return new G4Tubs("bad", -1, 10, 5, 0, twopi); },
       "G4Tubs::G4Tubs()",
       "Invalid values for radii in solid: bad\n        pRMin = -1, pRMax = 10"},
      {"tubs zero dphi", [] { return new G4Tubs("bad", 0, 10, 5, 0, 0); },
       "G4Tubs::CheckDPhiAngle()", "Invalid dphi.\nNegative or zero delta-Phi (0), for solid: bad"},
      {"cons negative length", [] { return new G4Cons("bad", 0, 10, 0, 10, -1, 0, twopi); },
       "G4Cons::G4Cons()", "Invalid Z half-length for Solid: bad\n        hZ = -1"},
      // Unlike the tube's, the cone's length may be zero.
      {"cons zero length", [] { return new G4Cons("bad", 0, 10, 0, 10, 0, 0, twopi); }, nullptr,
       ""},
      {"cons bad radii, negative rmin2",
       [] { return new G4Cons("bad", 12, 10, -1, 10, 5, 0, twopi); }, "G4Cons::G4Cons()",
       "Invalid values of radii for Solid: bad\n"
       "        pRmin1 = 12, pRmin2 = -1, pRmax1 = 10, pRmax2 = 10"},
      // Geant4's radius test only fires when rmin2 is negative.
      {"cons rmin1 > rmax1 with rmin2 >= 0",
       [] { return new G4Cons("bad", 12, 10, 0, 10, 5, 0, twopi); }, nullptr, ""},
      {"cons zero dphi", [] { return new G4Cons("bad", 0, 10, 0, 10, 5, 0, 0); },
       "G4Cons::CheckDPhiAngle()", "Invalid dphi.\nNegative or zero delta-Phi (0) in solid: bad"},
      {"sphere rmin >= rmax", [] { return new G4Sphere("bad", 10, 5, 0, twopi, 0, pi); },
       "G4Sphere::G4Sphere()", "Invalid radii for Solid: bad\n        pRmin = 10, pRmax = 5"},
      {"sphere tiny", [] { return new G4Sphere("bad", 0, kRad, 0, twopi, 0, pi); },
       "G4Sphere::G4Sphere()", "Invalid radii for Solid: bad\n        pRmin = 0, pRmax = 1e-09"},
      {"sphere zero dphi", [] { return new G4Sphere("bad", 0, 5, 0, 0, 0, pi); },
       "G4Sphere::CheckDPhiAngle()", "Invalid dphi.\nNegative delta-Phi (0), for solid: bad"},
      {"sphere theta start beyond pi", [] { return new G4Sphere("bad", 0, 5, 0, twopi, 4, 1); },
       "G4Sphere::CheckThetaAngles()",
       "sTheta outside 0-PI range.\nInvalid starting Theta angle for solid: bad"},
      {"sphere negative dtheta", [] { return new G4Sphere("bad", 0, 5, 0, twopi, 1, -1); },
       "G4Sphere::CheckThetaAngles()",
       "Invalid dTheta.\nNegative delta-Theta (-1), for solid: bad"},
      {"orb too small", [] { return new G4Orb("bad", 9 * kCar); }, "G4Orb::Initialize()",
       "Invalid radius < 10*kCarTolerance."},
      {"trd negative", [] { return new G4Trd("bad", -1, 10, 10, 10, 10); },
       "G4Trd::CheckParameters()",
       "Invalid (too small or negative) dimensions for Solid: bad\n  X - -1, 10\n  Y - 10, 10\n"
       "  Z - 10"},
      {"trd both x tiny", [] { return new G4Trd("bad", kCar, kCar, 10, 10, 10); },
       "G4Trd::CheckParameters()",
       "Invalid (too small or negative) dimensions for Solid: bad\n  X - 1e-09, 1e-09\n"
       "  Y - 10, 10\n  Z - 10"},
      {"trd pointed in x", [] { return new G4Trd("bad", 0, 10, 10, 10, 10); }, nullptr, ""},
      {"trd thin", [] { return new G4Trd("bad", 10, 10, 10, 10, kCar); },
       "G4Trd::CheckParameters()",
       "Invalid (too small or negative) dimensions for Solid: bad\n  X - 10, 10\n  Y - 10, 10\n"
       "  Z - 1e-09"},
      {"elliptical tube thin", [] { return new G4EllipticalTube("bad", 10, 10, kCar); },
       "G4EllipticalTube::CheckParameters()",
       "Invalid (too small or negative) dimensions for Solid: bad\n  Dx = 10\n  Dy = 10\n"
       "  Dz = 1e-09"},
      {"ellipsoid tiny axis", [] { return new G4Ellipsoid("bad", 10, 0, 10); },
       "G4Ellipsoid::CheckParameters()",
       "Invalid (too small or negative) dimensions for Solid: bad\n  semi-axis x: 10\n"
       "  semi-axis y: 0\n  semi-axis z: 10"},
      {"ellipsoid cuts crossed", [] { return new G4Ellipsoid("bad", 10, 10, 10, 5, -5); },
       "G4Ellipsoid::CheckParameters()",
       "Invalid Z cuts for Solid: bad\n  bottom cut: 5\n  top cut: -5"},
      {"ellipsoid bottom cut above c", [] { return new G4Ellipsoid("bad", 10, 10, 10, 10, 20); },
       "G4Ellipsoid::CheckParameters()",
       "Invalid Z cuts for Solid: bad\n  bottom cut: 10\n  top cut: 20"},
  };
  for (const auto& c : cases) {
    // A new handler for each case starts the count at zero, so reports of one solid are not taken
    // for those of the next.
    RecordingExceptionHandler handler;
    // The handler records even a fatal report and lets the constructor finish, so there is a solid
    // to own. It is deleted at the end of the pass and does not stay in the solid store.
    const std::unique_ptr<G4VSolid> solid(c.make());
    if (c.origin == nullptr) {
      EXPECT_EQ(handler.Count(), 0u) << c.label;
      continue;
    }
    // An ASSERT, because Reports()[0] is read next and must exist. A failure here ends the whole
    // test, so later cases are then not tried.
    ASSERT_EQ(handler.Count(), 1u) << c.label;
    EXPECT_EQ(handler.Reports()[0].origin, c.origin) << c.label;
    EXPECT_EQ(handler.Reports()[0].code, "GeomSolids0002") << c.label;
    EXPECT_EQ(handler.Reports()[0].severity, FatalException) << c.label;
    EXPECT_EQ(handler.Reports()[0].description, c.description) << c.label;
  }
}

TEST(SolidConstruction, PhiAndThetaAreNormalised)
{
  // Only 0.4 angTol short of a full turn, within the half tolerance, so the tube is taken as full:
  // the delta becomes exactly twopi and the start of 1 is replaced by 0.
  const G4Tubs nearlyFull("t", 0, 10, 5, 1., twopi - 0.4 * kAng);
  EXPECT_EQ(nearlyFull.GetDeltaPhiAngle(), twopi);
  EXPECT_EQ(nearlyFull.GetStartPhiAngle(), 0.);
  const G4Tubs negativeStart("t", 0, 10, 5, -90 * deg, 45 * deg);
  // -90 degrees is stored as 270, and with the width of 45 the tube ends at 315, still within one
  // turn. The probe at -60 degrees is 300 in those terms and lies inside.
  EXPECT_DOUBLE_EQ(negativeStart.GetStartPhiAngle(), 270 * deg);
  EXPECT_EQ(negativeStart.Inside(Polar(5, -60 * deg, 0)), kInside);
  // A range across phi = 0 keeps working on both sides of it.
  const G4Tubs acrossZero("t", 0, 10, 5, 350 * deg, 20 * deg);
  // The range runs from 350 to 370 degrees, that is from -10 to 10, so 5 on either side is inside
  // and 15 is not.
  EXPECT_EQ(acrossZero.Inside(Polar(5, 5 * deg, 0)), kInside);
  EXPECT_EQ(acrossZero.Inside(Polar(5, -5 * deg, 0)), kInside);
  EXPECT_EQ(acrossZero.Inside(Polar(5, 15 * deg, 0)), kOutside);
  // Theta cannot pass 180 degrees: starting at 60, a width of 180 is cut to the 120 that are left.
  const G4Sphere cut("s", 0, 10, 0, twopi, 60 * deg, 180 * deg);
  EXPECT_DOUBLE_EQ(cut.GetDeltaThetaAngle(), 120 * deg);
}

// Setters check as Geant4's do: a box refuses a bad half length and keeps
// the old one; a tube reports and takes it; a cone takes anything.
TEST(SolidSetters, CheckAndKeepValuesAsGeant4Does)
{
  RecordingExceptionHandler handler;
  G4Box box("settable", 1, 2, 3);
  box.SetXHalfLength(5);
  // Half a tolerance is 5e-10, the number in the message; the old half-length of 2 stays.
  box.SetYHalfLength(0.5 * kCar);
  EXPECT_EQ(box.GetXHalfLength(), 5);
  EXPECT_EQ(box.GetYHalfLength(), 2);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4Box::SetYHalfLength()");
  EXPECT_EQ(handler.Reports()[0].description,
            "Dimension Y too small for solid: settable!\n       hY = 5e-10");
  handler.Clear();

  G4Tubs tubs("settable", 5, 10, 20, 0, 90 * deg);
  // Both values are stored although both are reported, so after these calls the tube holds an
  // inner radius of -1 and a length of 0. Code that goes on after such a report must expect that.
  tubs.SetInnerRadius(-1);
  tubs.SetZHalfLength(0);
  EXPECT_EQ(tubs.GetInnerRadius(), -1);
  EXPECT_EQ(tubs.GetZHalfLength(), 0);
  ASSERT_EQ(handler.Count(), 2u);
  EXPECT_EQ(handler.Reports()[0].description,
            "Invalid radii.\nInvalid values for radii in solid settable\n"
            "        newRMin = -1, fRMax = 10\n        Negative inner radius!");
  EXPECT_EQ(handler.Reports()[1].origin, "G4Tubs::SetZHalfLength()");
  handler.Clear();

  G4Cons cons("settable", 1, 5, 2, 6, 10, 0, twopi);
  cons.SetInnerRadiusMinusZ(-1);
  cons.SetZHalfLength(-1);
  EXPECT_EQ(cons.GetInnerRadiusMinusZ(), -1);
  EXPECT_EQ(cons.GetZHalfLength(), -1);
  EXPECT_EQ(handler.Count(), 0u);

  G4Trd trd("settable", 1, 2, 3, 4, 5);
  // With 20 at the upper end the half-width at z = 4.9 is 1 + 19 * 0.99 = 19.8, so x = 19 is
  // inside. With the former 2 it would be far outside, which shows that the faces are worked out
  // again after the setter.
  trd.SetXHalfLength2(20);
  EXPECT_EQ(trd.Inside(G4ThreeVector(19, 0, 4.9)), kInside);
  G4EllipticalTube etube("settable", 1, 2, 3);
  // x = 1.9 lies beyond the former semi-axis of 1, so the answer proves the new one is in use.
  etube.SetDx(10);
  EXPECT_EQ(etube.Inside(G4ThreeVector(1.9, 0, 0)), kInside);
  G4Ellipsoid ellipsoid("settable", 1, 2, 3);
  ellipsoid.SetSemiAxis(10, 20, 30);
  ellipsoid.SetZCuts(-5, 25);
  // z = 26 is within the semi-axis of 30 but above the cut at 25, so it is the cut that puts the
  // point outside.
  EXPECT_EQ(ellipsoid.Inside(G4ThreeVector(0, 0, 26)), kOutside);
  // Two zero cuts mean no cuts: the top goes back to the semi-axis of 30, not to the plane z = 0.
  ellipsoid.SetZCuts(0, 0);
  EXPECT_EQ(ellipsoid.GetZTopCut(), 30);
  EXPECT_EQ(handler.Count(), 0u);
}

TEST(SolidSetters, PhiRangesFollowGeant4sOrder)
{
  RecordingExceptionHandler handler;
  G4Tubs tubs("phi", 2, 12, 3, 0, 90 * deg);
  // A new start is normalised for the current delta.
  tubs.SetStartPhiAngle(-30 * deg);
  // The start stays negative because 330 plus the width of 90 would pass 360. A start is stored
  // between 0 and 360 if the range also ends within the turn, as with -90 and a width of 45, and a
  // turn lower otherwise. The probe has an azimuth of about -8 degrees and lies between -30 and
  // 60.
  EXPECT_DOUBLE_EQ(tubs.GetStartPhiAngle(), -30 * deg);
  EXPECT_EQ(tubs.Inside(G4ThreeVector(7, -1, 0)), kInside);
  // A full delta starts the tube at 0; a start set after it opens the tube
  // again, a whole turn wide: only the start edge is surface.
  tubs.SetDeltaPhiAngle(twopi);
  EXPECT_EQ(tubs.GetStartPhiAngle(), 0.);
  tubs.SetStartPhiAngle(10 * deg);
  // 10 degrees plus a whole turn passes 360, so the start is stored as -350 and the range ends at
  // 10. Start and end edge then fall on the same plane.
  EXPECT_DOUBLE_EQ(tubs.GetStartPhiAngle(), 10 * deg - twopi);
  EXPECT_EQ(tubs.Inside(Polar(7, 10 * deg, 0)), kSurface);
  EXPECT_EQ(tubs.Inside(Polar(7, 20 * deg, 0)), kInside);
  // A bad delta is reported and the one before kept.
  tubs.SetDeltaPhiAngle(0);
  EXPECT_EQ(tubs.GetDeltaPhiAngle(), twopi);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4Tubs::CheckDPhiAngle()");
  // Without its trigonometry, a start leaves the sines as they were.
  tubs.SetDeltaPhiAngle(45 * deg);
  // Kept for an exact comparison below: with false as second argument the setter changes the
  // angle, here to -10 because 350 + 45 passes 360, and leaves the stored sine alone. A caller who
  // passes false has to see to it that the sines and cosines are brought up to date.
  const G4double sinBefore = tubs.GetSinStartPhi();
  tubs.SetStartPhiAngle(350 * deg, false);
  EXPECT_NEAR(tubs.GetStartPhiAngle(), -10 * deg, 1e-12);
  EXPECT_EQ(tubs.GetSinStartPhi(), sinBefore);

  // A full sphere keeps its start; a bad theta start is not kept, yet the
  // delta is measured from it.
  handler.Clear();
  G4Sphere sphere("phi", 0, 8, 0, 90 * deg, 30 * deg, 90 * deg);
  sphere.SetStartPhiAngle(-45 * deg);
  sphere.SetDeltaPhiAngle(twopi);
  // Here the sphere differs from the tube, whose start goes to 0 when its width becomes a full
  // turn.
  EXPECT_DOUBLE_EQ(sphere.GetStartPhiAngle(), -45 * deg);
  sphere.SetStartThetaAngle(4);
  EXPECT_DOUBLE_EQ(sphere.GetStartThetaAngle(), 30 * deg);
  // The start of 4 is beyond pi and is refused, so 30 degrees remains. The old width of 90 degrees
  // measured from 4 would also pass pi and is cut to pi - 4, about -0.86.
  EXPECT_DOUBLE_EQ(sphere.GetDeltaThetaAngle(), pi - 4);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4Sphere::CheckThetaAngles()");
}

// ---------------------------------------------------------------------------
// Solid store

TEST(SolidStore, SolidsRegisterAndLeave)
{
  G4SolidStore* store = G4SolidStore::GetInstance();
  // The store is shared by the whole program and may hold solids of other tests, so sizes are
  // compared with this one and not with fixed numbers.
  const auto before = store->size();
  {
    G4Box first("storeBox", 1, 1, 1);
    G4Orb second("storeBox", 2);
    EXPECT_EQ(store->size(), before + 2);
    // Two solids may share a name in this store. The search gives the earliest by default and the
    // latest when the third argument is true.
    EXPECT_EQ(store->GetSolid("storeBox"), &first);
    EXPECT_EQ(store->GetSolid("storeBox", true, true), &second);
    // The copy takes the same name and enters the store as the newest. The unique_ptr removes it
    // again at the end of the block, which the size check after it relies on.
    std::unique_ptr<G4VSolid> copy(first.Clone());
    EXPECT_EQ(store->size(), before + 3);
    second.SetName("renamed");
    // The store must follow a new name: the orb is found as renamed and no longer as storeBox, so
    // the latest storeBox is now the copy.
    EXPECT_EQ(store->GetSolid("renamed", false), &second);
    EXPECT_EQ(store->GetSolid("storeBox", false, true), copy.get());
  }
  EXPECT_EQ(store->size(), before);
  RecordingExceptionHandler handler;
  // Both solids have left with their block. By default a failed search gives a warning and null;
  // with false as second argument it gives null alone, so the count stays at 1.
  EXPECT_EQ(store->GetSolid("storeBox"), nullptr);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "GeomMgt1001");
  EXPECT_EQ(handler.Reports()[0].severity, JustWarning);
  EXPECT_EQ(store->GetSolid("storeBox", false), nullptr);
  EXPECT_EQ(handler.Count(), 1u);
}

TEST(SolidStore, StreamInfoNamesTheSolidAndItsType)
{
  const G4Tubs tubs("pipe", 1, 2, 3, 0, twopi);
  std::ostringstream os;
  os << tubs;
  EXPECT_NE(os.str().find("*** Dump for solid - pipe ***"), std::string::npos) << os.str();
  EXPECT_NE(os.str().find("Solid type: G4Tubs"), std::string::npos) << os.str();
  EXPECT_NE(os.str().find("outer radius : 2 mm"), std::string::npos) << os.str();
}

TEST(SolidVolume, ExactOrEstimated)
{
  G4Box box("box", 1, 2, 3);
  // With half-lengths 1, 2 and 3 the volume is 8 * 6 = 48 and the area 8 * (2 + 3 + 6) = 88.
  EXPECT_DOUBLE_EQ(box.GetCubicVolume(), 48);
  EXPECT_DOUBLE_EQ(box.GetSurfaceArea(), 88);
  G4Ellipsoid ellipsoid("ellipsoid", 1, 2, 3);
  // The wide tolerance of 0.1 on a volume of about 25.1 allows for an estimate, while the box and
  // the cone are held to rounding error.
  EXPECT_NEAR(ellipsoid.GetCubicVolume(), 4. / 3. * pi * 6, 0.1);
  G4Cons cons("cons", 0, 1, 0, 2, 1, 0, twopi);
  // The cone formula pi * h / 3 * (r1 * r1 + r1 * r2 + r2 * r2) gives the factor 1 + 2 + 4 = 7 for
  // a full height of 2.
  EXPECT_NEAR(cons.GetCubicVolume(), pi * 2 / 3. * 7, 1e-12);
}

// ---------------------------------------------------------------------------
// Text geometry: reading numbers

TEST(TextGeometryNumbers, ExpressionsAndUnits)
{
  struct Case
  {
    const char* text;
    // The unit GetDouble applies to text that names no unit itself.
    G4double unitval;
    G4double expected;
  };
  // A unit written out goes in with 6 significant digits: deg is 0.0174533.
  const G4double deg6 = 0.0174533;
  // Results are in millimetres and radians: 2*m/4 is 2000 / 4 = 500 and 1/cm is 0.1. A unit in the
  // text switches the default off altogether, so 1*cm read with deg gives 10 and not 10 degrees.
  // The six digits matter for 90*deg, which gives 1.570797 where halfpi is 1.570796.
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
  RecordingExceptionHandler handler;
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(G4tgrUtils::GetDouble(c.text, c.unitval), c.expected) << c.text;
  }
  EXPECT_EQ(G4tgrUtils::GetDouble("90", deg), halfpi);  // exact, unlike 90*deg
  EXPECT_EQ(handler.Count(), 0u);
}

TEST(TextGeometryNumbers, ParametersAreSubstituted)
{
  // The manager is one for the whole program and keeps its parameters, so these names stay taken
  // for the tests after this one.
  G4tgrParameterMgr::GetInstance()->AddParameterNumber({":P", "halfLength", "2*cm"});
  G4tgrParameterMgr::GetInstance()->AddParameterString({":P", "kind", "ORB"});
  // $halfLength stands for 20, so the results are 40 and 1 - 20 = -19. Without the dollar sign a
  // word stays as it is, even if a parameter has that name.
  EXPECT_DOUBLE_EQ(G4tgrUtils::GetDouble("$halfLength*2"), 40);
  EXPECT_DOUBLE_EQ(G4tgrUtils::GetDouble("1-$halfLength"), -19);
  EXPECT_EQ(G4tgrUtils::GetString("$kind"), "ORB");
  EXPECT_EQ(G4tgrUtils::GetString("kind"), "kind");

  RecordingExceptionHandler handler;
  EXPECT_EQ(G4tgrUtils::GetDouble("$undefined"), 0.);
  // At least one, because the empty value may bring further reports while it is evaluated; only
  // the first, from the search for the parameter, is checked.
  ASSERT_GE(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgrParameterMgr::FindParameter()");
  EXPECT_NE(handler.Reports()[0].description.find("undefined"), std::string::npos);
}

// Geant4 reports each misplaced word and goes on with the rest: one mistake
// may bring several reports, and a unit word still counts after its report.
TEST(TextGeometryNumbers, MalformedExpressionsAreReportedWordByWord)
{
  // One expected report. The severity is no field, since FatalException is expected for all of
  // them.
  struct Report
  {
    const char* origin;
    const char* code;
    std::string description;
  };
  const auto parse = [](const std::string& text) {
    return Report{"G4tgrUtils::GetDouble()", "ParseError", text};
  };
  const auto unknownUnit = [](const std::string& unit) {
    return Report{"G4UnitDefinition::GetValueOf()", "InvalidUnit",
                  "The unit '" + unit + "' does not exist in the Units Table!"};
  };
  // The report for a word that is neither parameter, unit nor function; it names the word and the
  // whole text it was found in.
  const auto notAWord = [](const std::string& word, const std::string& text) {
    return Report{"G4tgrUtils::GetDouble()", "ParseError",
                  "String word is not a parameter, nor a unit\ndefinition nor a function: " + word +
                      " in string: " + text};
  };
  struct Case
  {
    const char* text;
    G4double value;
    std::vector<Report> reports;
  };
  // The reports come in the order in which the text is read, the evaluator's last. For 4cm, four
  // reports concern the word, which is then dropped, so the evaluator gets an empty text and the
  // result is 0. A known unit is kept, which is why 4+cm still gives 14. Without furlong only 4*
  // is left and fails, whereas abs(-3) without abs leaves (-3), which evaluates to -3 with no
  // further report.
  const std::vector<Case> cases = {
      {"4cm",
       0.,
       {parse("String words cannot start with a digit: 4cm in string: 4cm"),
        parse("There must be a '*' before a unit definition: 4cm in string 4cm"),
        unknownUnit("4cm"), notAWord("4cm", "4cm"), parse("Evaluator error: ")}},
      {"cm", 10., {parse("There must be a '*' before a unit definition: cm in string cm")}},
      {"4+cm", 14., {parse("There must be a '*' before a unit definition: cm in string 4+cm")}},
      {"4*furlong",
       0.,
       {unknownUnit("furlong"), notAWord("furlong", "4*furlong"), parse("Evaluator error: 4*")}},
      {"sin*3",
       0.,
       {parse("There must be a '(' after a function: sin in string: sin*3"),
        parse("Evaluator error: sin*3")}},
      {"(2)3",
       0.,
       {parse("There cannot be a ')' before a number: 3 in string: (2)3"),
        parse("Evaluator error: (2)3")}},
      {"3(2)",
       0.,
       {parse("There cannot be a '(' after a number: 3 in string: 3(2)"),
        parse("Evaluator error: 3(2)")}},
      {"1+", 0., {parse("Evaluator error: 1+")}},
      {"(1+2", 0., {parse("Evaluator error: (1+2")}},
      {"", 0., {parse("Evaluator error: ")}},
      // "1.2.3" passes for a number and fails in the evaluator.
      {"1.2.3", 0., {parse("Evaluator error: 1.2.3")}},
      // abs is no function here: the word is dropped, the rest evaluated.
      {"abs(-3)",
       -3.,
       {parse("There must be a '*' before a unit definition: abs in string abs(-3)"),
        unknownUnit("abs"), notAWord("abs", "abs(-3)")}},
      {"1/0", 0., {parse("Evaluator error: 1/0")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingExceptionHandler handler;
    EXPECT_EQ(G4tgrUtils::GetDouble(c.text), c.value);
    // The sizes must agree before the loop reads both lists by the same index.
    ASSERT_EQ(handler.Count(), c.reports.size());
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
      EXPECT_EQ(handler.Reports()[i].origin, c.reports[i].origin) << "report " << i;
      EXPECT_EQ(handler.Reports()[i].code, c.reports[i].code) << "report " << i;
      EXPECT_EQ(handler.Reports()[i].severity, FatalException) << "report " << i;
      EXPECT_EQ(handler.Reports()[i].description, c.reports[i].description) << "report " << i;
    }
  }
}

TEST(TextGeometryNumbers, IntegersAndBooleans)
{
  RecordingExceptionHandler handler;
  // An integer is the number truncated, as G4int(value) gives it on x86-64:
  // nothing is refused.
  EXPECT_EQ(G4tgrUtils::GetInt("3"), 3);
  EXPECT_EQ(G4tgrUtils::GetInt("-2*2"), -4);
  EXPECT_EQ(G4tgrUtils::GetInt("2.5"), 2);
  EXPECT_EQ(G4tgrUtils::GetInt("-2.5"), -2);
  EXPECT_EQ(G4tgrUtils::GetInt("3*cm"), 30);
  // 1e12 does not fit in 32 bits. C++ leaves such a conversion undefined, so this line holds for
  // the x86-64 conversion and may fail on another processor.
  EXPECT_EQ(G4tgrUtils::GetInt("1e12"), INT_MIN);
  EXPECT_TRUE(G4tgrUtils::IsInteger(2.5));
  EXPECT_EQ(handler.Count(), 0u);

  EXPECT_TRUE(G4tgrUtils::GetBool("ON"));
  EXPECT_TRUE(G4tgrUtils::GetBool("TRUE"));
  EXPECT_FALSE(G4tgrUtils::GetBool("OFF"));
  EXPECT_FALSE(G4tgrUtils::GetBool("FALSE"));
  EXPECT_EQ(handler.Count(), 0u);
  // The words are compared with their case: on is reported and read as false.
  EXPECT_FALSE(G4tgrUtils::GetBool("on"));
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgrUtils::GetBool()");
  EXPECT_EQ(handler.Reports()[0].description,
            "Trying to get a float from a string which is not 'ON'/'OFF'/'TRUE'/'FALSE' on");
}

TEST(TextGeometryNumbers, NumberWordsAndUnitWords)
{
  // Digits, points and signs in any order, and one exponent letter that is
  // neither first nor last.
  for (const char* number :
       {"1", "-2.5", "+.5", "3.", "1e5", "2.5E-3", "", "-", ".", "1.2.3", "1e+", "--1", ".e5"}) {
    // Only the characters are judged, so even an empty text or a lone sign passes. A caller still
    // has to expect the evaluator to refuse the word, as it does with 1.2.3.
    EXPECT_TRUE(G4tgrUtils::IsNumber(number)) << number;
  }
  // Refused are an exponent letter at either end, a second one as in 1ee5 and 1e5e5, and any other
  // character, a blank included.
  for (const char* word : {"1e", "e5", "4cm", "1 ", " 1", "1ee5", "1e5e5", "inf"}) {
    EXPECT_FALSE(G4tgrUtils::IsNumber(word)) << word;
  }
  // Any other word may be a unit; GetDouble asks the units table.
  EXPECT_TRUE(G4tgrUtils::WordIsUnit("furlong"));
  EXPECT_FALSE(G4tgrUtils::WordIsUnit("12"));
  EXPECT_TRUE(G4tgrUtils::IsFunction("asinh"));
  // This is why GetDouble treats abs as an unknown unit in the malformed expressions above.
  EXPECT_FALSE(G4tgrUtils::IsFunction("abs"));
}

TEST(TextGeometryWords, ListSizesAndWildcards)
{
  RecordingExceptionHandler handler;
  OutputCapture capture;
  G4tgrUtils::CheckWLsize({"a", "b"}, 2, WLSIZE_EQ, "Reader::Line");
  EXPECT_EQ(handler.Count(), 0u);
  G4tgrUtils::CheckWLsize({"a", "b"}, 3, WLSIZE_GE, "Reader::Line");
  // The words read are printed first, each with a blank after it, and the report follows with
  // nothing but their number. Whoever looks for the faulty line needs this output too.
  EXPECT_EQ(capture.Out(),
            "Reader::Line.  Line read with number of words less than 3 words\na b \n");
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgrUtils::CheckWLsize()");
  EXPECT_EQ(handler.Reports()[0].description, " NUMBER OF WORDS: 2");

  // The relation found is appended when the check fails.
  struct SizeCase
  {
    WLSIZEtype type;
    unsigned int expected;
    const char* relation;  // nullptr: the check passes
  };
  // The list has 2 words in every case, and the text names what was found, not what was asked for:
  // GE against 3 fails because 2 is less than 3. The last two rows pass.
  const SizeCase sizes[] = {
      {WLSIZE_EQ, 3, "not equal than "}, {WLSIZE_NE, 2, "equal than "},
      {WLSIZE_LE, 1, "greater than "},   {WLSIZE_LT, 2, "greater or equal than "},
      {WLSIZE_GE, 3, "less than "},      {WLSIZE_GT, 2, "less or equal than "},
      {WLSIZE_LE, 2, nullptr},           {WLSIZE_GT, 1, nullptr}};
  for (const SizeCase& c : sizes) {
    // Passed by reference and added to, so it has to be set afresh for each case; when the check
    // passes it must come back unchanged.
    G4String text = "found ";
    EXPECT_EQ(G4tgrUtils::CheckListSize(2, c.expected, c.type, text), c.relation == nullptr);
    EXPECT_EQ(text, G4String("found ") + (c.relation != nullptr ? c.relation : ""));
  }

  // An asterisk is a wildcard in the first word only, so swapping the arguments changes the
  // answer. The text after the last asterisk must end the second word: axxbyyc fits a*b*c and
  // axxbyy does not.
  EXPECT_TRUE(G4tgrUtils::AreWordsEquivalent("ab*", "abc"));
  EXPECT_TRUE(G4tgrUtils::AreWordsEquivalent("a*b*c", "axxbyyc"));
  EXPECT_FALSE(G4tgrUtils::AreWordsEquivalent("a*b*c", "axxbyy"));
  EXPECT_FALSE(G4tgrUtils::AreWordsEquivalent("abc", "ab*"));
  EXPECT_EQ(G4tgrUtils::SubColon(":name"), "name");
}

// ---------------------------------------------------------------------------
// Text geometry: solids from word lists. Descriptions are never deleted:
// the volume manager keeps naming them, as in Geant4.

TEST(TextGeometrySolid, ReadsNameTypeAndParametersWithAngleDefaults)
{
  // Words 1 and 2 are name and type, the parameters start at word 3. For TUBS the fourth and fifth
  // are angles: 30 has no unit and becomes 30 degrees, while 1*rad keeps its own and stays 1.
  const auto* tubs = new G4tgrSolid({":SOLID", "pipe", "TUBS", "0", "1*cm", "20", "30", "1*rad"});
  EXPECT_EQ(tubs->GetName(), "pipe");
  EXPECT_EQ(tubs->GetType(), "TUBS");
  const auto params = tubs->GetSolidParams();
  ASSERT_EQ(params.size(), 1u);
  const std::vector<G4double> expected = {0, 10, 20, 30 * deg, 1};
  ASSERT_EQ(params[0]->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ((*params[0])[i], expected[i]) << "parameter " << i;
  }
  // The constructor itself registers the description under its name, which is why it must stay
  // alive as long as the manager may be asked for it.
  EXPECT_EQ(G4tgrVolumeMgr::GetInstance()->FindSolid("pipe"), tubs);

  // Angle positions by type: all four of a sphere after the radii; none of a box.
  const auto* sphere = new G4tgrSolid({":SOLID", "s", "SPHERE", "1", "2", "90", "180", "45", "45"});
  EXPECT_DOUBLE_EQ((*sphere->GetSolidParams()[0])[2], halfpi);
  EXPECT_DOUBLE_EQ((*sphere->GetSolidParams()[0])[5], 45 * deg);
  const auto* box = new G4tgrSolid({":SOLID", "b", "BOX", "90", "90", "90"});
  EXPECT_DOUBLE_EQ((*box->GetSolidParams()[0])[2], 90);
  // The type is taken as written: a lower-case type has no angle positions.
  const auto* lower = new G4tgrSolid({":SOLID", "l", "tubs", "0", "1", "2", "3", "90"});
  // So the 90 at the place of the last angle stays a plain 90 and is not turned into radians.
  EXPECT_EQ(lower->GetType(), "tubs");
  EXPECT_DOUBLE_EQ((*lower->GetSolidParams()[0])[4], 90);
}

TEST(TextGeometrySolid, ANameHoldsOneSolid)
{
  RecordingExceptionHandler handler;
  auto* first = new G4tgrSolid({":SOLID", "twice", "ORB", "1"});
  EXPECT_EQ(handler.Count(), 0u);
  // The refused description stays out of the registry: it is ours to delete.
  const auto refused =
      std::make_unique<G4tgrSolid>(std::vector<G4String>{":SOLID", "twice", "ORB", "2"});
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgrVolumeMgr::RegisterMe()");
  EXPECT_EQ(handler.Reports()[0].code, "InvalidSetup");
  EXPECT_EQ(handler.Reports()[0].description, "Cannot be two solids with the same name... twice");
  // The search still gives the first description, so the second has not replaced it.
  EXPECT_EQ(G4tgrVolumeMgr::GetInstance()->FindSolid("twice"), first);

  // Nothing unregisters: asking to is reported, and the solid stays.
  handler.Clear();
  G4tgrVolumeMgr::GetInstance()->UnRegisterMe(first);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgrSolidMgr::unRegisterMe()");
  EXPECT_EQ(handler.Reports()[0].description,
            "Cannot unregister a solid that is not registered... twice");
  EXPECT_EQ(G4tgrVolumeMgr::GetInstance()->FindSolid("twice"), first);

  // A solid that must exist and doesn't: the names there are, and a report.
  handler.Clear();
  OutputCapture capture;
  EXPECT_EQ(G4tgrVolumeMgr::GetInstance()->FindSolid("nowhere", true), nullptr);
  // The solids that are known go to the error output, one on a line. The name twice is among them
  // because it was not taken out above.
  EXPECT_NE(capture.Err().find(" VOL:twice\n"), std::string::npos) << capture.Err();
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgrVolumeMgr::FindSolid()");
  EXPECT_EQ(handler.Reports()[0].description, "Solid not found... nowhere");
  EXPECT_EQ(G4tgrVolumeMgr::GetInstance()->FindSolid("nowhere"), nullptr);
}

// The word list the intersection command builds: TYPE NAME TYPE PARAMS,
// with a name of its own for each solid.
namespace
{
const G4tgrSolid* Describe(const G4String& type, const G4String& name,
                           const std::vector<G4String>& params)
{
  // The type goes in twice so that name, type and parameters stand at words 1, 2 and 3, as in the
  // lists that begin with :SOLID.
  std::vector<G4String> words = {type, name, type};
  words.insert(words.end(), params.begin(), params.end());
  return new G4tgrSolid(words);
}
}  // namespace

TEST(TextGeometryBuild, EachTypeBuildsItsSolid)
{
  struct Case
  {
    G4String type;
    std::vector<G4String> params;
    const char* entity;
    G4ThreeVector in, out;
  };
  // The points are chosen near the boundaries that the parameters set. For TUBE (1, 1) has a
  // radius of 1.41 and falls in the hole of radius 2. CONE has an outer radius of 15 at z = 0,
  // between the probes at 14 and 16, and TRD a half-width of 15 there. The two zeros of ELLIPSOID
  // mean no cuts, so z = 29 is inside.
  const std::vector<Case> cases = {
      {"BOX", {"10", "20", "3*cm"}, "G4Box", {9, 19, 29}, {11, 0, 0}},
      {"TUBE", {"2", "10", "20"}, "G4Tubs", {-5, -5, 0}, {1, 1, 0}},
      {"TUBS", {"0", "10", "20", "0", "90"}, "G4Tubs", {5, 5, 0}, {-5, 5, 0}},
      {"TUBS", {"0", "10", "20", "0", "360"}, "G4Tubs", {-5, -1, 0}, {0, 0, 21}},
      {"CONE", {"0", "10", "0", "20", "30"}, "G4Cons", {0, -14, 0}, {0, 16, 0}},
      {"CONS", {"0", "10", "0", "20", "30", "0", "180"}, "G4Cons", {0, 5, 0}, {0, -5, 0}},
      {"SPHERE", {"0", "10", "0", "360", "0", "90"}, "G4Sphere", {1, 1, 5}, {1, 1, -5}},
      {"ORB", {"4*cm"}, "G4Orb", {0, 39, 0}, {0, 41, 0}},
      {"TRD", {"10", "20", "10", "20", "30"}, "G4Trd", {14, 14, 0}, {16, 0, 0}},
      {"ELLIPTICALTUBE", {"10", "5", "20"}, "G4EllipticalTube", {9, 0, 0}, {0, 6, 0}},
      {"ELLIPSOID", {"10", "20", "30", "0", "0"}, "G4Ellipsoid", {0, 0, 29}, {0, 21, 0}},
  };
  RecordingExceptionHandler handler;
  G4int serial = 0;
  for (const Case& c : cases) {
    // Each description needs a name of its own: a repeated one is reported, and the final count of
    // zero would fail.
    const G4String name = "eachType" + std::to_string(serial++);
    // The built solid belongs to the test and is deleted with each pass; the description made by
    // Describe is not.
    const std::unique_ptr<G4VSolid> solid(
        G4tgbVolume().FindOrConstructG4Solid(Describe(c.type, name, c.params)));
    ASSERT_NE(solid, nullptr) << c.type;
    EXPECT_EQ(solid->GetEntityType(), c.entity) << c.type;
    EXPECT_EQ(solid->GetName(), name) << c.type;
    EXPECT_EQ(solid->Inside(c.in), kInside) << c.type << " " << c.in;
    EXPECT_EQ(solid->Inside(c.out), kOutside) << c.type << " " << c.out;
  }
  EXPECT_EQ(handler.Count(), 0u);
}

TEST(TextGeometryBuild, FullTurnsSnapAndParametersReachTheSolid)
{
  const std::unique_ptr<G4VSolid> built(G4tgbVolume().FindOrConstructG4Solid(
      Describe("TUBS", "snapTubs", {"1", "2", "3", "10", "360"})));
  // The accessors for the angles and radii belong to G4Tubs, not to the base class. The cast also
  // checks the type, and the ASSERT keeps a wrong one from being used as a null pointer.
  const auto* asTubs = dynamic_cast<const G4Tubs*>(built.get());
  ASSERT_NE(asTubs, nullptr);
  EXPECT_EQ(asTubs->GetDeltaPhiAngle(), twopi);
  // The given start of 10 degrees is dropped because a full turn starts at 0.
  EXPECT_EQ(asTubs->GetStartPhiAngle(), 0.);
  EXPECT_EQ(asTubs->GetInnerRadius(), 1);
  EXPECT_EQ(asTubs->GetOuterRadius(), 2);
  EXPECT_EQ(asTubs->GetZHalfLength(), 3);

  // Short of a full turn by more than the tolerance: a section, started a
  // turn early so that it ends past phi = 0.
  const std::unique_ptr<G4VSolid> open(G4tgbVolume().FindOrConstructG4Solid(
      Describe("TUBS", "openTubs", {"1", "2", "3", "10", "359.9999999"})));
  const auto* asOpen = dynamic_cast<const G4Tubs*>(open.get());
  ASSERT_NE(asOpen, nullptr);
  // The missing 1e-7 degrees are about 1.7e-9 rad, more than the half tolerance of 5e-10, so the
  // width is not rounded up to a full turn.
  EXPECT_LT(asOpen->GetDeltaPhiAngle(), twopi);
  EXPECT_DOUBLE_EQ(asOpen->GetStartPhiAngle(), 10 * deg - twopi);

  const std::unique_ptr<G4VSolid> ball(G4tgbVolume().FindOrConstructG4Solid(
      Describe("SPHERE", "snapSphere", {"0", "5", "0", "360", "0", "180"})));
  EXPECT_EQ(ball->Inside(G4ThreeVector(0, 0, 0)), kInside);  // full: the centre is inside

  const std::unique_ptr<G4VSolid> cone(G4tgbVolume().FindOrConstructG4Solid(
      Describe("CONS", "snapCons", {"0", "1", "0", "2", "3", "-90", "90"})));
  const auto* asCons = dynamic_cast<const G4Cons*>(cone.get());
  ASSERT_NE(asCons, nullptr);
  // 270 plus 90 comes to exactly 360 and does not pass it, so the start is stored as 270 and not
  // left at -90.
  EXPECT_DOUBLE_EQ(asCons->GetStartPhiAngle(), 270 * deg);
  EXPECT_DOUBLE_EQ(asCons->GetDeltaPhiAngle(), halfpi);
}

TEST(TextGeometryBuild, UnknownTypesAndExtraParametersAreReported)
{
  RecordingExceptionHandler handler;
  // Types are compared as written.
  for (const char* type : {"box", "Box", "UNION", "TWISTED_BOX"}) {
    // The type is part of the name to keep each description apart; a repeated name would add a
    // second report and break the count.
    EXPECT_EQ(G4tgbVolume().FindOrConstructG4Solid(
                  Describe(type, G4String("unknown") + type, {"1", "2", "3"})),
              nullptr)
        << type;
    ASSERT_EQ(handler.Count(), 1u) << type;
    EXPECT_EQ(handler.Reports()[0].origin, "G4tgbVolume::FindOrConstructG4Solid()");
    EXPECT_EQ(handler.Reports()[0].code, "NotImplemented");
    EXPECT_EQ(handler.Reports()[0].severity, FatalException);
    EXPECT_EQ(handler.Reports()[0].description,
              G4String("Solids of type ") + type + " not implemented yet, sorry...");
    handler.Clear();
  }

  // With too many parameters the first ones are used.
  const std::unique_ptr<G4VSolid> tubs(G4tgbVolume().FindOrConstructG4Solid(
      Describe("TUBS", "extraTubs", {"1", "2", "3", "4", "5", "6"})));
  // Too many parameters are reported, but a solid is built all the same; too few give a null
  // pointer instead.
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4tgbVolume::CheckNoSolidParams()");
  EXPECT_EQ(handler.Reports()[0].code, "InvalidSetup");
  EXPECT_EQ(handler.Reports()[0].description,
            "Solid type TUBS should have 5 parameters,\nand it has 6 !");
  const auto* asTubs = dynamic_cast<const G4Tubs*>(tubs.get());
  ASSERT_NE(asTubs, nullptr);
  // The fourth and fifth numbers are start and width in degrees, so the surplus 6 has been used
  // nowhere.
  EXPECT_DOUBLE_EQ(asTubs->GetStartPhiAngle(), 4 * deg);
  EXPECT_DOUBLE_EQ(asTubs->GetDeltaPhiAngle(), 5 * deg);

  // A null description is answered with null, so callers may pass on a failed search as it is.
  EXPECT_EQ(G4tgbVolume().FindOrConstructG4Solid(nullptr), nullptr);
}

TEST(TextGeometryBuild, AnExistingSolidOfThatNameIsReused)
{
  // Both registries keep what they are given for the rest of the run.
  auto* existing = new G4Box("reusedName", 1, 1, 1);
  // The build looks here by name before it makes anything. The description asks for an ORB of
  // radius 5 and still gets the box, so neither type nor size is compared: a name used twice by
  // mistake gives the older solid.
  G4tgbVolumeMgr::GetInstance()->RegisterMe(existing);
  EXPECT_EQ(
      G4tgbVolume().FindOrConstructG4Solid(new G4tgrSolid({":SOLID", "reusedName", "ORB", "5"})),
      existing);
}
