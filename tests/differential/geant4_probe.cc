// geant4-probe: prints, deterministically, what the library gets from the
// Geant4 it is built against: Inside() of every solid type both builds have
// (built directly and from text-geometry words), near each surface and under
// placements; the phantom parameterisation's voxel lookups; tolerances;
// text-geometry numbers; the material table; UI number conversions; and the
// reports (G4Exception) they make. Built with the stand-in and with Geant4,
// the two outputs must be byte-identical.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "G4Box.hh"
#include "G4Cons.hh"
#include "G4Element.hh"
#include "G4Ellipsoid.hh"
#include "G4EllipticalTube.hh"
#include "G4GeometryTolerance.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4Orb.hh"
#include "G4PVParameterised.hh"
#include "G4PVPlacement.hh"
#include "G4PhantomParameterisation.hh"
#include "G4PhysicalConstants.hh"
#include "G4RotationMatrix.hh"
#include "G4Sphere.hh"
#include "G4SystemOfUnits.hh"
#include "G4Trd.hh"
#include "G4Tubs.hh"
#include "G4UIcmdWithAString.hh"
#include "G4UIcommand.hh"
#include "G4UImanager.hh"
#include "G4UImessenger.hh"
#include "G4VExceptionHandler.hh"
#include "G4tgbVolume.hh"
#include "G4tgrSolid.hh"
#include "G4tgrUtils.hh"

namespace
{
// Prints every report on one line (line breaks shown as " | ") and lets the
// program go on.
class PrintingHandler : public G4VExceptionHandler
{
 public:
  G4bool Notify(const char* origin, const char* code, G4ExceptionSeverity severity,
                const char* description) override
  {
    std::string text(description);
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
      text.replace(at, 1, " | ");
    }
    std::printf("  report %s %s %d: %s\n", origin, code, static_cast<int>(severity), text.c_str());
    return false;
  }
};

const G4double kCar = G4GeometryTolerance::GetInstance()->GetSurfaceTolerance();
const G4double kAng = G4GeometryTolerance::GetInstance()->GetAngularTolerance();

char Code(EInside in)
{
  return in == kInside ? 'i' : (in == kSurface ? 's' : 'o');
}

// A point on a surface, the surface's outward normal and the tolerance it
// is measured with (in mm along the normal).
struct SurfacePoint
{
  G4ThreeVector point;
  G4ThreeVector normal;
  G4double tolerance;
};

G4ThreeVector Polar(G4double rho, G4double phi, G4double z)
{
  return G4ThreeVector(rho * std::cos(phi), rho * std::sin(phi), z);
}

G4ThreeVector Spherical(G4double r, G4double theta, G4double phi)
{
  return G4ThreeVector(r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                       r * std::cos(theta));
}

// A radial surface (radius r at angle phi, height z), a phi edge (the
// normal points out of the section; the tolerance is angular at radius r).
SurfacePoint Radial(G4double r, G4double phi, G4double z, G4double sign)
{
  return {Polar(r, phi, z), sign * Polar(1., phi, 0.), kCar};
}

SurfacePoint PhiEdge(G4double r, G4double phi, G4double z, G4double sign)
{
  return {Polar(r, phi, z), sign * Polar(1., phi + halfpi, 0.), kAng * r};
}

struct SolidCase
{
  const char* label;
  std::function<G4VSolid*()> make;
  std::vector<G4String> words;  // TYPE then its parameters, as the intersection command has them
  G4double extent;              // half width of the lattice of points
  std::vector<SurfacePoint> surfaces;
};

std::vector<SolidCase> SolidCases()
{
  const G4double q = 45. * deg;
  return {
      {"box",
       [] { return new G4Box("box", 10, 20, 30); },
       {"BOX", "10", "20", "3*cm"},
       33,
       {{{10, 5, 5}, {1, 0, 0}, kCar},
        {{1, -20, 2}, {0, -1, 0}, kCar},
        {{3, 4, -30}, {0, 0, -1}, kCar},
        {{10, 20, 30}, G4ThreeVector(1, 1, 1).unit(), kCar}}},
      {"tube",
       [] { return new G4Tubs("tube", 2, 10, 20, 0, twopi); },
       {"TUBE", "2", "10", "20"},
       22,
       {Radial(10, 1., 3, 1), Radial(2, -2., 0, -1), {{5, 0, 20}, {0, 0, 1}, kCar}}},
      {"tubs section",
       [] { return new G4Tubs("tubs", 5, 10, 20, 0, 90 * deg); },
       {"TUBS", "5", "10", "20", "0", "90"},
       22,
       {Radial(10, q, 3, 1),
        Radial(5, q, -3, -1),
        {Polar(7, q, 20), {0, 0, 1}, kCar},
        PhiEdge(7, 0, 1, -1),
        PhiEdge(7, 90 * deg, 1, 1),
        {{0, 0, 0}, {-1, -1, 0}, kCar}}},
      {"tubs across zero",
       [] { return new G4Tubs("tubs", 0, 10, 5, -30 * deg, 60 * deg); },
       {"TUBS", "0", "10", "5", "-30", "60"},
       12,
       {Radial(10, 0, 1, 1),
        PhiEdge(6, -30 * deg, 0, -1),
        PhiEdge(6, 30 * deg, 0, 1),
        {{0, 0, 0}, {-1, 0, 0}, kCar}}},
      {"cone",
       [] { return new G4Cons("cone", 2, 10, 8, 50, 10, 0, twopi); },
       {"CONE", "2", "10", "8", "50", "10"},
       55,
       {Radial(30, 0.5, 0, 1), Radial(5, 2., 0, -1), {{0, 6, -10}, {0, 0, -1}, kCar}}},
      {"cons section",
       [] { return new G4Cons("cons", 0, 10, 0, 20, 10, 0, 180 * deg); },
       {"CONS", "0", "10", "0", "20", "10", "0", "180"},
       22,
       {Radial(15, q, 0, 1),
        PhiEdge(5, 0, 0, -1),
        PhiEdge(5, 180 * deg, 0, 1),
        {{0, 0, 0}, {0, -1, 0}, kCar}}},
      {"sphere shell",
       [] { return new G4Sphere("sphere", 10, 100, 0, twopi, 30 * deg, 60 * deg); },
       {"SPHERE", "10", "100", "0", "360", "30", "60"},
       110,
       {{Spherical(100, 60 * deg, 20 * deg), Spherical(1, 60 * deg, 20 * deg), 2e-11 * 100},
        {Spherical(10, 60 * deg, 20 * deg), -Spherical(1, 60 * deg, 20 * deg), kCar},
        {Spherical(50, 30 * deg, 1), -Spherical(1, 120 * deg, 1), kAng * 50},
        {Spherical(50, 90 * deg, 1), {0, 0, -1}, kAng * 50}}},
      {"sphere wedge",
       [] { return new G4Sphere("wedge", 0, 10, 90 * deg, 90 * deg, 0, pi); },
       {"SPHERE", "0", "10", "90", "90", "0", "180"},
       12,
       {{Spherical(10, 1, 2), Spherical(1, 1, 2), kCar},
        PhiEdge(5, 90 * deg, 0, -1),
        PhiEdge(5, 180 * deg, 0, 1),
        {{0, 0, 0}, {1, -1, 0}, kCar}}},
      {"orb",
       [] { return new G4Orb("orb", 1000); },
       {"ORB", "1*m"},
       1100,
       {{1000 * G4ThreeVector(1, -2, 3).unit(), G4ThreeVector(1, -2, 3).unit(), 2e-8}}},
      {"small orb",
       [] { return new G4Orb("orb", 5); },
       {"ORB", "5"},
       6,
       {{5 * G4ThreeVector(1, -2, 3).unit(), G4ThreeVector(1, -2, 3).unit(), kCar}}},
      {"trd",
       [] { return new G4Trd("trd", 10, 60, 15, 5, 25); },
       {"TRD", "10", "60", "15", "5", "25"},
       65,
       {{{35, 0, 0}, G4ThreeVector(1, 0, -1).unit(), kCar},
        {{0, 10, 0}, G4ThreeVector(0, 50, 10).unit(), kCar},
        {{1, 1, 25}, {0, 0, 1}, kCar}}},
      {"elliptical tube",
       [] { return new G4EllipticalTube("etube", 10, 5, 20); },
       {"ELLIPTICALTUBE", "10", "5", "20"},
       22,
       {{{0, -5, 0}, {0, -1, 0}, kCar},
        {{10, 0, 0}, {1, 0, 0}, kCar},
        {{6, 4, 0}, G4ThreeVector(6 / 100., 4 / 25., 0).unit(), kCar},
        {{1, 1, 20}, {0, 0, 1}, kCar}}},
      {"ellipsoid",
       [] { return new G4Ellipsoid("ellipsoid", 10, 20, 30, -15, 25); },
       {"ELLIPSOID", "10", "20", "30", "-15", "25"},
       33,
       {{{-10, 0, 0}, {-1, 0, 0}, kCar},
        {{0, 20, 0}, {0, 1, 0}, kCar},
        {{0, 0, 25}, {0, 0, 1}, 3 * kCar},
        {{0, 0, -15}, {0, 0, -1}, 3 * kCar}}},
      {"uncut ellipsoid",
       [] { return new G4Ellipsoid("uncut", 10, 20, 30, 0, 0); },
       {"ELLIPSOID", "10", "20", "30", "0", "0"},
       33,
       {{{0, 0, 30}, {0, 0, 1}, kCar}}},
  };
}

// The transformation from the mother's frame into the solid's: p -> R*p + t.
struct Placement
{
  const char* label;
  G4RotationMatrix rotation;
  G4ThreeVector translation;
};

// As the library places a user solid (rotations about x, y, z in turn, then
// the position subtracted first) and a placed volume (the inverse of the
// frame rotation it stores, then its translation subtracted).
std::vector<Placement> Placements()
{
  G4RotationMatrix user;
  user.rotateX(30. * deg);
  user.rotateY(-20. * deg);
  user.rotateZ(75. * deg);
  const G4ThreeVector position(3., -4., 5.);
  G4RotationMatrix frame;
  frame.rotateZ(30. * deg);
  frame.rotateX(10. * deg);
  const G4ThreeVector translation(1., 2., -3.);
  return {{"identity", G4RotationMatrix(), G4ThreeVector()},
          {"user solid", user, -(user * position)},
          {"placed volume", frame.inverse(), -translation}};
}

void PrintInside(const G4VSolid& solid, const SolidCase& c)
{
  std::printf(" surfaces (-2, -0.5, 0, +0.5, +2 tolerances out):");
  for (const SurfacePoint& s : c.surfaces) {
    std::printf(" ");
    for (const G4double k : {-2., -0.5, 0., 0.5, 2.}) {
      std::printf("%c", Code(solid.Inside(s.point + k * s.tolerance * s.normal.unit())));
    }
  }
  std::printf("\n");
  const G4int n = 7;
  for (const Placement& placement : Placements()) {
    std::printf(" lattice, %s:", placement.label);
    for (G4int k = 0; k < n * n * n; ++k) {
      const G4ThreeVector p(c.extent * ((k % n) * 2. / (n - 1) - 1.),
                            c.extent * (((k / n) % n) * 2. / (n - 1) - 1.) * 0.9,
                            c.extent * ((k / (n * n)) * 2. / (n - 1) - 1.) * 0.8);
      std::printf("%s%c", k % (n * n) == 0 ? " " : "",
                  Code(solid.Inside(placement.rotation * p + placement.translation)));
    }
    std::printf("\n");
  }
}

void ProbeSolids()
{
  G4int serial = 0;
  for (const SolidCase& c : SolidCases()) {
    const G4VSolid* direct = c.make();
    std::printf("solid %s: %s\n", c.label, direct->GetEntityType().c_str());
    PrintInside(*direct, c);
    // The word list the intersection command builds: TYPE NAME TYPE PARAMS.
    std::vector<G4String> words = c.words;
    words.insert(words.begin(), "probe" + std::to_string(serial++));
    words.insert(words.begin(), c.words.front());
    const G4VSolid* built = G4tgbVolume().FindOrConstructG4Solid(new G4tgrSolid(words));
    std::printf(" from words: %s\n", built->GetEntityType().c_str());
    PrintInside(*built, c);
  }
}

void ProbeTolerances()
{
  const G4GeometryTolerance* t = G4GeometryTolerance::GetInstance();
  std::printf("tolerances: surface %.17g angular %.17g radial %.17g\n", t->GetSurfaceTolerance(),
              t->GetAngularTolerance(), t->GetRadialTolerance());
}

void ProbeTextNumbers()
{
  const char* const words[] = {
      "10",        "4*cm",    "2*m/4",     "1/cm",       "-5",      "1e-3",
      "2.5E+2*mm", "(1+2)*3", "-(2-5)*2",  "sqrt(16)+1", "90*deg",  "sin(30*deg)",
      "2**3",      "DBL_MAX", "INT_MIN",   "1*g/cm3",    "3*MeV",   "4cm",
      "cm",        "4+cm",    "4*furlong", "sin*3",      "(2)3",    "3(2)",
      "1+",        "(1+2",    "",          "1.2.3",      "abs(-3)", "1/0"};
  for (const char* word : words) {
    std::printf("GetDouble(\"%s\"):\n", word);
    const G4double plain = G4tgrUtils::GetDouble(word);
    const G4double angle = G4tgrUtils::GetDouble(word, deg);
    std::printf("  %.17g, in degrees %.17g\n", plain, angle);
  }
  for (const char* word : {"3", "-2*2", "2.5", "1e12", "3*cm"}) {
    std::printf("GetInt(\"%s\") = %d\n", word, G4tgrUtils::GetInt(word));
  }
  for (const char* word : {"ON", "TRUE", "OFF", "FALSE", "on", "1"}) {
    std::printf("GetBool(\"%s\"):\n  %d\n", word, G4tgrUtils::GetBool(word));
  }
}

void ProbeUiConversions()
{
  for (const char* word : {"0", "-12", "3.25", "1e-3", "-2.5E+2", "+7", "0.1"}) {
    std::printf("ConvertToDouble(\"%s\") = %.17g\n", word, G4UIcommand::ConvertToDouble(word));
  }
  for (const char* word : {"0", "-12", "+7", "2147483647"}) {
    std::printf("ConvertToInt(\"%s\") = %d\n", word, G4UIcommand::ConvertToInt(word));
  }
  for (const char* word : {"1", "0", "true", "TRUE", "y", "YES", "t", "false", "no"}) {
    std::printf("ConvertToBool(\"%s\") = %d\n", word, G4UIcommand::ConvertToBool(word));
  }
}

// A messenger whose command fails as the word given says: "fail" through
// CommandFailed(description), a number through CommandFailed(code,
// description), anything else succeeds. The codes ApplyCommand returns and
// the report it makes are what the intersection commands rely on.
class FailingMessenger : public G4UImessenger
{
 public:
  FailingMessenger() : command(new G4UIcmdWithAString("/probe/fail", this))
  {
    command->SetParameterName("word", true, false);
  }
  ~FailingMessenger() override { delete command; }
  void SetNewValue(G4UIcommand* given, G4String word) override
  {
    G4ExceptionDescription description;
    description << "refused " << word;
    if (word == "fail") {
      given->CommandFailed(description);
    }
    else if (!word.empty() && word[0] >= '1' && word[0] <= '9') {
      given->CommandFailed(std::stoi(word), description);
    }
  }

 private:
  G4UIcmdWithAString* command;
};

void ProbeCommandFailure()
{
  FailingMessenger messenger;
  for (const char* line :
       {"/probe/fail fail", "/probe/fail ok", "/probe/fail 7", "/probe/fail", "/probe/fail 250"}) {
    std::printf("ApplyCommand(\"%s\"):\n", line);
    std::printf("  = %d\n", G4UImanager::GetUIpointer()->ApplyCommand(line));
  }
}

// Materials are never deleted here: Geant4 cannot construct one after a
// deletion. Densities are printed in g/cm3 to 12 digits: the two builds' CLHEP
// releases differ in the last digits of their mass unit.
std::vector<G4Material*> ProbeMaterials()
{
  std::vector<G4Material*> made;
  made.push_back(new G4Material("ProbeHydrogen", 1., 1.008 * g / mole, 0.0708 * g / cm3));
  made.push_back(new G4Material("ProbeLow", 1., 1.008 * g / mole, 1e-30 * g / cm3));
  made.push_back(new G4Material("ProbeMix", 1.2 * g / cm3, 1));
  made.back()->AddMaterial(made.front(), 1.);
  made.push_back(new G4Material("ProbeDense", 3. * g / cm3, made.front(), kStateLiquid));
  made.push_back(new G4Material("ProbeHydrogen", 1., 1.008 * g / mole, 1. * g / cm3));
  G4NistManager* nist = G4NistManager::Instance();
  for (const char* name :
       {"G4_WATER", "G4_AIR", "G4_BONE_CORTICAL_ICRP", "G4_Galactic", "G4_NONE"}) {
    std::printf("FindOrBuildMaterial(\"%s\"): %s\n", name,
                nist->FindOrBuildMaterial(name) != nullptr ? "found" : "null");
  }
  std::printf("BuildMaterialWithNewDensity(\"DenseWater\", \"G4_WATER\"):\n");
  nist->BuildMaterialWithNewDensity("DenseWater", "G4_WATER", 1.2 * g / cm3);
  std::printf("BuildMaterialWithNewDensity(\"DenseWater\", \"G4_WATER\") again:\n");
  nist->BuildMaterialWithNewDensity("DenseWater", "G4_WATER", 1.3 * g / cm3);
  std::printf("BuildMaterialWithNewDensity(\"Other\", \"G4_NONE\"):\n");
  nist->BuildMaterialWithNewDensity("Other", "G4_NONE");
  std::printf("material table, %zu entries:\n", G4Material::GetNumberOfMaterials());
  for (const G4Material* m : *G4Material::GetMaterialTable()) {
    std::printf("  %zu %s %.12g g/cm3 state %d elements %zu\n", m->GetIndex(), m->GetName().c_str(),
                m->GetDensity() / (g / cm3), static_cast<int>(m->GetState()),
                m->GetNumberOfElements());
  }
  std::printf("GetMaterial(\"ProbeHydrogen\") is the first: %d\n",
              G4Material::GetMaterial("ProbeHydrogen") == made.front());
  return made;
}

// A 3 x 2 x 4 phantom with voxel half widths 0.5, 1 and 2 mm.
void ProbePhantom(const std::vector<G4Material*>& materials)
{
  std::vector<G4Material*> mates(materials.begin(), materials.begin() + 3);
  static std::size_t indices[24];
  for (std::size_t i = 0; i < 24; ++i) {
    indices[i] = (i * 7) % 3;
  }
  auto* param = new G4PhantomParameterisation();
  param->SetVoxelDimensions(0.5, 1., 2.);
  param->SetNoVoxels(3, 2, 4);
  param->SetMaterials(mates);
  param->SetMaterialIndices(indices);
  auto* containerLogical =
      new G4LogicalVolume(new G4Box("Container", 1.5, 2., 8.), nullptr, "Container");
  auto* voxelLogical = new G4LogicalVolume(new G4Box("Voxel", 0.5, 1., 2.), nullptr, "Voxel");
  auto* container =
      new G4PVPlacement(nullptr, G4ThreeVector(), "Container", containerLogical, nullptr, false, 0);
  param->BuildContainerSolid(container);
  auto* phantom =
      new G4PVParameterised("Phantom", voxelLogical, containerLogical, kUndefined, 24, param);
  std::printf("phantom: %zu voxels, skip equal materials %d\n", param->GetNoVoxels(),
              param->SkipEqualMaterials());
  for (G4int copyNo = 0; copyNo < 24; ++copyNo) {
    const G4ThreeVector t = param->GetTranslation(copyNo);
    param->ComputeTransformation(copyNo, phantom);
    std::printf("  voxel %d at (%.17g, %.17g, %.17g) index %zu %s %s\n", copyNo, t.x(), t.y(),
                t.z(), param->GetMaterialIndex(static_cast<std::size_t>(copyNo)),
                param->GetMaterial(static_cast<std::size_t>(copyNo))->GetName().c_str(),
                param->ComputeMaterial(copyNo, phantom)->GetName().c_str());
  }
  std::printf("  material of voxel (2, 1, 3): %s\n",
              param->GetMaterial(2, 1, 3)->GetName().c_str());
  std::printf("replica numbers, point by point along each axis across every wall:\n");
  const G4double walls[3] = {1.5, 2., 8.};
  const G4double widths[3] = {1., 2., 4.};
  const G4int counts[3] = {3, 2, 4};
  for (G4int axis = 0; axis < 3; ++axis) {
    for (G4int wall = 0; wall <= counts[axis]; ++wall) {
      std::printf("  axis %d wall %d:", axis, wall);
      for (const G4double k : {-2., -0.5, 0., 0.5, 2.}) {
        for (const G4double d : {-1., 0., 1.}) {
          G4ThreeVector p(-1., -1., -6.);
          G4ThreeVector v;
          p[axis] = -walls[axis] + wall * widths[axis] + k * kCar;
          v[axis] = d;
          std::printf(" %d", param->GetReplicaNo(p, v));
        }
      }
      std::printf("\n");
    }
  }
  std::printf("  far outside: %d\n", param->GetReplicaNo({7, -9, 100}, {0, 0, 1}));
  for (const G4double k : {0., 0.2, 0.5, 2., -4e9}) {
    std::printf("voxels filling a container %g tolerances larger in y:\n", k);
    param->CheckVoxelsFillContainer(1.5, 2. + k * kCar, 8.);
  }
}
// NIST elements and materials made of them: the element data, the
// normalised fractions and the reports of sums far from 1. Molar masses to
// 9 digits, as for the densities.
void ProbeElements()
{
  G4NistManager* nist = G4NistManager::Instance();
  for (const char* symbol : {"H", "N", "O", "Ar", "Ca", "Xx", "ca"}) {
    const G4Element* element = nist->FindOrBuildElement(symbol);
    if (element == nullptr) {
      std::printf("FindOrBuildElement(\"%s\"): null\n", symbol);
      continue;
    }
    std::printf("FindOrBuildElement(\"%s\"): %s %s Z %g A %.9g g/mole\n", symbol,
                element->GetName().c_str(), element->GetSymbol().c_str(), element->GetZ(),
                element->GetA() / (g / mole));
  }
  const std::vector<std::pair<const char*, std::vector<G4double>>> mixtures = {
      {"ProbeAirByMass", {0.755, 0.232, 0.013}},
      {"ProbeRounded", {0.755, 0.232, 0.0125}},
      {"ProbeShort", {0.7, 0.2, 0.01}}};
  const G4Element* elements[] = {nist->FindOrBuildElement("N"), nist->FindOrBuildElement("O"),
                                 nist->FindOrBuildElement("Ar")};
  for (const auto& [name, fractions] : mixtures) {
    std::printf("material %s:\n", name);
    auto* material = new G4Material(name, 0.0012 * g / cm3, 3);
    for (std::size_t i = 0; i < fractions.size(); ++i) {
      material->AddElementByMassFraction(elements[i], fractions[i]);
    }
    for (std::size_t i = 0; i < material->GetNumberOfElements(); ++i) {
      std::printf("  %s %.12g\n", material->GetElement(static_cast<G4int>(i))->GetSymbol().c_str(),
                  material->GetFractionVector()[i]);
    }
  }
}
}  // namespace

int main()
{
  PrintingHandler handler;
  ProbeTolerances();
  ProbeSolids();
  ProbePhantom(ProbeMaterials());
  ProbeTextNumbers();
  ProbeUiConversions();
  ProbeCommandFailure();
  ProbeElements();
  return 0;
}
