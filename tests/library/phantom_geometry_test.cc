// DicomPhantomGeometry::Build on phantoms filled here: where every voxel
// lies in the mother volume (the extents' grid in the phantom frame; the
// sidecar's first voxel centre and directions in the patient frame, for
// head-first, feet-first, prone and oblique series), the materials every
// voxel gets (its density kept within the tolerance, or one material per
// name) and the problems reported before any volume is made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DicomPhantomGeometry.hh"
#include "DicomPhantomParameterisation.hh"
#include "DicomVoxelPhantom.hh"
#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4SystemOfUnits.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
// Builds small synthetic phantoms in memory, passes them to the geometry builder and compares what
// comes back with values worked out independently from the same input. MakePhantom supplies the
// voxels and NewWorld a mother volume for a Build call; GridCentre gives the expected position and
// PlacedCentre the one Geant4 would use. Two numberings run through the checks, the voxel offset
// into the phantom's arrays and the copy number of the placed voxel. They coincide in the phantom
// frame, but are only required to be each other's inverse in the patient frame. The last test
// breaks one input at a time and expects a null result with a single report.
const char* const kOrigin = "DicomPhantomGeometry::Build";
// The reader's check of the voxels a geometry can't use, which Build makes.
const char* const kReaderOrigin = "ReadDicomVoxelPhantom";

// Returns a logical volume without placing it, so making a world adds nothing to the physical
// volume store that the last test counts. Geant4's own stores keep the solid and the volume, which
// is why nobody deletes them here.
G4LogicalVolume* NewWorld()
{
  return new G4LogicalVolume(new G4Box("world", 1e4, 1e4, 1e4),
                             G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic"),
                             "world");
}

// A small, deterministic spread of values in [0, 1).
double Spread(std::size_t i)
{
  // Keeps the fractional part of i times the golden ratio's inverse: 0, 0.618, 0.236, 0.854 and so
  // on. Neighbouring voxels thus get clearly different values, the same in each run.
  return std::fmod(static_cast<double>(i) * 0.6180339887498949, 1.);
}

// Needs at least one name, because the material index is the voxel number modulo the number of
// names. Voxel sizes are fixed at 0.9765625 x 1.953125 x 2.5 mm, all different, so that swapped
// axes show up as wrong positions.
DicomVoxelPhantom MakePhantom(std::size_t nx, std::size_t ny, std::size_t nz,
                              std::vector<G4String> names)
{
  DicomVoxelPhantom phantom;
  phantom.materialNames = std::move(names);
  phantom.voxelsX = nx;
  phantom.voxelsY = ny;
  phantom.voxelsZ = nz;
  // X and Y are centred on the origin: 4 voxels reach from -1.953125 to 1.953125 mm. Z starts far
  // from it, so a lost translation along Z can't go unnoticed.
  phantom.xMin = -0.9765625 * static_cast<double>(nx) / 2.;
  phantom.xMax = -phantom.xMin;
  phantom.yMin = -1.953125 * static_cast<double>(ny) / 2.;
  phantom.yMax = -phantom.yMin;
  phantom.zMin = 1234.567;
  phantom.zMax = phantom.zMin + 2.5 * static_cast<double>(nz);
  const std::size_t count = nx * ny * nz;
  phantom.materialIndices.resize(count);
  phantom.densities.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The names take turns, so with two names voxels 0, 2, 4 get index 0. Whichever name comes
    // first gets the low densities of 0.2 to 0.5, even if it is water.
    const auto index = static_cast<std::uint16_t>(i % phantom.materialNames.size());
    phantom.materialIndices[i] = index;
    // Lung-like spread for index 0, water-like around 1 for the others.
    phantom.densities[i] =
        static_cast<float>(index == 0 ? 0.2 + 0.3 * Spread(i) : 0.95 + 0.1 * Spread(i));
  }
  return phantom;
}

// The centre of voxel (x, y, z) as the extents place it.
G4ThreeVector GridCentre(const DicomVoxelPhantom& p, std::size_t x, std::size_t y, std::size_t z)
{
  const double sx = (p.xMax - p.xMin) / static_cast<double>(p.voxelsX);
  const double sy = (p.yMax - p.yMin) / static_cast<double>(p.voxelsY);
  const double sz = (p.zMax - p.zMin) / static_cast<double>(p.voxelsZ);
  // The half voxel moves from the lower wall to the centre: with 4 voxels along X, voxel 0 lies at
  // -1.953125 + 0.48828125 = -1.46484375 mm.
  return {p.xMin + (static_cast<double>(x) + 0.5) * sx,
          p.yMin + (static_cast<double>(y) + 0.5) * sy,
          p.zMin + (static_cast<double>(z) + 0.5) * sz};
}

// A copy number's centre as Geant4 places it: the parameterisation's
// translation in the container, then the container's placement.
G4ThreeVector PlacedCentre(const DicomPhantomGeometry& geometry, G4int copyNo)
{
  // The object rotation turns the container's axes into the mother's, whereas GetRotation would
  // give the inverse. It has to act on the voxel's translation before the container's own
  // translation is added.
  const G4VPhysicalVolume* container = geometry.GetContainer();
  return container->GetObjectRotationValue() *
             geometry.GetParameterisation()->GetTranslation(copyNo) +
         container->GetTranslation();
}

// Calls visit with x running fastest and z slowest. An ASSERT inside the callback leaves only that
// one call, and the loop goes on with the next voxel.
void ForEachVoxel(const DicomVoxelPhantom& p,
                  const std::function<void(std::size_t, std::size_t, std::size_t)>& visit)
{
  for (std::size_t z = 0; z < p.voxelsZ; ++z) {
    for (std::size_t y = 0; y < p.voxelsY; ++y) {
      for (std::size_t x = 0; x < p.voxelsX; ++x) {
        visit(x, y, z);
      }
    }
  }
}

// A point given relative to a wall, and the voxel expected for it. With one row and one layer the
// copy number is simply the index along X.
struct FaceCase
{
  double x;          // in voxel widths from the lower wall
  double offset;     // mm beyond that
  double direction;  // along X
  G4int voxel;
};

// Four voxels of 0.9765625 mm along X: a point on a face goes to the voxel
// its direction leads into (the one above for a direction along the face),
// also within half the surface tolerance of it; beyond that band, and
// outside the grid, to the voxel that holds it or the nearest one.
const FaceCase kFaces[] = {
    {2, 0., -1., 1},     {2, 0., 1., 2},      {2, 0., 0., 2},      {2, 0.4e-9, -1., 1},
    {2, -0.4e-9, 1., 2}, {2, 0.6e-9, -1., 2}, {2, -0.6e-9, 1., 1}, {1.5, 0., -1., 1},
    {0, 0., -1., 0},     {0, -0.4e-9, 1., 0}, {4, 0., 1., 3},      {4, 0., -1., 3},
    {4, 0.4e-9, -1., 3}, {-3, 0., 1., 0},     {9, 0., -1., 3},
};

TEST(PhantomGeometry, APointOnAFaceIsInTheVoxelItsDirectionLeadsInto)
{
  const double width = 0.9765625;
  DicomPhantomParameterisation parameterisation;
  // Geant4 takes half widths here. It works out the container's walls from these and the voxel
  // counts, so both must be set before BuildContainerSolid.
  parameterisation.SetVoxelDimensions(width / 2., width / 2., width / 2.);
  parameterisation.SetNoVoxels(4, 1, 1);
  parameterisation.BuildContainerSolid(
      static_cast<G4VSolid*>(new G4Box("faces", 2. * width, width / 2., width / 2.)));
  for (const FaceCase& face : kFaces) {
    SCOPED_TRACE(testing::Message()
                 << face.x << " widths + " << face.offset << " mm, direction " << face.direction);
    // The box is centred on 0, so its lower wall is at -2 widths: face 2 lies at x = 0 and face 0
    // at -1.953125 mm. Y and Z stay well inside the single row and layer. With Geant4's default
    // tolerance of 1e-9 mm, an offset of 0.4e-9 is inside the half-tolerance band and 0.6e-9
    // outside it.
    const G4ThreeVector point((face.x - 2.) * width + face.offset, 0.1, -0.2);
    EXPECT_EQ(parameterisation.GetReplicaNo(point, {face.direction, 0.3, 0.1}), face.voxel);
  }
}

TEST(PhantomGeometry, VoxelCentresInThePhantomFrameAreTheExtentsGrid)
{
  const DicomVoxelPhantom phantom = MakePhantom(4, 3, 5, {"G4_WATER"});
  DicomPhantomGeometryOptions options;
  options.nominalDensities = true;
  const auto geometry = DicomPhantomGeometry::Build(phantom, NewWorld(), options);
  ASSERT_NE(geometry, nullptr);
  ForEachVoxel(phantom, [&](std::size_t x, std::size_t y, std::size_t z) {
    const G4int copyNo = geometry->CopyNoOf(phantom.VoxelOffset(x, y, z));
    // In the phantom frame the copy number must equal the offset itself; the tests below that pass
    // an offset straight to the parameterisation rely on this.
    EXPECT_EQ(static_cast<std::size_t>(copyNo), phantom.VoxelOffset(x, y, z));
    const G4ThreeVector expected = GridCentre(phantom, x, y, z);
    // Checks the position twice, from the placed volumes and from the geometry's own VoxelCentre,
    // so the two can't drift apart. CopyNoAt then has to lead back from the point to the same
    // voxel.
    EXPECT_LT((PlacedCentre(*geometry, copyNo) - expected).mag(), 1e-9);
    EXPECT_LT((geometry->VoxelCentre(copyNo) - expected).mag(), 1e-9);
    EXPECT_EQ(geometry->CopyNoAt(expected), copyNo);
  });
  EXPECT_EQ(geometry->CopyNoAt({0., 0., 0.}), -1);  // below the lowest layer
  // A regular structure id of 1 is what makes Geant4 use its regular navigation for the voxels.
  EXPECT_EQ(geometry->GetVoxels()->GetRegularStructureId(), 1);
  EXPECT_TRUE(geometry->GetParameterisation()->SkipEqualMaterials());
}

struct FrameCase
{
  const char* name;
  // Perpendicular unit vectors in the patient frame. For the feet-first supine case row x column
  // is (-1,0,0) x (0,1,0) = (0,0,-1), opposite to the slice direction. Such a left-handed set
  // can't be reached by a rotation alone, so copy numbers need not follow the voxel offsets.
  G4ThreeVector row, column, slice;
};

// Image orientations as series give them: the slice direction is the one
// the layers ascend along (against row x column for the feet-first one).
const FrameCase kFrames[] = {
    {"head-first supine", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {"feet-first supine", {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {"head-first prone", {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {"feet-first prone", {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {"oblique", {0.8, 0.6, 0}, {0, 0, -1}, {-0.6, 0.8, 0}},
};

TEST(PhantomGeometry, PatientPointsLandInTheVoxelTheSidecarCentresThere)
{
  for (const FrameCase& frameCase : kFrames) {
    SCOPED_TRACE(frameCase.name);
    DicomVoxelPhantom phantom = MakePhantom(4, 3, 5, {"G4_WATER", "G4_LUNG_ICRP", "G4_AIR"});
    DicomPatientFrame frame;
    // This position disagrees with the extents from MakePhantom, whose Z starts at 1234.567, so a
    // build that used the extents in the patient frame would miss these points.
    frame.firstVoxelCentre = {-120.3, 45.25, -310.5};
    frame.rowDirection = frameCase.row;
    frame.columnDirection = frameCase.column;
    frame.sliceDirection = frameCase.slice;
    frame.voxelSize = {0.9765625, 1.953125, 2.5};
    phantom.patientFrame = frame;
    DicomPhantomGeometryOptions options;
    options.frame = DicomPhantomGeometryOptions::Frame::Patient;
    options.nominalDensities = true;
    const auto geometry = DicomPhantomGeometry::Build(phantom, NewWorld(), options);
    ASSERT_NE(geometry, nullptr);
    ForEachVoxel(phantom, [&](std::size_t x, std::size_t y, std::size_t z) {
      // Starts from a voxel centre, so no half voxel is added. In the head-first supine case voxel
      // (1, 2, 4) lies at (-119.3234375, 49.15625, -300.5).
      const G4ThreeVector patient =
          frame.firstVoxelCentre +
          static_cast<double>(x) * frame.voxelSize.x() * frame.rowDirection +
          static_cast<double>(y) * frame.voxelSize.y() * frame.columnDirection +
          static_cast<double>(z) * frame.voxelSize.z() * frame.sliceDirection;
      const std::size_t offset = phantom.VoxelOffset(x, y, z);
      const G4int copyNo = geometry->CopyNoAt(patient);
      // A point outside gives -1, which must not reach the cast to std::size_t and the lookups
      // below.
      ASSERT_GE(copyNo, 0);
      EXPECT_EQ(geometry->VoxelOffsetOf(copyNo), offset);
      EXPECT_EQ(geometry->CopyNoOf(offset), copyNo);
      EXPECT_LT((PlacedCentre(*geometry, copyNo) - patient).mag(), 1e-9);
      // The parameterisation is indexed by copy number, the phantom's array by voxel offset. The
      // index values can be compared directly because nominal densities keep the materials in the
      // order of the names.
      EXPECT_EQ(geometry->GetParameterisation()->GetMaterialIndex(static_cast<std::size_t>(copyNo)),
                phantom.materialIndices[offset]);
    });
  }
}

// The density of every voxel's material, from the parameterisation.
G4double MaterialDensity(const DicomPhantomGeometry& geometry, std::size_t offset)
{
  // Passes the offset as a copy number, which holds only for a geometry built in the phantom
  // frame. The division turns Geant4's internal units into the g/cm3 of the phantom's densities.
  return geometry.GetParameterisation()->GetMaterial(offset)->GetDensity() / (g / cm3);
}

TEST(PhantomGeometry, EveryVoxelKeepsItsDensityWithinTheTolerance)
{
  const DicomVoxelPhantom phantom = MakePhantom(16, 8, 6, {"G4_LUNG_ICRP", "G4_WATER"});
  G4NistManager* nist = G4NistManager::Instance();
  for (const double tolerance : {0.01, 0.05, 0.002}) {
    SCOPED_TRACE(tolerance);
    DicomPhantomGeometryOptions options;
    options.densityTolerance = tolerance;
    const auto geometry = DicomPhantomGeometry::Build(phantom, NewWorld(), options);
    ASSERT_NE(geometry, nullptr);
    // For each material in use, the sum of its voxels' densities and their number, from which the
    // mean is taken below.
    std::map<const G4Material*, std::pair<double, std::size_t>> sums;
    for (std::size_t i = 0; i < phantom.VoxelCount(); ++i) {
      const G4Material* material = geometry->GetParameterisation()->GetMaterial(i);
      const double density = MaterialDensity(*geometry, i);
      // The tolerance is relative to the material's density, not the voxel's: at 0.05 a material
      // of 0.40 g/cm3 may stand for voxels from 0.38 to 0.42.
      EXPECT_LE(std::abs(phantom.densities[i] - density), tolerance * density) << "voxel " << i;
      // Named after the phantom's material and made of its composition.
      const G4Material* base =
          nist->FindOrBuildMaterial(phantom.materialNames[phantom.materialIndices[i]]);
      // Searching backwards from position 0 can only match at the start, so this tests for a
      // prefix such as "G4_WATER@".
      EXPECT_EQ(material->GetName().rfind(base->GetName() + "@", 0), 0u) << material->GetName();
      EXPECT_EQ(material->GetNumberOfElements(), base->GetNumberOfElements());
      sums[material].first += phantom.densities[i];
      ++sums[material].second;
    }
    // A material's density is the mean of its voxels' (to its 6 digits).
    for (const auto& [material, sum] : sums) {
      const double mean = sum.first / static_cast<double>(sum.second);
      // Rounding to six significant digits shifts a value by at most 5e-6 of itself, the worst
      // case being just above a power of ten such as 1.00000.
      EXPECT_NEAR(material->GetDensity() / (g / cm3), mean, 5e-6 * mean) << material->GetName();
    }
    // Equal counts mean that the list holds no material that no voxel uses.
    EXPECT_EQ(geometry->GetMaterials().size(), sums.size());
  }
}

TEST(PhantomGeometry, NominalDensitiesKeepOneMaterialPerNameInIndexOrder)
{
  const DicomVoxelPhantom phantom = MakePhantom(4, 4, 2, {"G4_LUNG_ICRP", "G4_WATER"});
  DicomPhantomGeometryOptions options;
  options.nominalDensities = true;
  const auto geometry = DicomPhantomGeometry::Build(phantom, NewWorld(), options);
  ASSERT_NE(geometry, nullptr);
  ASSERT_EQ(geometry->GetMaterials().size(), 2u);
  EXPECT_EQ(geometry->GetMaterials()[0]->GetName(), "G4_LUNG_ICRP");
  EXPECT_EQ(geometry->GetMaterials()[1]->GetName(), "G4_WATER");
  for (std::size_t i = 0; i < phantom.VoxelCount(); ++i) {
    // The densities vary from voxel to voxel here, yet the index must remain the phantom's own, as
    // they play no part in nominal mode.
    EXPECT_EQ(geometry->GetParameterisation()->GetMaterialIndex(i), phantom.materialIndices[i]);
  }
}

TEST(PhantomGeometry, SubPhantomOutsideVoxelsGetTheOutsideMaterial)
{
  for (const bool nominal : {false, true}) {
    for (const char* outside : {"", "G4_Galactic"}) {
      SCOPED_TRACE(testing::Message() << "nominal " << nominal << " outside " << outside);
      DicomVoxelPhantom phantom = MakePhantom(3, 3, 1, {"G4_WATER"});
      phantom.subPhantom = true;
      // Voxel 4 is the middle one of the 3 x 3 layer. The mark is not an index into the names, and
      // its density of 0, reported as an error for an ordinary voxel, must be accepted here.
      phantom.materialIndices[4] = DicomVoxelPhantom::kOutsideSolid;
      phantom.densities[4] = 0.f;
      DicomPhantomGeometryOptions options;
      options.nominalDensities = nominal;
      // Without a name the option keeps its default, for which the check below expects G4_AIR.
      if (*outside != '\0') {
        options.outsideMaterial = outside;
      }
      const auto geometry = DicomPhantomGeometry::Build(phantom, NewWorld(), options);
      ASSERT_NE(geometry, nullptr);
      EXPECT_EQ(geometry->GetParameterisation()->GetMaterial(4)->GetName(),
                *outside != '\0' ? outside : "G4_AIR");
      // The neighbour must keep its water. A search is used because the name is plain in nominal
      // mode but carries a suffix after "@" otherwise.
      EXPECT_NE(geometry->GetParameterisation()->GetMaterial(3)->GetName().find("G4_WATER"),
                std::string::npos);
    }
  }
}

TEST(PhantomGeometry, AMaterialTheHostDefinedIsUsedByName)
{
  // A G4Material enters Geant4's global material table when constructed, which is how Build can
  // find it by name and why it isn't deleted here.
  auto* own = new G4Material("HostTissue", 1.07 * g / cm3,
                             G4NistManager::Instance()->FindOrBuildMaterial("G4_WATER"));
  const DicomVoxelPhantom phantom = MakePhantom(2, 2, 1, {"HostTissue"});
  DicomPhantomGeometryOptions options;
  options.nominalDensities = true;
  const auto geometry = DicomPhantomGeometry::Build(phantom, NewWorld(), options);
  ASSERT_NE(geometry, nullptr);
  // Compares pointers: the host's own object must be used, not a material of the same name and
  // density.
  EXPECT_EQ(geometry->GetMaterials().front(), own);
}

struct ProblemCase
{
  const char* name;
  const char* origin;
  const char* code;
  // Changes one thing in an otherwise usable phantom or its options, just before Build is called.
  std::function<void(DicomVoxelPhantom&, DicomPhantomGeometryOptions&)> spoil;
  const char* named;  // a text the description names
};

const ProblemCase kProblems[] = {
    {"unknown material", kOrigin, "No such material",
     [](DicomVoxelPhantom& p, DicomPhantomGeometryOptions&) { p.materialNames[1] = "Unobtainium"; },
     "Unobtainium"},
    {"density -1", kReaderOrigin, "Unusable voxels",
     [](DicomVoxelPhantom& p, DicomPhantomGeometryOptions&) {
       // VoxelOffset takes x, y, z while the message goes from layer to column, so (1, 2, 1) reads
       // as layer 1, row 2, column 1.
       p.densities[p.VoxelOffset(1, 2, 1)] = -1.f;
     },
     "layer 1, row 2, column 1"},
    {"density 0", kOrigin, "Bad voxel density",
     [](DicomVoxelPhantom& p, DicomPhantomGeometryOptions&) {
       // A density of 0 is reported by Build itself, under another code than the negative one
       // above, hence the different origin.
       p.densities[p.VoxelOffset(2, 1, 0)] = 0.f;
     },
     "layer 0, row 1, column 2"},
    {"index past the materials", kReaderOrigin, "Unusable voxels",
     [](DicomVoxelPhantom& p, DicomPhantomGeometryOptions&) {
       // With two names the valid indices are 0 and 1, so 2 is the first one past the end.
       p.materialIndices[p.VoxelOffset(3, 0, 0)] = 2;
     },
     "layer 0, row 0, column 3"},
    {"no patient frame", kOrigin, "Unusable geometry",
     [](DicomVoxelPhantom&, DicomPhantomGeometryOptions& o) {
       // MakePhantom sets no patient frame, so asking for it is enough to cause the problem.
       o.frame = DicomPhantomGeometryOptions::Frame::Patient;
     },
     "patient frame"},
    {"count mismatch", kOrigin, "Bad voxel count",
     [](DicomVoxelPhantom& p, DicomPhantomGeometryOptions&) { p.densities.pop_back(); }, "31"},
    {"empty extent", kOrigin, "Unusable geometry",
     [](DicomVoxelPhantom& p, DicomPhantomGeometryOptions&) { p.yMax = p.yMin; }, "4 x 4 x 2"},
    {"tolerance", kOrigin, "Wrong argument",
     [](DicomVoxelPhantom&, DicomPhantomGeometryOptions& o) { o.densityTolerance = 0.; }, "0"},
};

TEST(PhantomGeometry, ProblemsAreReportedBeforeAnyVolumeIsMade)
{
  for (const ProblemCase& problem : kProblems) {
    SCOPED_TRACE(problem.name);
    // 4 x 4 x 2 gives 32 voxels, so the case that drops one density expects 31 in its message. Two
    // names are needed because one case replaces the second.
    DicomVoxelPhantom phantom = MakePhantom(4, 4, 2, {"G4_WATER", "G4_LUNG_ICRP"});
    DicomPhantomGeometryOptions options;
    problem.spoil(phantom, options);
    G4LogicalVolume* world = NewWorld();
    // Taken right before Build, since geometries from earlier tests may still be in this global
    // store.
    const std::size_t volumes = G4PhysicalVolumeStore::GetInstance()->size();
    // Must exist before Build runs to receive its reports; a new one for each case keeps the count
    // below to that case alone.
    RecordingExceptionHandler handler;
    EXPECT_EQ(DicomPhantomGeometry::Build(phantom, world, options), nullptr);
    EXPECT_EQ(G4PhysicalVolumeStore::GetInstance()->size(), volumes);
    // Exactly one report, so a problem must not set off follow-up errors. The ASSERT also keeps
    // back() from being called on an empty list.
    ASSERT_EQ(handler.Count(), 1u);
    EXPECT_EQ(handler.Reports().back().origin, problem.origin);
    EXPECT_EQ(handler.Reports().back().code, problem.code);
    EXPECT_NE(handler.Reports().back().description.find(problem.named), std::string::npos)
        << handler.Reports().back().description;
  }
}
}  // namespace
