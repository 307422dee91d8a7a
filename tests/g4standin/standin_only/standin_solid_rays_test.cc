// Ray distances the stand-in does not compute: its tubes, cones, spheres,
// elliptical tubes and ellipsoids answer DistanceToIn(p, v) and
// DistanceToOut(p, v) with a warning instead of tracing the ray.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "G4Cons.hh"
#include "G4Ellipsoid.hh"
#include "G4EllipticalTube.hh"
#include "G4PhysicalConstants.hh"
#include "G4Sphere.hh"
#include "G4Tubs.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
TEST(StandinSolidRays, CurvedSolidsWarnThatTheyDoNotTraceRays)
{
  std::vector<std::unique_ptr<G4VSolid>> solids;
  solids.emplace_back(new G4Tubs("tubs", 5, 10, 20, 0, twopi));
  solids.emplace_back(new G4Cons("cons", 0, 10, 0, 20, 10, 0, twopi));
  solids.emplace_back(new G4Sphere("sphere", 0, 10, 0, twopi, 0, pi));
  solids.emplace_back(new G4EllipticalTube("etube", 10, 5, 20));
  solids.emplace_back(new G4Ellipsoid("ellipsoid", 10, 20, 30));
  for (const auto& solid : solids) {
    SCOPED_TRACE(solid->GetEntityType());
    RecordingExceptionHandler handler;
    EXPECT_EQ(solid->DistanceToIn(G4ThreeVector(50, 0, 0), G4ThreeVector(-1, 0, 0)), kInfinity);
    G4bool valid = true;
    G4ThreeVector n;
    EXPECT_EQ(
        solid->DistanceToOut(G4ThreeVector(7, 0, 0), G4ThreeVector(1, 0, 0), true, &valid, &n), 0.);
    EXPECT_FALSE(valid);
    ASSERT_EQ(handler.Count(), 2u);
    for (const ExceptionReport& report : handler.Reports()) {
      EXPECT_EQ(report.code, "GeomSolids1001");
      EXPECT_EQ(report.severity, JustWarning);
      EXPECT_NE(report.description.find("not provided by this Geant4 stand-in"), std::string::npos)
          << report.description;
    }
  }
}
}  // namespace
