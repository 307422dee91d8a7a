// The two intersection commands given through the UI manager: their checks,
// the solid's placement, the voxel test and the sub-phantom file.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DicomIntersectVolume.hh"
#include "G4StateManager.hh"
#include "G4UIcommand.hh"
#include "G4UImanager.hh"
#include "G4UIparameter.hh"
#include "IntersectTestGeometry.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"
#include "TempDir.hh"

namespace
{
// Drives the messenger end to end: a test builds a phantom from a PhantomSpec, sends a command
// line through the UI manager, then compares phantom.tvoxp and the recorded exception reports with
// literal text. The fixture sets the Idle state and creates the messenger before any command runs,
// because the commands exist only as long as the messenger does and are refused in other states.
// ApplyCommand returns 0 even when the messenger reports a problem, so a test must also look at
// the handler or the file. Derived fixtures add a fixed phantom: a 7 x 7 x 7 grid for placement, a
// single voxel for the corner test.
const char* const kUserCommand = "/dicom/intersectWithUserVolume";
const char* const kVolumeCommand = "/dicom/intersectWithVolume";
// Kept as text because it is spliced into command lines. The angle words are in radians, so this
// is a quarter turn.
const char* const kHalfPi = "1.5707963267948966";

// Each test runs in a fresh directory of its own, in the Idle state, with a
// messenger, a recording exception handler and a geometry that it tears down.
class IntersectCommand : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    // The commands accept only Idle. Without this, each one would return fIllegalApplicationState
    // before it reached the messenger.
    G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
    messenger = std::make_unique<DicomIntersectVolume>();
  }

  void TearDown() override
  {
    // Destroying the messenger takes its commands out of the UI manager, which outlives the test.
    // The state manager is shared by the whole process too, so the next test must not inherit
    // Idle.
    messenger.reset();
    G4StateManager::GetStateManager()->SetNewState(G4State_PreInit);
  }

  // The return value tells only whether the UI manager delivered the command. Faults found by the
  // messenger itself still give 0 and show up in the handler.
  static G4int Apply(const std::string& command)
  {
    return G4UImanager::GetUIpointer()->ApplyCommand(command);
  }
  static G4int Intersect(const std::string& parameters)
  {
    return Apply(std::string(kUserCommand) + " " + parameters);
  }

  // A command that wrote no sub-phantom failed as a Geant4 command fails:
  // status 1 when it was refused (2 when its file could not be written), and
  // the UI manager's warning, after the `reports` reports of the command,
  // gives the reason: the last report's description unless another is given.
  void ExpectCommandFailed(G4int status, std::size_t reports, std::string reason = "",
                           G4int code = DicomIntersectVolume::kCommandRefused) const
  {
    EXPECT_EQ(status, code);
    EXPECT_FALSE(messenger->SubPhantomWritten());
    ASSERT_EQ(handler.Count(), reports + 1);
    const ExceptionReport& failed = handler.Reports().back();
    EXPECT_EQ(failed.origin, "G4UImanager::ApplyCommand");
    EXPECT_EQ(failed.code, "UIMAN0123");
    EXPECT_EQ(failed.severity, JustWarning);
    if (reason.empty()) {
      reason = handler.Reports()[reports - 1].description;
    }
    EXPECT_EQ(failed.description, reason + "\nError code : " + std::to_string(code));
  }

  static bool OutputExists() { return std::filesystem::exists("phantom.tvoxp"); }
  // Binary mode keeps the comparison byte for byte. If the file can't be opened, the result is an
  // empty string, not an error.
  static std::string Output()
  {
    std::ifstream in("phantom.tvoxp", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Only the lines of the row block: ny*nz lines after the head.
  static std::string RowBlock(std::size_t nMaterials, std::size_t nRows)
  {
    // The head is one line for the material count, one per material, one for the voxel counts and
    // three for the extents, hence nMaterials + 5. With one material, six lines are skipped. A
    // file that ends early gives fewer rows than asked for, so the comparison with the expected
    // rows fails.
    std::istringstream in(Output());
    std::string line;
    for (std::size_t i = 0; i < nMaterials + 5; ++i)
      std::getline(in, line);
    std::string rows;
    for (std::size_t i = 0; i < nRows && std::getline(in, line); ++i)
      rows += line + "\n";
    return rows;
  }

  // Keeps the solid in probe, so that the test can read the recorded points once the command has
  // run.
  G4VPhysicalVolume* PlaceProbe(ScriptedSolid::Script script, const G4ThreeVector& position,
                                G4RotationMatrix* frameRotation)
  {
    probe = geometry.Solid<ScriptedSolid>("Probe", std::move(script));
    return geometry.Place(geometry.Logical(probe, "Probe"), "Probe", 0, position, frameRotation);
  }

  // The order of these members matters. inWorkDir needs the path of workDir, and destruction runs
  // in reverse: messenger and geometry go while the handler still exists, and the working
  // directory is left before the temporary one goes.
  const TempDir workDir{"intersect-command-"};
  const CurrentDirectory inWorkDir{workDir.Path()};
  RecordingExceptionHandler handler;
  TestGeometry geometry;
  std::unique_ptr<DicomIntersectVolume> messenger;
  ScriptedSolid* probe = nullptr;
};

// The phantom of the worked example: 3 x 2 x 1 voxels of 1 x 1 x 2 mm,
// materials Bone (1.85 g/cm3) and Water; voxel 1 is water, voxel 2 bone. Its
// container sits away from the world's origin: solid positions are taken
// relative to the phantom's centre.
PhantomSpec WorkedExamplePhantom(TestGeometry& geometry)
{
  PhantomSpec layout;
  layout.nx = 3;
  layout.ny = 2;
  layout.nz = 1;
  layout.hx = 0.5;
  layout.hy = 0.5;
  layout.hz = 1.;
  layout.materials = {geometry.Material("Bone", 1.85), geometry.Material("Water", 1.0)};
  // One material index per voxel, with x running fastest, then y, then z. The first three are the
  // row at the lowest y: bone, water, bone.
  layout.indices = {0, 1, 0, 1, 1, 1};
  layout.position = G4ThreeVector(100., -40., 7.);
  return layout;
}

const char* const kWorkedExampleSolid = "0.5 -0.5 0 0 0 0 BOX 1 0.5 1";
// After the head come one "first last" line per row, with -1 -1 for a row without inside voxels,
// then the material indices of the inside voxels and their densities in g/cm3. Both value lines
// end in a space before the newline, which the comparison includes.
const char* const kWorkedExampleFile =
    "2\n0 Bone\n1 Water\n3 2 1\n-1.5 1.5\n-1 1\n-1 1\n1 2\n-1 -1\n1 0 \n1 1.85 \n";

TEST_F(IntersectCommand, WritesTheWorkedExampleByteForByte)
{
  geometry.AddPhantom(WorkedExamplePhantom(geometry));

  EXPECT_EQ(Intersect(kWorkedExampleSolid), 0);

  EXPECT_EQ(Output(), kWorkedExampleFile);
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(IntersectCommand, SecondCommandReplacesTheFirstFile)
{
  geometry.AddPhantom(WorkedExamplePhantom(geometry));

  // This box encloses all six voxels, so its file is longer than the second one. Any bytes left
  // over from it would break the comparison below.
  EXPECT_EQ(Intersect("0 0 0 0 0 0 BOX 10 10 10"), 0);
  EXPECT_EQ(Intersect(kWorkedExampleSolid), 0);

  EXPECT_EQ(Output(), kWorkedExampleFile);
}

TEST_F(IntersectCommand, UnwritableOutputIsReportedNotPassedOffAsSuccess)
{
  geometry.AddPhantom(WorkedExamplePhantom(geometry));
  std::filesystem::create_directory("phantom.tvoxp");  // a file of that name can't be created

  ExpectCommandFailed(Intersect(kWorkedExampleSolid), 1, "",
                      DicomIntersectVolume::kSubPhantomNotWritten);
  EXPECT_EQ(handler.Reports()[0].severity, JustWarning);
  EXPECT_EQ(handler.Reports()[0].description,
            "Cannot open phantom.tvoxp for writing (Is a directory): no sub-phantom file is "
            "written");
}

// The row line spans voxels 0 to 4, yet only two values follow, so the number of values can't be
// worked out from the row lines. Voxel 0 has its nearest corners at (-1.5, +-0.5), a radius of
// about 1.58 and outside the hole of 1.2; voxel 1 reaches in to (-0.5, +-0.5), about 0.71, and is
// left out.
TEST_F(IntersectCommand, ConcaveSolidRowKeepsOutermostVoxelsAndOnlyInsideValues)
{
  PhantomSpec layout;
  layout.nx = 5;
  layout.materials = {geometry.Material("Water", 1.0), geometry.Material("Lung", 0.26)};
  layout.indices = {1, 0, 0, 0, 0};
  geometry.AddPhantom(layout);

  // A tube along z whose hole takes the three middle voxels.
  EXPECT_EQ(Intersect("0 0 0 0 0 0 TUBE 1.2 5 5"), 0);

  EXPECT_EQ(Output(),
            "2\n0 Water\n1 Lung\n5 1 1\n-2.5 2.5\n-0.5 0.5\n-0.5 0.5\n0 4\n1 0 \n0.26 1 \n");
}

// The value blocks come from a byte per inside voxel when every index fits
// one; indices that don't, and an index past the material list, are written
// from the phantom itself, in full.
TEST_F(IntersectCommand, EveryIndexIsWrittenInFullWhateverItsSize)
{
  struct Case
  {
    const char* name;
    std::size_t materialCount;
    std::vector<std::size_t> indices;
    const char* indexLine;
    const char* densityLine;
    std::size_t reports;
  };
  // Material i has density i + 1, so the density line shows which material was really looked up.
  // An index cut to one byte would turn 299 into 43 and its density into 44. An index past the
  // list is kept as it is, and only its density becomes 0.
  const Case cases[] = {
      {"IndicesOfAByte", 255, {0, 254, 7}, "0 254 7 \n", "1 255 8 \n", 0},
      {"IndicesPastAByte", 300, {0, 299, 255}, "0 299 255 \n", "1 300 256 \n", 0},
      // Said once, written as 0 so that the line stays whole.
      {"IndexPastTheList", 2, {1, 5, 0}, "1 5 0 \n", "2 0 1 \n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A geometry per case, so that the command finds this case's phantom and not the one before
    // it.
    TestGeometry caseGeometry;
    PhantomSpec layout;
    layout.nx = 3;
    for (std::size_t i = 0; i < c.materialCount; ++i) {
      layout.materials.push_back(
          caseGeometry.Material("M" + std::to_string(i), static_cast<double>(i + 1)));
    }
    layout.indices = c.indices;
    caseGeometry.AddPhantom(layout);
    // The handler belongs to the fixture and would otherwise carry reports over from the previous
    // case.
    handler.Clear();

    EXPECT_EQ(Intersect("0 0 0 0 0 0 BOX 1.5 0.5 0.5"), 0);

    const std::string output = Output();
    const std::string blocks = std::string("0 2\n") + c.indexLine + c.densityLine;
    // Guards the subtraction below: with a shorter output the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(output.size(), blocks.size());
    EXPECT_EQ(output.substr(output.size() - blocks.size()), blocks);
    EXPECT_EQ(handler.Count(), c.reports);
  }
}

TEST_F(IntersectCommand, DensitiesUseTheStreamFormatAndEveryMaterialIsListed)
{
  PhantomSpec layout;
  layout.nx = 4;
  // The densities cover the default stream format of six significant digits: 1234567 is written as
  // 1.23457e+06 and 1e-5 as 1e-05. No voxel uses the last material, but it must still appear in
  // the head, since indices count positions in the full list.
  layout.materials = {geometry.Material("Air", 0.0012048), geometry.Material("Thin", 1e-5),
                      geometry.Material("Gold", 19.3), geometry.Material("Dense", 1234567.),
                      geometry.Material("Unused", 2.5)};
  layout.indices = {0, 1, 2, 3};
  geometry.AddPhantom(layout);

  EXPECT_EQ(Intersect("0 0 0 0 0 0 BOX 2 0.5 0.5"), 0);

  EXPECT_EQ(Output(),
            "5\n0 Air\n1 Thin\n2 Gold\n3 Dense\n4 Unused\n4 1 1\n-2 2\n-0.5 0.5\n-0.5 0.5\n0 3\n"
            "0 1 2 3 \n0.0012048 1e-05 19.3 1.23457e+06 \n");
}

TEST_F(IntersectCommand, EmptyAxesWriteZeroExtentsAndEmptyRows)
{
  struct Case
  {
    const char* label;
    std::size_t nx, ny, nz;
    const char* expected;
  };
  // The row count is ny * nz. Without voxels along x there are still two rows, each -1 -1; without
  // voxels along z there are none. In both cases the file ends there, without even blank lines for
  // indices and densities.
  const Case cases[] = {
      {"no voxels along x", 0, 2, 1, "1\n0 Water\n0 2 1\n0 0\n-1 1\n-0.5 0.5\n-1 -1\n-1 -1\n"},
      {"no voxels along z", 3, 2, 0, "1\n0 Water\n3 2 0\n-1.5 1.5\n-1 1\n0 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestGeometry phantomGeometry;
    PhantomSpec layout;
    layout.nx = c.nx;
    layout.ny = c.ny;
    layout.nz = c.nz;
    layout.materials = {geometry.Material("Water", 1.0)};
    phantomGeometry.AddPhantom(layout);

    EXPECT_EQ(Intersect("0 0 0 0 0 0 BOX 10 10 10"), 0);

    EXPECT_EQ(Output(), c.expected);
  }
}

// A 7 x 7 x 7 phantom of 1 mm voxels and a box of half-widths 3.5, 0.5, 1.5
// (as long as the phantom along its own x): which voxels lie inside shows
// where the placement put the box's three axes.
class UserSolidPlacement : public IntersectCommand
{
 protected:
  void SetUp() override
  {
    // The base fixture must come first, as it sets the Idle state and creates the messenger.
    IntersectCommand::SetUp();
    PhantomSpec layout;
    layout.nx = layout.ny = layout.nz = 7;
    layout.materials = {geometry.Material("Water", 1.0)};
    geometry.AddPhantom(layout);
  }

  using InsidePredicate = std::function<bool(int ix, int iy, int iz)>;

  // The row block of a convex region given voxel by voxel.
  static std::string ExpectedRows(const InsidePredicate& inside)
  {
    // Builds the lines in the order of the file: z outermost, then y, one line for each pair, 49
    // in all. The value -1 can't clash with a real index and is also what the file holds for an
    // empty row.
    std::string rows;
    for (int iz = 0; iz < 7; ++iz) {
      for (int iy = 0; iy < 7; ++iy) {
        int first = -1;
        int last = -1;
        for (int ix = 0; ix < 7; ++ix) {
          if (!inside(ix, iy, iz))
            continue;
          if (first == -1)
            first = ix;
          last = ix;
        }
        rows += std::to_string(first) + " " + std::to_string(last) + "\n";
      }
    }
    return rows;
  }
};

TEST_F(UserSolidPlacement, PositionThenRotationsAboutXThenYThenZ)
{
  auto in = [](int i, int lo, int hi) { return lo <= i && i <= hi; };
  struct Case
  {
    const char* label;
    std::string placement;  // POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z
    InsidePredicate inside;
  };
  const std::string h = kHalfPi;
  // Voxel i spans i - 3.5 to i - 2.5, so a half-width of 1.5 about the centre takes voxels 2 to 4
  // and one of 0.5 takes voxel 3. A shift of -2 along z moves the range to 0 to 2. In the last
  // case, turning before shifting would leave the box at ix 3 instead of 5.
  const Case cases[] = {
      {"unrotated", "0 0 0 0 0 0", [&](int, int iy, int iz) { return iy == 3 && in(iz, 2, 4); }},
      {"shifted only", "0 1 -2 0 0 0",
       [&](int, int iy, int iz) { return iy == 4 && in(iz, 0, 2); }},
      {"about x", "0 0 0 " + h + " 0 0",
       [&](int, int iy, int iz) { return iz == 3 && in(iy, 2, 4); }},
      {"about y", "0 0 0 0 " + h + " 0",
       [&](int ix, int iy, int) { return iy == 3 && in(ix, 2, 4); }},
      {"about z", "0 0 0 0 0 " + h, [&](int ix, int, int iz) { return ix == 3 && in(iz, 2, 4); }},
      // R = Rz * Rx: the box's x ends up along z, its y along x, its z along y.
      {"about x then z", "0 0 0 " + h + " 0 " + h,
       [&](int ix, int iy, int) { return ix == 3 && in(iy, 2, 4); }},
      // q -> R (q - p): the box is centred on p, then turned about its centre.
      {"shifted and rotated", "2 0 0 0 0 " + h,
       [&](int ix, int, int iz) { return ix == 5 && in(iz, 2, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case overwrites the same file, and a command that was not delivered would leave the
    // previous case's rows to be read.
    ASSERT_EQ(Intersect(c.placement + " BOX 3.5 0.5 1.5"), 0);
    EXPECT_EQ(RowBlock(1, 49), ExpectedRows(c.inside));
  }
  // A return value of 0 doesn't rule out a reported fault, so this covers all the cases above at
  // once.
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(UserSolidPlacement, NamedVolumeWithoutRotationMatchesUserSolidAtItsPosition)
{
  geometry.PlaceBox("Slab", 3.5, 0.5, 1.5, 0, G4ThreeVector(1., -2., 0.));

  ASSERT_EQ(Apply(std::string(kVolumeCommand) + " Slab"), 0);
  // Must be read now, because the next command replaces the file.
  const std::string fromVolume = Output();
  ASSERT_EQ(Intersect("1 -2 0 0 0 0 BOX 3.5 0.5 1.5"), 0);

  EXPECT_EQ(fromVolume, Output());
  // The box reaches from -2.5 to 4.5 along x, past the phantom's edge at 3.5, so the row starts at
  // voxel 1 and runs to the last one. Along y it covers -2.5 to -1.5, which is voxel 1.
  EXPECT_EQ(RowBlock(1, 49), ExpectedRows([](int ix, int iy, int iz) {
              return ix >= 1 && iy == 1 && iz >= 2 && iz <= 4;
            }));
}

// A phantom of one voxel, 2 x 4 x 6 mm, tested against a probe solid that
// records every point it is asked about.
class CornerTest : public IntersectCommand
{
 protected:
  void SetUp() override
  {
    IntersectCommand::SetUp();
    PhantomSpec layout;
    // Three different half-widths, so that a swap of axes changes the points the probe is asked
    // about.
    layout.hx = 1.;
    layout.hy = 2.;
    layout.hz = 3.;
    layout.materials = {geometry.Material("Water", 1.0)};
    geometry.AddPhantom(layout);
  }

  // Corners in test order: x outermost, then y, then z, each - before +.
  static std::vector<G4ThreeVector> Corners()
  {
    std::vector<G4ThreeVector> corners;
    for (const double x : {-1., 1.}) {
      for (const double y : {-2., 2.}) {
        for (const double z : {-3., 3.})
          corners.emplace_back(x, y, z);
      }
    }
    return corners;
  }
};

TEST_F(CornerTest, EachCornerInOrderUntilTheFirstOutside)
{
  struct Case
  {
    const char* label;
    int outsideAt;  // index of the call answered kOutside, -1 for none
    EInside otherwise;
    std::size_t calls;
    const char* row;
  };
  // The voxel test stops at the first corner answered kOutside: with the third corner outside, the
  // probe sees three points and the voxel is dropped. kSurface counts as inside. Seven inside
  // corners are not enough, and finding that out takes all eight calls.
  const Case cases[] = {
      {"all inside", -1, kInside, 8, "0 0\n"},
      {"all on the surface", -1, kSurface, 8, "0 0\n"},
      {"first corner outside", 0, kInside, 1, "-1 -1\n"},
      {"third corner outside", 2, kSurface, 3, "-1 -1\n"},
      {"seven of eight inside", 7, kInside, 8, "-1 -1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestGeometry probeGeometry;
    auto* solid =
        probeGeometry.Solid<ScriptedSolid>("Probe", [&c](const G4ThreeVector&, std::size_t call) {
          return static_cast<int>(call) == c.outsideAt ? kOutside : c.otherwise;
        });
    probeGeometry.Place(probeGeometry.Logical(solid, "Probe"), "Probe");

    ASSERT_EQ(Apply(std::string(kVolumeCommand) + " Probe"), 0);

    const std::vector<G4ThreeVector> corners = Corners();
    // Must stop the test on a mismatch, since the loop below indexes the recorded points up to
    // c.calls.
    ASSERT_EQ(solid->Queries().size(), c.calls);
    for (std::size_t i = 0; i < c.calls; ++i)
      EXPECT_EQ(solid->Queries()[i], corners[i]) << i;
    EXPECT_EQ(RowBlock(1, 1), c.row);
  }
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(CornerTest, NamedVolumeTakesTransposedRotationAndUnrotatedTranslation)
{
  // Frame rotation F = Rz(90 deg): F^T (x, y, z) = (y, -x, z); T = -t.
  G4RotationMatrix frameRotation;
  frameRotation.rotateZ(std::acos(-1.) / 2.);
  const G4ThreeVector t(10., -20., 30.);
  PlaceProbe([](const G4ThreeVector&, std::size_t) { return kInside; }, t, &frameRotation);

  ASSERT_EQ(Apply(std::string(kVolumeCommand) + " Probe"), 0);

  const std::vector<G4ThreeVector> corners = Corners();
  ASSERT_EQ(probe->Queries().size(), corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const G4ThreeVector& q = corners[i];
    // For the corner (-1, -2, -3) the rotation gives (-2, 1, -3), and subtracting t gives (-12,
    // 21, -33). Had the translation been rotated as well, the point would be (18, 11, -33), so the
    // test tells the two apart.
    const G4ThreeVector expected(q.y() - t.x(), -q.x() - t.y(), q.z() - t.z());
    // A tolerance is needed because the cosine of the computed quarter turn is not exactly zero.
    EXPECT_LT((probe->Queries()[i] - expected).mag(), 1e-12) << i;
  }
}

TEST_F(IntersectCommand, CommandsAreIdleOnlyStringCommandsWithOmittableChoice)
{
  for (const char* path : {kUserCommand, kVolumeCommand}) {
    SCOPED_TRACE(path);
    G4UIcommand* command = G4UImanager::GetUIpointer()->FindCommand(path);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetMessenger(), messenger.get());
    // All the words after the command arrive as one string, which the messenger splits itself. As
    // that string may be omitted, a bare command also reaches the messenger and gets its own
    // report about the parameter count.
    ASSERT_EQ(command->GetParameterEntries(), 1u);
    EXPECT_EQ(command->GetParameter(0)->GetParameterName(), "choice");
    EXPECT_TRUE(command->GetParameter(0)->IsOmittable());
    EXPECT_FALSE(command->GetParameter(0)->GetCurrentAsDefault());
    EXPECT_EQ(*command->GetStateList(), std::vector<G4ApplicationState>{G4State_Idle});
    ASSERT_EQ(command->GetGuidanceEntries(), 1u);
  }
  EXPECT_EQ(G4UImanager::GetUIpointer()->FindCommand(kUserCommand)->GetGuidanceLine(0),
            "Intersects a phantom with a user-defined volume and outputs the voxels that are "
            "totally inside the intersection as a new phantom file. It must have the parameters: "
            "POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z SOLID_TYPE SOLID_PARAM_1 (SOLID_PARAM_2 ...)");

  // TearDown resets the pointer again, which does nothing once it is empty.
  messenger.reset();
  EXPECT_EQ(G4UImanager::GetUIpointer()->FindCommand(kUserCommand), nullptr);
  EXPECT_EQ(G4UImanager::GetUIpointer()->FindCommand(kVolumeCommand), nullptr);
}

TEST_F(IntersectCommand, RefusedOutsideTheIdleState)
{
  geometry.AddPhantom(WorkedExamplePhantom(geometry));
  // Set only after the phantom is in place, so the state is the one reason for refusal. The UI
  // manager turns the command away before the messenger sees it, hence no report.
  G4StateManager::GetStateManager()->SetNewState(G4State_PreInit);

  EXPECT_EQ(Intersect(kWorkedExampleSolid), fIllegalApplicationState);
  EXPECT_EQ(Apply(std::string(kVolumeCommand) + " Phantom"), fIllegalApplicationState);

  EXPECT_FALSE(OutputExists());
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(IntersectCommand, WrongParameterCountsAreReportedAndWriteNothing)
{
  geometry.AddPhantom(WorkedExamplePhantom(geometry));
  geometry.PlaceBox("Slab", 1., 1., 1.);
  const std::string userCode =
      " There must be at least 8 parameter: SOLID_TYPE POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z "
      "SOLID_PARAM_1 (SOLID_PARAM_2 ...)";
  const std::string volumeDescription = "Command: /dicom/intersectWithVolume/intersectWithVolume ";
  struct Case
  {
    std::string command;
    std::string code;
    std::string description;
  };
  const Case cases[] = {
      {kUserCommand, userCode, "Number of parameters given = 0"},
      {std::string(kUserCommand) + " 0 0 0 0 0 0 BOX", userCode, "Number of parameters given = 7"},
      {kVolumeCommand, "Wrong argument", volumeDescription + "  needs 1 argument: VOLUME_NAME"},
      {std::string(kVolumeCommand) + " Slab Phantom", "Wrong argument",
       volumeDescription + "Slab Phantom  needs 1 argument: VOLUME_NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    handler.Clear();

    ExpectCommandFailed(Apply(c.command), 1);
    EXPECT_EQ(handler.Reports()[0].origin, "DicomIntersectVolume::SetNewValue");
    EXPECT_EQ(handler.Reports()[0].code, c.code);
    EXPECT_EQ(handler.Reports()[0].severity, FatalErrorInArgument);
    EXPECT_EQ(handler.Reports()[0].description, c.description);
    EXPECT_FALSE(OutputExists());
  }
}

TEST_F(IntersectCommand, MalformedWordsAndCountsAreReportedAndWriteNothing)
{
  geometry.AddPhantom(WorkedExamplePhantom(geometry));
  const std::pair<const char*, const char*> cases[] = {
      {"abc 0 0 0 0 0 BOX 1 1 1", "POS_X is not a number: \"abc\""},
      {"0 0 5abc 0 0 0 BOX 1 1 1", "POS_Z is not a number: \"5abc\""},
      {"0 0 0 nan 0 0 BOX 1 1 1", "ANG_X is not a number: \"nan\""},
      {"0 0 0 0 0 inf BOX 1 1 1", "ANG_Z is not a number: \"inf\""},
      {"0 0 0 0 0 1e999 BOX 1 1 1", "ANG_Z is not a number: \"1e999\""},
      {"0 0 0 0 0 0 BOX 1 x 1", "SOLID_PARAM_2 is not a number: \"x\""},
      {"0 0 0 0 0 0 BOX 1 1", "Solid type BOX needs 3 parameters, 2 given"},
      {"0 0 0 0 0 0 TRAP 1 1 1 1 1", "Solid type TRAP needs 4 or 11 parameters, 5 given"},
      {"0 0 0 0 0 0 POLYCONE 0", "Solid type POLYCONE needs at least 3 parameters, 1 given"},
      {"0 0 0 0 0 0 POLYCONE 0 360 2 -1 0 1 1 0",
       "Solid type POLYCONE needs 9 (2 z planes) or 7 (2 r,z corners) parameters, 8 given"},
      {"0 0 0 0 0 0 POLYHEDRA 0 360 6 2.5 -1 0 1 1 0 1",
       "Solid type POLYHEDRA: parameter 4 must be a positive count of planes or corners, not "
       "'2.5'"},
  };
  for (const auto& [parameters, description] : cases) {
    SCOPED_TRACE(parameters);
    handler.Clear();

    ExpectCommandFailed(Intersect(parameters), 1);
    EXPECT_EQ(handler.Reports()[0].origin, "DicomIntersectVolume::SetNewValue");
    EXPECT_EQ(handler.Reports()[0].code, "Wrong argument");
    EXPECT_EQ(handler.Reports()[0].severity, FatalErrorInArgument);
    EXPECT_EQ(handler.Reports()[0].description, description);
    EXPECT_FALSE(OutputExists());
  }
}

// The text-geometry registry keeps every solid description for the run and
// refuses a second one of the same name: each command's solid needs its own,
// and the same words again must find the first.
TEST_F(IntersectCommand, AnyNumberOfUserSolidCommandsRunInOneProcess)
{
  geometry.AddPhantom(WorkedExamplePhantom(geometry));
  // The third entry repeats the first word for word. The last differs from the one before only by
  // a plus sign: other words for the same solid, so the file at the end must again be the worked
  // example.
  const char* const solids[] = {"0 0 0 0 0 0 BOX 10 10 10", "0 0 0 0 0 0 ORB 50",
                                "0 0 0 0 0 0 BOX 10 10 10", kWorkedExampleSolid,
                                "+0.5 -0.5 0 0 0 0 BOX 1 0.5 1"};
  for (const char* solid : solids) {
    SCOPED_TRACE(solid);
    EXPECT_EQ(Intersect(solid), 0);
    EXPECT_EQ(handler.Count(), 0u);
  }
  EXPECT_EQ(Output(), kWorkedExampleFile);
}

TEST_F(IntersectCommand, FailedLookupsStopTheCommandBeforeAnyFile)
{
  struct Case
  {
    const char* label;
    bool withPhantom;
    std::string command;
    std::vector<std::string> origins;
    std::string reason;  // the UI manager's, when not the last report's
  };
  const Case cases[] = {
      {"no phantom",
       false,
       std::string(kUserCommand) + " " + kWorkedExampleSolid,
       {"DicomIntersectVolume::GetPhantomParam"},
       ""},
      {"no such volume",
       true,
       std::string(kVolumeCommand) + " Nothing",
       {"DicomIntersectVolume::GetLogicalVolumes:", "DicomIntersectVolume::GetLogicalVolumes:",
        "DicomIntersectVolume::GetPhysicalVolumes", "DicomIntersectVolume::GetPhysicalVolumes"},
       ""},
      {"unknown solid type",
       true,
       std::string(kUserCommand) + " 0 0 0 0 0 0 NOSUCH 1",
       {"G4tgbVolume::FindOrConstructG4Solid()"},
       "no solid could be made of \"0 0 0 0 0 0 NOSUCH 1\": no sub-phantom is written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    handler.Clear();
    TestGeometry phantomGeometry;
    if (c.withPhantom)
      phantomGeometry.AddPhantom(WorkedExamplePhantom(geometry));

    ExpectCommandFailed(Apply(c.command), c.origins.size(), c.reason);

    std::vector<std::string> origins;
    for (const ExceptionReport& r : handler.Reports())
      origins.push_back(r.origin);
    origins.pop_back();
    EXPECT_EQ(origins, c.origins);
    EXPECT_FALSE(OutputExists());
  }
}
}  // namespace

namespace
{
std::size_t HeapInUse()
{
  return mallinfo2().uordblks;
}

// The same command given again reuses what the first one built: the heap in
// use after thousands of them is what it was after the first few.
TEST_F(IntersectCommand, RepeatedCommandKeepsTheHeapFlat)
{
  geometry.AddPhantom(WorkedExamplePhantom(geometry));
  geometry.PlaceBox("Slab", 1., 1., 1.);
  const std::string commands[] = {std::string(kUserCommand) + " " + kWorkedExampleSolid,
                                  std::string(kVolumeCommand) + " Slab"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(Apply(command), 0);
    }
    constexpr int kRepeats = 2000;
    const std::size_t before = HeapInUse();
    for (int i = 0; i < kRepeats; ++i) {
      ASSERT_EQ(Apply(command), 0);
    }
    const std::size_t after = HeapInUse();
    EXPECT_LT(after, before + kRepeats)
        << after - before << " bytes more after " << kRepeats << " commands";
    EXPECT_EQ(handler.Count(), 0u);
  }
}
}  // namespace
