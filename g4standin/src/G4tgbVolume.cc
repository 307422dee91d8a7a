/*
 * Turns the description of a solid held in a G4tgrSolid into a Geant4 solid.
 * FindOrConstructG4Solid first asks G4tgbVolumeMgr for a solid of the same name; failing that, it
 * looks the type up in the kBuilders table, compares the number of parameters with the table entry
 * and calls the entry's build function. Types without an entry are reported, with one message for
 * those that Geant4 itself can build and another for the rest. A nullptr result means that there
 * was nothing to build or that the description could not be used.
 */
#include "G4tgbVolume.hh"

#include <cmath>
#include <vector>

#include <CLHEP/Units/PhysicalConstants.h>

#include "G4Box.hh"
#include "G4Cons.hh"
#include "G4Ellipsoid.hh"
#include "G4EllipticalTube.hh"
#include "G4GeometryTolerance.hh"
#include "G4Orb.hh"
#include "G4Sphere.hh"
#include "G4Trd.hh"
#include "G4Tubs.hh"
#include "G4UIcommand.hh"
#include "G4tgbVolumeMgr.hh"
#include "G4tgrSolid.hh"

namespace
{
using Params = std::vector<G4double>;

// An angle written as a full turn (or half turn) to within the angular
// tolerance is taken as exactly that, so that the solid is closed.
G4double Snapped(G4double angle, G4double full)
{
  const G4double angTolerance = G4GeometryTolerance::GetInstance()->GetAngularTolerance();
  // The distance counts on both sides, so an angle slightly above the full one is brought down
  // just as one slightly below is raised. Anything further off passes through unchanged, even when
  // it is larger than full.
  return (std::fabs(angle - full) < angTolerance) ? full : angle;
}

// nParams must be larger than the highest index build uses in p: build does no checking of its own
// and relies on FindOrConstructG4Solid to turn shorter lists away.
struct SolidBuilder
{
  const char* type;
  unsigned int nParams;
  G4VSolid* (*build)(const G4String& name, const Params& p);
};

// Parameters are in the order of the Geant4 constructors. The new solids
// belong to the solid store, which deletes what is left at the end.
const SolidBuilder kBuilders[] = {
    {"BOX", 3,
     [](const G4String& n, const Params& p) -> G4VSolid* {
       // G4Box takes half lengths, so the parameters 10 20 30 give a box of 20 by 40 by 60.
       return new G4Box(n, p[0], p[1], p[2]);
     }},
    {"TUBE", 3,
     [](const G4String& n, const Params& p) -> G4VSolid* {
       // A tube with the full turn built in: 0 5 10 gives a solid cylinder of radius 5 and length
       // 20, as the third parameter is the half length.
       return new G4Tubs(n, p[0], p[1], p[2], 0., CLHEP::twopi);
     }},
    {"TUBS", 5,
     [](const G4String& n, const Params& p) -> G4VSolid* {
       // Only the opening angle p[4] is snapped; the start angle p[3] does not decide whether the
       // solid is closed.
       return new G4Tubs(n, p[0], p[1], p[2], p[3], Snapped(p[4], CLHEP::twopi));
     }},
    {"CONE", 5,
     [](const G4String& n, const Params& p) -> G4VSolid* {
       return new G4Cons(n, p[0], p[1], p[2], p[3], p[4], 0., CLHEP::twopi);
     }},
    {"CONS", 7,
     [](const G4String& n, const Params& p) -> G4VSolid* {
       return new G4Cons(n, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
     }},
    {"SPHERE", 6,
     [](const G4String& n, const Params& p) -> G4VSolid* {
       // The azimuth opens to a full turn at most and the polar angle to half a turn, hence twopi
       // for p[3] but pi for p[5].
       return new G4Sphere(n, p[0], p[1], p[2], Snapped(p[3], CLHEP::twopi), p[4],
                           Snapped(p[5], CLHEP::pi));
     }},
    {"ORB", 1, [](const G4String& n, const Params& p) -> G4VSolid* { return new G4Orb(n, p[0]); }},
    {"TRD", 5,
     [](const G4String& n, const Params& p) -> G4VSolid* {
       return new G4Trd(n, p[0], p[1], p[2], p[3], p[4]);
     }},
    {"ELLIPTICALTUBE", 3,
     [](const G4String& n, const Params& p) -> G4VSolid* {
       return new G4EllipticalTube(n, p[0], p[1], p[2]);
     }},
    {"ELLIPSOID", 5,
     [](const G4String& n, const Params& p) -> G4VSolid* {
       return new G4Ellipsoid(n, p[0], p[1], p[2], p[3], p[4]);
     }},
};

const SolidBuilder* FindBuilder(const G4String& type)
{
  // The match is exact and case-sensitive. The result points into the static table, so it stays
  // valid and must not be deleted.
  for (const SolidBuilder& builder : kBuilders) {
    if (type == builder.type) {
      return &builder;
    }
  }
  return nullptr;
}

// The further types Geant4's builder knows, which this stand-in does not.
G4bool IsGeant4OnlyType(const G4String& type)
{
  // Consulted only after kBuilders has failed, and only to choose the message: either way the
  // caller ends up with nullptr.
  static const char* const types[] = {
      "PARA",        "TRAP",       "TORUS",           "ELLIPTICALCONE", "HYPE",
      "TET",         "POLYCONE",   "GENERICPOLYCONE", "POLYHEDRA",      "TWISTEDBOX",
      "TWISTEDTRAP", "TWISTEDTRD", "TWISTEDTUBS",     "TESSELLATED",    "EXTRUDED",
      "MULTIUNION",  "SCALED"};
  for (const char* known : types) {
    if (type == known) {
      return true;
    }
  }
  return false;
}

void ReportGeant4OnlyType(const G4String& type)
{
  G4Exception("G4tgbVolume::FindOrConstructG4Solid()", "NotInStandin", FatalException,
              ("solid type " + type +
               " is not available in the Geant4 stand-in: build against Geant4 for it")
                  .c_str());
}
}  // namespace

G4tgbVolume::G4tgbVolume() = default;

G4tgbVolume::G4tgbVolume(G4tgrVolume* vol) : theTgrVolume(vol) {}

G4tgbVolume::~G4tgbVolume() = default;

G4VSolid* G4tgbVolume::FindOrConstructG4Solid(const G4tgrSolid* sol)
{
  if (sol == nullptr) {
    return nullptr;
  }
  // The name alone decides here: a solid found under it is returned without comparing its type or
  // parameters with sol.
  G4VSolid* solid = G4tgbVolumeMgr::GetInstance()->FindG4Solid(sol->GetName());
  if (solid != nullptr) {
    return solid;
  }

  Params solParam;
  const auto params = sol->GetSolidParams();
  // With no parameter list, or with several, solParam stays empty. Each table entry needs at least
  // one parameter, so such a solid is reported below and not built.
  if (params.size() == 1) {
    solParam = *params[0];
  }

  const G4String& stype = sol->GetType();
  const SolidBuilder* builder = FindBuilder(stype);
  if (builder == nullptr) {
    if (IsGeant4OnlyType(stype)) {
      ReportGeant4OnlyType(stype);
      return nullptr;
    }
    G4String ErrMessage = "Solids of type " + stype + " not implemented yet, sorry...";
    G4Exception("G4tgbVolume::FindOrConstructG4Solid()", "NotImplemented", FatalException,
                ErrMessage);
    return nullptr;
  }
  const auto nParams = static_cast<unsigned int>(solParam.size());
  // A mismatch in either direction is reported. Should G4Exception return, TUBS with six values is
  // still built from the first five, while TUBS with three stops at the next test.
  CheckNoSolidParams(stype, builder->nParams, nParams);
  // Geant4 goes on with the first parameters; with too few it reads past
  // them, where the stand-in builds nothing.
  if (nParams < builder->nParams) {
    return nullptr;
  }
  // The new solid is not passed to G4tgbVolumeMgr here, so a later call finds it by name only
  // after RegisterMe has been called for it.
  return builder->build(sol->GetName(), solParam);
}

void G4tgbVolume::CheckNoSolidParams(const G4String& solidType, const unsigned int NoParamExpected,
                                     const unsigned int NoParam)
{
  if (NoParamExpected != NoParam) {
    G4String Err1 = "Solid type " + solidType + " should have ";
    G4String Err2 =
        G4UIcommand::ConvertToString(static_cast<G4int>(NoParamExpected)) + " parameters,\n";
    G4String Err3 = "and it has " + G4UIcommand::ConvertToString(static_cast<G4int>(NoParam));
    G4String ErrMessage = Err1 + Err2 + Err3 + " !";
    G4Exception("G4tgbVolume::CheckNoSolidParams()", "InvalidSetup", FatalException, ErrMessage);
  }
}
