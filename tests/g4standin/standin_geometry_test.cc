// Volumes, volume stores and parameterisations of the Geant4 stand-in.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4PVParameterised.hh"
#include "G4PVPlacement.hh"
#include "G4PVReplica.hh"
#include "G4PhantomParameterisation.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4SolidStore.hh"
#include "G4SystemOfUnits.hh"
#include "G4Transform3D.hh"
#include "G4VStoreNotifier.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
// Every test starts and ends with empty stores; reports are recorded and
// execution goes on after them.
class GeometryTest : public ::testing::Test
{
 protected:
  // Volumes register themselves when constructed, so the tests create them with plain new and
  // leave deletion to the stores. Solids go last because logical volumes point to them. The
  // handler is a member and is still installed here, so a report made during cleaning does not
  // stop the program.
  void TearDown() override
  {
    G4PhysicalVolumeStore::Clean();
    G4LogicalVolumeStore::Clean();
    G4SolidStore::Clean();
  }

  // The solid and the logical volume share one name, and the half length serves all three axes.
  // There is no material, which is fine until a mass is asked for: GetMass reports that as fatal.
  G4LogicalVolume* MakeLogical(const G4String& name, G4double half = 10. * mm)
  {
    return new G4LogicalVolume(new G4Box(name, half, half, half), nullptr, name);
  }

  // A null mother makes this the top volume. The overload with the name before the logical volume
  // is the one that takes a physical mother, so the null here stands for a missing physical
  // volume.
  G4PVPlacement* MakeWorld(G4LogicalVolume* worldLogical)
  {
    return new G4PVPlacement(nullptr, G4ThreeVector(), "World", worldLogical, nullptr, false, 0);
  }

  // Checks that exactly one report was made, with that origin, code and
  // severity, and forgets it.
  void ExpectOneReport(const std::string& origin, const std::string& code,
                       G4ExceptionSeverity severity)
  {
    // A failed ASSERT leaves only this helper, not the calling test, and the reports are then not
    // cleared. On success the list is emptied, so the next call again expects exactly one.
    ASSERT_EQ(handler.Count(), 1u);
    EXPECT_EQ(handler.Reports()[0].origin, origin);
    EXPECT_EQ(handler.Reports()[0].code, code);
    EXPECT_EQ(handler.Reports()[0].severity, severity);
    handler.Clear();
  }

  // GoogleTest builds a new fixture for each test, so every test starts with an empty list of
  // reports and with this handler installed.
  RecordingExceptionHandler handler;
};

// Returns a copy of the pointers in registration order. Comparing whole vectors checks content,
// order and the absence of extra volumes at once.
std::vector<G4VPhysicalVolume*> PhysicalStoreContents()
{
  const auto* store = G4PhysicalVolumeStore::GetInstance();
  return {store->begin(), store->end()};
}

std::vector<G4LogicalVolume*> LogicalStoreContents()
{
  const auto* store = G4LogicalVolumeStore::GetInstance();
  return {store->begin(), store->end()};
}

// The tolerance absorbs rounding: a matrix inverted or multiplied in another order may differ in
// its last digits. Rotation elements are at most 1 in size, so an absolute limit suits them.
void ExpectSameRotation(const G4RotationMatrix& actual, const G4RotationMatrix& expected)
{
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(actual(i, j), expected(i, j), 1e-12) << "element " << i << "," << j;
    }
  }
}

void ExpectSamePoint(const G4ThreeVector& actual, const G4ThreeVector& expected)
{
  EXPECT_NEAR(actual.x(), expected.x(), 1e-12);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-12);
  EXPECT_NEAR(actual.z(), expected.z(), 1e-12);
}

// ---------------------------------------------------------------------------
// Stores

TEST_F(GeometryTest, VolumesRegisterInOrderAndDeletingOneDetachesItFromItsMother)
{
  G4LogicalVolume* worldLogical = MakeLogical("World", 100. * mm);
  G4LogicalVolume* boxLogical = MakeLogical("Box");
  G4PVPlacement* world = MakeWorld(worldLogical);
  auto* first =
      new G4PVPlacement(nullptr, G4ThreeVector(), boxLogical, "Box", worldLogical, false, 0);
  auto* second = new G4PVPlacement(nullptr, G4ThreeVector(30., 0., 0.), boxLogical, "Box",
                                   worldLogical, false, 1);

  EXPECT_EQ(LogicalStoreContents(), (std::vector<G4LogicalVolume*>{worldLogical, boxLogical}));
  EXPECT_EQ(PhysicalStoreContents(), (std::vector<G4VPhysicalVolume*>{world, first, second}));
  ASSERT_EQ(worldLogical->GetNoDaughters(), 2u);

  // Deleting a placement has two effects to check: it leaves the store, and it leaves its mother's
  // list of daughters, where the later daughter moves down from index 1 to index 0.
  delete first;
  EXPECT_EQ(PhysicalStoreContents(), (std::vector<G4VPhysicalVolume*>{world, second}));
  ASSERT_EQ(worldLogical->GetNoDaughters(), 1u);
  EXPECT_EQ(worldLogical->GetDaughter(0), second);
  EXPECT_FALSE(worldLogical->IsDaughter(first));

  delete boxLogical;
  EXPECT_EQ(LogicalStoreContents(), (std::vector<G4LogicalVolume*>{worldLogical}));
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(GeometryTest, GetVolumeFindsFirstOrLastOfANameAndFollowsRenaming)
{
  G4LogicalVolume* worldLogical = MakeLogical("World", 100. * mm);
  G4LogicalVolume* boxLogical = MakeLogical("Box");
  MakeWorld(worldLogical);
  auto* first =
      new G4PVPlacement(nullptr, G4ThreeVector(), boxLogical, "Box", worldLogical, false, 0);
  auto* second = new G4PVPlacement(nullptr, G4ThreeVector(30., 0., 0.), boxLogical, "Box",
                                   worldLogical, false, 1);
  G4PhysicalVolumeStore* store = G4PhysicalVolumeStore::GetInstance();

  // A shared name is warned of (in the same words whichever end answers)
  // unless the lookup is quiet.
  const std::string shared = "There exists more than ONE physical volume in store named: Box!";
  // By default the lookup reports and searches from the oldest volume. The second argument
  // switches the report off, the third searches from the newest, so the same name gives first or
  // second.
  EXPECT_EQ(store->GetVolume("Box"), first);
  ExpectOneReport("G4PhysicalVolumeStore::GetVolume()", "GeomMgt1001", JustWarning);
  EXPECT_EQ(store->GetVolume("Box", true, true), second);
  ASSERT_EQ(handler.Count(), 1u);
  // ExpectOneReport does not look at the description, so the text is compared by hand here and the
  // list has to be cleared by hand too.
  EXPECT_EQ(handler.Reports()[0].description, shared + "\nReturning the first found.");
  handler.Clear();
  EXPECT_EQ(store->GetVolume("Box", false, true), second);
  EXPECT_EQ(handler.Count(), 0u);

  // Lookups after registering, renaming and deleting see the current names.
  second->SetName("Renamed");
  // Renaming leaves one volume called Box, so this lookup must not warn although reporting is on.
  // The zero count checked further down covers it together with the other reporting lookups in
  // between; only the one made while third shares the name is quiet.
  EXPECT_EQ(store->GetVolume("Box", true, true), first);
  EXPECT_EQ(store->GetVolume("Renamed"), second);
  auto* third = new G4PVPlacement(nullptr, G4ThreeVector(-30., 0., 0.), boxLogical, "Box",
                                  worldLogical, false, 2);
  EXPECT_EQ(store->GetVolume("Box", false, true), third);
  delete third;
  EXPECT_EQ(store->GetVolume("Box", true, true), first);

  G4LogicalVolumeStore* logicalStore = G4LogicalVolumeStore::GetInstance();
  EXPECT_EQ(logicalStore->GetVolume("Box"), boxLogical);
  boxLogical->SetName("Cube");
  EXPECT_EQ(logicalStore->GetVolume("Cube"), boxLogical);
  EXPECT_EQ(handler.Count(), 0u);

  // Names are matched exactly.
  EXPECT_EQ(store->GetVolume("box", false), nullptr);
  // The logical volume was renamed to Cube above, so its old name must no longer be found, even
  // though the physical volume first is still called Box.
  EXPECT_EQ(logicalStore->GetVolume("Box", false), nullptr);
  EXPECT_EQ(handler.Count(), 0u);

  // The text is compared before ExpectOneReport is called, because that helper clears the reports.
  EXPECT_EQ(store->GetVolume("Missing"), nullptr);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].description,
            "Volume NOT found in store !\n        Volume Missing NOT found in store !\n"
            "        Returning NULL pointer.");
  ExpectOneReport("G4PhysicalVolumeStore::GetVolume()", "GeomMgt1001", JustWarning);
  EXPECT_EQ(logicalStore->GetVolume("Box"), nullptr);
  ExpectOneReport("G4LogicalVolumeStore::GetVolume()", "GeomMgt1001", JustWarning);
}

// Volumes that count their own destruction.
int destroyedLogicals = 0;
// Both counters are globals because the stores delete the volumes, with no test object in reach of
// the destructors. The test sets them to zero at the start of each round.
int destroyedPlacements = 0;

class CountedLogical : public G4LogicalVolume
{
 public:
  using G4LogicalVolume::G4LogicalVolume;
  // The stores hold base class pointers, so this count rises only if deletion goes through the
  // virtual destructor and the whole object is destroyed.
  ~CountedLogical() override { ++destroyedLogicals; }
};

class CountedPlacement : public G4PVPlacement
{
 public:
  using G4PVPlacement::G4PVPlacement;
  ~CountedPlacement() override { ++destroyedPlacements; }
};

// Installed in the physical volume store, it counts the calls the store makes as volumes come and
// go, independently of the destructor counters.
class CountingNotifier : public G4VStoreNotifier
{
 public:
  void NotifyRegistration() override { ++registered; }
  void NotifyDeRegistration() override { ++deregistered; }
  int registered = 0;
  int deregistered = 0;
};

// A world holding two boxes, one of which holds a phantom: three levels of
// mothers and daughters, so that deleting in any order matters.
void BuildCountedGeometry(G4PhantomParameterisation& param)
{
  // Three logical volumes are made here, then four physical ones: the world, two boxes and the
  // phantom. Both boxes share boxLogical, so the phantom placed inside the first one belongs to
  // the second as well.
  auto* worldLogical = new CountedLogical(new G4Box("W", 100., 100., 100.), nullptr, "World");
  auto* boxLogical = new CountedLogical(new G4Box("B", 10., 10., 10.), nullptr, "Box");
  auto* voxelLogical = new CountedLogical(new G4Box("V", 5., 5., 5.), nullptr, "Voxel");
  new CountedPlacement(nullptr, G4ThreeVector(), "World", worldLogical, nullptr, false, 0);
  auto* box =
      new CountedPlacement(nullptr, G4ThreeVector(), boxLogical, "Box", worldLogical, false, 0);
  new CountedPlacement(nullptr, G4ThreeVector(50., 0., 0.), boxLogical, "Box", worldLogical, false,
                       1);
  // Voxel sizes and counts are set before the container is built because its walls are computed
  // from them. Two voxels of half width 5 span a half length of 10 along each axis, exactly that
  // of the box.
  param.SetVoxelDimensions(5., 5., 5.);
  param.SetNoVoxels(2, 2, 2);
  param.BuildContainerSolid(box);
  // The 8 copies are 2 x 2 x 2 voxels. This volume is not a CountedPlacement, so its destruction
  // does not show in destroyedPlacements.
  new G4PVParameterised("Phantom", voxelLogical, box, kUndefined, 8, &param);
}

class StoreCleaningTest : public GeometryTest, public ::testing::WithParamInterface<bool>
{
};

// Mothers and daughters refer to each other, so whichever store is cleaned first must leave
// nothing that the second one trips over. The parameter chooses the order, and the expected counts
// are the same for both.
TEST_P(StoreCleaningTest, CleanDeletesEveryVolumeAndGeometriesCanBeBuiltAgain)
{
  const bool physicalFirst = GetParam();
  // The second round repeats everything on the cleaned stores, which would fail if the first had
  // left stale entries behind.
  for (int round = 0; round < 2; ++round) {
    destroyedLogicals = 0;
    destroyedPlacements = 0;
    G4PhantomParameterisation param;
    CountingNotifier notifier;
    // Set before the geometry is built, or the four registrations would be missed.
    G4PhysicalVolumeStore::SetNotifier(&notifier);
    BuildCountedGeometry(param);
    EXPECT_EQ(notifier.registered, 4);
    ASSERT_EQ(G4PhysicalVolumeStore::GetInstance()->size(), 4u);
    ASSERT_EQ(G4LogicalVolumeStore::GetInstance()->size(), 3u);

    if (physicalFirst) {
      G4PhysicalVolumeStore::Clean();
      G4LogicalVolumeStore::Clean();
    }
    else {
      G4LogicalVolumeStore::Clean();
      G4PhysicalVolumeStore::Clean();
    }
    // The notifier is a local of this round, so the store must let go of it before it is
    // destroyed. Both stores have been cleaned by now, so no deregistration goes uncounted.
    G4PhysicalVolumeStore::SetNotifier(nullptr);

    // Four physical volumes were deregistered but only three destructions are counted, since the
    // phantom is of another class.
    EXPECT_EQ(notifier.deregistered, 4);
    EXPECT_EQ(destroyedLogicals, 3);
    EXPECT_EQ(destroyedPlacements, 3);
    EXPECT_TRUE(G4PhysicalVolumeStore::GetInstance()->empty());
    EXPECT_TRUE(G4LogicalVolumeStore::GetInstance()->empty());
    // An empty container is not enough: a lookup by name must not find a deleted volume either.
    EXPECT_EQ(G4PhysicalVolumeStore::GetInstance()->GetVolume("Box", false), nullptr);
    G4SolidStore::Clean();
  }
  EXPECT_EQ(handler.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, StoreCleaningTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The returned text becomes part of the test's name, so it may hold
                           // only letters, digits and underscores.
                           return info.param ? "PhysicalFirst" : "LogicalFirst";
                         });

// ---------------------------------------------------------------------------
// Placements

TEST_F(GeometryTest, PlacementKeepsTheFrameRotationPointerWithoutOwningIt)
{
  G4LogicalVolume* worldLogical = MakeLogical("World", 100. * mm);
  G4LogicalVolume* boxLogical = MakeLogical("Box");
  MakeWorld(worldLogical);
  // The test keeps ownership of the matrix. The placement receives the bare pointer and must
  // return that same pointer, not the address of a copy.
  auto frameRotation = std::make_unique<G4RotationMatrix>();
  frameRotation->rotateZ(30. * deg);
  const G4ThreeVector t(1., 2., 3.);
  auto* box = new G4PVPlacement(frameRotation.get(), t, boxLogical, "Box", worldLogical, true, 7);

  const G4VPhysicalVolume* constBox = box;
  EXPECT_EQ(box->GetRotation(), frameRotation.get());
  EXPECT_EQ(constBox->GetRotation(), frameRotation.get());
  EXPECT_EQ(box->GetFrameRotation(), frameRotation.get());
  // The two rotations are inverses of each other: the given matrix turns the mother's frame by 30
  // degrees, so the object itself is turned by -30. The translations differ in sign in the same
  // way, t for the object and -t for the frame.
  ExpectSameRotation(box->GetObjectRotationValue(), frameRotation->inverse());
  ExpectSameRotation(*box->GetObjectRotation(), frameRotation->inverse());
  EXPECT_EQ(box->GetTranslation(), t);
  EXPECT_EQ(box->GetObjectTranslation(), t);
  EXPECT_EQ(box->GetFrameTranslation(), -t);
  EXPECT_EQ(box->GetLogicalVolume(), boxLogical);
  EXPECT_EQ(box->GetMotherLogical(), worldLogical);
  EXPECT_TRUE(worldLogical->IsDaughter(box));
  EXPECT_EQ(box->GetCopyNo(), 7);
  EXPECT_TRUE(box->IsMany());
  EXPECT_EQ(box->VolumeType(), kNormal);
  EXPECT_FALSE(box->IsReplicated());
  EXPECT_FALSE(box->IsParameterised());
  EXPECT_EQ(box->GetParameterisation(), nullptr);
  EXPECT_FALSE(box->IsRegularStructure());
  EXPECT_EQ(box->GetRegularStructureId(), 0);

  // A placement has no replication data: what the caller set stays.
  EAxis axis = kRho;
  // The starting values are ones a real replica would not report, so any write by the call would
  // be seen.
  G4int n = -5;
  G4double width = -1.;
  G4double offset = -2.;
  G4bool consuming = false;
  box->GetReplicationData(axis, n, width, offset, consuming);
  EXPECT_EQ(axis, kRho);
  EXPECT_EQ(n, -5);
  EXPECT_FALSE(consuming);

  // Deleting the placement leaves the caller's matrix alone.
  delete box;
  // Had the placement taken ownership, this would touch freed memory and the unique_ptr would then
  // free the matrix a second time.
  frameRotation->rotateX(10. * deg);
  EXPECT_EQ(handler.Count(), 0u);
}

// The four constructors place the same object the same way: the forms with a
// rotation pointer are given the frame rotation, the G4Transform3D forms the
// object's own transformation.
enum class PlacementForm
{
  PointerLogicalMother,
  PointerPhysicalMother,
  TransformLogicalMother,
  TransformPhysicalMother
};

class PlacementFormTest : public GeometryTest, public ::testing::WithParamInterface<PlacementForm>
{
};

TEST_P(PlacementFormTest, DaughterPointsMapToTheMotherAlike)
{
  G4LogicalVolume* worldLogical = MakeLogical("World", 100. * mm);
  G4LogicalVolume* boxLogical = MakeLogical("Box");
  G4PVPlacement* world = MakeWorld(worldLogical);

  // Two turns about different axes do not commute, so a result with the factors in the wrong order
  // differs from the expected one, as does one that uses the inverse by mistake.
  G4RotationMatrix objectRotation;
  objectRotation.rotateX(20. * deg);
  objectRotation.rotateZ(-35. * deg);
  const G4ThreeVector t(4., -5., 6.);
  G4RotationMatrix frameRotation = objectRotation.inverse();
  const G4Transform3D transform(objectRotation, t);

  G4PVPlacement* box = nullptr;
  // The pointer forms receive frameRotation and the transform forms receive objectRotation inside
  // the transform. Swapping them would place the box with the opposite rotation.
  switch (GetParam()) {
    case PlacementForm::PointerLogicalMother:
      box = new G4PVPlacement(&frameRotation, t, boxLogical, "Box", worldLogical, false, 0);
      break;
    case PlacementForm::PointerPhysicalMother:
      box = new G4PVPlacement(&frameRotation, t, "Box", boxLogical, world, false, 0);
      break;
    case PlacementForm::TransformLogicalMother:
      box = new G4PVPlacement(transform, boxLogical, "Box", worldLogical, false, 0);
      break;
    case PlacementForm::TransformPhysicalMother:
      box = new G4PVPlacement(transform, "Box", boxLogical, world, false, 0);
      break;
  }

  const G4ThreeVector local(1., 2., 3.);
  // A point of the box is carried to the mother by rotating it and then adding the translation.
  // The expected side uses the test's own matrix, so it does not depend on which constructor ran.
  ExpectSamePoint(box->GetObjectRotationValue() * local + box->GetTranslation(),
                  objectRotation * local + t);
  // Checked with ASSERT because the next line follows the pointer. For the pointer forms it is the
  // test's matrix, for the transform forms one that the volume made itself.
  ASSERT_NE(box->GetRotation(), nullptr);
  ExpectSameRotation(*box->GetRotation(), frameRotation);
  EXPECT_EQ(box->GetMotherLogical(), worldLogical);
  EXPECT_TRUE(worldLogical->IsDaughter(box));
  EXPECT_EQ(handler.Count(), 0u);
}

std::string PlacementFormName(const ::testing::TestParamInfo<PlacementForm>& info)
{
  switch (info.param) {
    case PlacementForm::PointerLogicalMother:
      return "PointerLogicalMother";
    case PlacementForm::PointerPhysicalMother:
      return "PointerPhysicalMother";
    case PlacementForm::TransformLogicalMother:
      return "TransformLogicalMother";
    case PlacementForm::TransformPhysicalMother:
      return "TransformPhysicalMother";
  }
  // Each enumerator returns above. This line serves values outside the enumeration and gives every
  // path a result.
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(AllConstructors, PlacementFormTest,
                         ::testing::Values(PlacementForm::PointerLogicalMother,
                                           PlacementForm::PointerPhysicalMother,
                                           PlacementForm::TransformLogicalMother,
                                           PlacementForm::TransformPhysicalMother),
                         PlacementFormName);

TEST_F(GeometryTest, TransformPlacementOwnsACopyOfTheInverseRotation)
{
  G4LogicalVolume* worldLogical = MakeLogical("World", 100. * mm);
  G4LogicalVolume* boxLogical = MakeLogical("Box");
  MakeWorld(worldLogical);
  G4RotationMatrix objectRotation;
  objectRotation.rotateY(40. * deg);
  auto* box = new G4PVPlacement(G4Transform3D(objectRotation, G4ThreeVector()), boxLogical, "Box",
                                worldLogical, false, 0);
  // Changing the caller's matrix afterwards does not move the volume.
  objectRotation.rotateY(10. * deg);
  // Built from its own angle instead of by inverting objectRotation, which stands at 50 degrees by
  // now. A volume that shared the caller's matrix could not give the -40 expected here.
  G4RotationMatrix expected;
  expected.rotateY(-40. * deg);
  ExpectSameRotation(*box->GetRotation(), expected);
  delete box;  // frees the copy (checked under the sanitizers)
}

TEST_F(GeometryTest, PlacingAVolumeInsideItselfIsReportedAndLinkedAllTheSame)
{
  G4LogicalVolume* boxLogical = MakeLogical("Box");
  // The same logical volume serves as content and as mother. The handler lets the constructor go
  // on after the fatal report, and only therefore can the link be looked at.
  auto* box = new G4PVPlacement(nullptr, G4ThreeVector(), boxLogical, "Box", boxLogical, false, 0);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].description, "Cannot place a volume inside itself!");
  ExpectOneReport("G4PVPlacement::G4PVPlacement()", "GeomVol0002", FatalException);
  EXPECT_EQ(boxLogical->GetNoDaughters(), 1u);
  EXPECT_EQ(box->GetMotherLogical(), boxLogical);
  // Deleting it unlinks it again, so that the stores can be cleaned.
  delete box;
  EXPECT_EQ(boxLogical->GetNoDaughters(), 0u);
}

// ---------------------------------------------------------------------------
// Replicas and parameterised volumes

TEST_F(GeometryTest, ReplicaConsumesItsMother)
{
  G4LogicalVolume* slabs = MakeLogical("Slabs");
  G4LogicalVolume* slabLogical = MakeLogical("Slab", 1. * mm);
  // Ten slices of 2 mm fill the 20 mm that the mother measures along z (half length 10 mm). The
  // offset is merely stored and returned.
  auto* replica = new G4PVReplica("Slab", slabLogical, slabs, kZAxis, 10, 2. * mm, -1. * mm);

  // Every starting value differs from the expected one, so each of the five checks fails unless
  // the call really wrote its argument.
  EAxis axis = kUndefined;
  G4int n = 0;
  G4double width = 0.;
  G4double offset = 0.;
  G4bool consuming = false;
  replica->GetReplicationData(axis, n, width, offset, consuming);
  EXPECT_EQ(axis, kZAxis);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(width, 2. * mm);
  EXPECT_EQ(offset, -1. * mm);
  EXPECT_TRUE(consuming);
  EXPECT_EQ(replica->VolumeType(), kReplica);
  EXPECT_TRUE(replica->IsReplicated());
  EXPECT_FALSE(replica->IsParameterised());
  EXPECT_EQ(replica->GetMultiplicity(), 10);
  EXPECT_EQ(replica->GetMotherLogical(), slabs);
  EXPECT_TRUE(slabs->IsDaughter(replica));

  // A structure counts as regular as soon as its id is not zero. The id is set by the caller and
  // does not follow from the kind of volume.
  EXPECT_FALSE(replica->IsRegularStructure());
  replica->SetRegularStructureId(1);
  EXPECT_TRUE(replica->IsRegularStructure());
  EXPECT_EQ(replica->GetRegularStructureId(), 1);
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(GeometryTest, ParameterisedVolumeDoesNotConsumeAndKeepsItsParameterisation)
{
  G4LogicalVolume* container = MakeLogical("Container");
  G4LogicalVolume* voxelLogical = MakeLogical("Voxel", 1. * mm);
  G4PhantomParameterisation param;
  // The parameterisation is left without voxels or materials: the test asks for the stored
  // replication data and the pointer, not for any single copy.
  auto* phantom = new G4PVParameterised("Phantom", voxelLogical, container, kXAxis, 64, &param);
  // The queries go through the base class, as a caller that knows only physical volumes would make
  // them, so they must reach the overrides of the parameterised class.
  G4VPhysicalVolume* asPhysical = phantom;

  EAxis axis = kUndefined;
  G4int n = 0;
  // Width and offset start at -1 and consuming at true, so the zeros and the false below must come
  // from the call.
  G4double width = -1.;
  G4double offset = -1.;
  G4bool consuming = true;
  asPhysical->GetReplicationData(axis, n, width, offset, consuming);
  EXPECT_EQ(axis, kXAxis);
  EXPECT_EQ(n, 64);
  EXPECT_EQ(width, 0.);
  EXPECT_EQ(offset, 0.);
  EXPECT_FALSE(consuming);
  EXPECT_EQ(asPhysical->VolumeType(), kParameterised);
  EXPECT_TRUE(asPhysical->IsReplicated());
  EXPECT_TRUE(asPhysical->IsParameterised());
  EXPECT_EQ(asPhysical->GetParameterisation(), &param);
  EXPECT_EQ(asPhysical->GetMultiplicity(), 64);
  EXPECT_TRUE(container->IsDaughter(phantom));

  phantom->SetRegularStructureId(1);
  EXPECT_EQ(asPhysical->GetRegularStructureId(), 1);
  EXPECT_TRUE(asPhysical->IsRegularStructure());
  EXPECT_EQ(handler.Count(), 0u);
}

// Bad set-ups of replicated volumes: the reports, in order, each with its
// origin, code and a piece of its text.
struct ExpectedReport
{
  const char* origin;
  const char* code;
  const char* text;
};

struct ReplicaMisuse
{
  const char* name;
  // Called by the test with a fresh mother that has no daughters yet and a fresh daughter. It
  // makes the faulty volumes and leaves their deletion to the stores.
  std::function<void(G4LogicalVolume* mother, G4LogicalVolume* daughter)> build;
  std::vector<ExpectedReport> reports;
};

// GoogleTest finds this function by argument lookup and uses it to describe the parameter, so a
// failure shows the case name instead of the raw bytes of the struct.
void PrintTo(const ReplicaMisuse& misuse, std::ostream* os)
{
  *os << misuse.name;
}

class ReplicaMisuseTest : public GeometryTest, public ::testing::WithParamInterface<ReplicaMisuse>
{
};

TEST_P(ReplicaMisuseTest, IsReported)
{
  G4LogicalVolume* mother = MakeLogical("Mother");
  G4LogicalVolume* daughter = MakeLogical("Daughter", 1. * mm);
  GetParam().build(mother, daughter);
  const std::vector<ExpectedReport>& expected = GetParam().reports;
  // Stops the test when the counts differ, because the loop indexes the recorded reports with the
  // positions of the expected ones.
  ASSERT_EQ(handler.Count(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ExceptionReport& report = handler.Reports()[i];
    EXPECT_EQ(report.origin, expected[i].origin) << "report " << i;
    EXPECT_EQ(report.code, expected[i].code) << "report " << i;
    EXPECT_EQ(report.severity, FatalException) << "report " << i;
    // Only a piece of the text is searched for, because the full description can hold details such
    // as volume names. Severity has no field in ExpectedReport: every case in the table is fatal.
    EXPECT_NE(report.description.find(expected[i].text), std::string::npos)
        << "report " << i << ": " << report.description;
  }
  handler.Clear();
}

G4PhantomParameterisation& SharedParam()
{
  // The volumes built by the table's functions outlive those functions and are deleted in
  // TearDown. A static object is still there for as long as they point to it.
  static G4PhantomParameterisation param;
  return param;
}

// This report and the next come from the mother when a daughter is added. The third comes from the
// replica's own constructor, so one bad volume can give two reports and their order matters.
const ExpectedReport kMixedKinds = {"G4LogicalVolume::AddDaughter()", "GeomMgt0002",
                                    "Cannot mix placements and external physical volumes !"};
const ExpectedReport kNextToReplica = {
    "G4LogicalVolume::AddDaughter()", "GeomMgt0002",
    "Replica or parameterised volume must be the only daughter!"};
const ExpectedReport kNotOnlyDaughter = {"G4PVReplica::G4PVReplica()", "GeomVol0002",
                                         "must be the only daughter !"};

const ReplicaMisuse replicaMisuses[] = {
    // The replica links first, then finds a sister; the parameterised volume
    // looks for one (and names it) before it links.
    {"ReplicaNextToAPlacement",
     [](G4LogicalVolume* mother, G4LogicalVolume* daughter) {
       new G4PVPlacement(nullptr, G4ThreeVector(), daughter, "Placed", mother, false, 0);
       new G4PVReplica("Replica", daughter, mother, kXAxis, 2, 1.);
     },
     {kMixedKinds, kNotOnlyDaughter}},
    {"ParameterisedNextToAPlacement",
     [](G4LogicalVolume* mother, G4LogicalVolume* daughter) {
       new G4PVPlacement(nullptr, G4ThreeVector(), daughter, "Placed", mother, false, 0);
       new G4PVParameterised("Phantom", daughter, mother, kXAxis, 2, &SharedParam());
     },
     {{"G4PVReplica::G4PVReplica()", "GeomVol0002", "Existing 'sister': Placed"}, kMixedKinds}},
    {"PlacementNextToAParameterised",
     [](G4LogicalVolume* mother, G4LogicalVolume* daughter) {
       new G4PVParameterised("Phantom", daughter, mother, kXAxis, 2, &SharedParam());
       // The placement does not look for sisters itself, so the mother's complaint is the only
       // report here. A second replica in the same position gives two.
       new G4PVPlacement(nullptr, G4ThreeVector(), daughter, "Placed", mother, false, 0);
     },
     {kNextToReplica}},
    {"SecondReplica",
     [](G4LogicalVolume* mother, G4LogicalVolume* daughter) {
       new G4PVReplica("First", daughter, mother, kXAxis, 2, 1.);
       // The mother complains first, while linking, because it already holds a replica. The
       // constructor then finds more than one daughter and complains again.
       new G4PVReplica("Second", daughter, mother, kXAxis, 2, 1.);
     },
     {kNextToReplica, kNotOnlyDaughter}},
    {"ReplicaWithoutMother",
     [](G4LogicalVolume*, G4LogicalVolume* daughter) {
       // The cast is needed because a plain null pointer would fit both the logical and the
       // physical mother overload. The two answer differently: here the mother is missing, while a
       // null physical mother means the world.
       new G4PVReplica("Replica", daughter, static_cast<G4LogicalVolume*>(nullptr), kXAxis, 2, 1.);
     },
     {{"G4PVReplica::G4PVReplica()", "GeomVol0002",
       "NULL pointer specified as mother volume for Replica."}}},
    {"ReplicaInWorld",
     [](G4LogicalVolume*, G4LogicalVolume* daughter) {
       new G4PVReplica("Replica", daughter, static_cast<G4VPhysicalVolume*>(nullptr), kXAxis, 2,
                       1.);
     },
     {{"G4PVReplica::G4PVReplica()", "GeomVol0002",
       "The world volume cannot be sliced or parameterised !"}}},
    {"ReplicaInsideItself",
     [](G4LogicalVolume* mother, G4LogicalVolume*) {
       new G4PVReplica("Replica", mother, mother, kXAxis, 2, 1.);
     },
     {{"G4PVReplica::G4PVReplica()", "GeomVol0002", "Cannot place a volume inside itself!"}}},
    {"NoReplicas",
     [](G4LogicalVolume* mother, G4LogicalVolume* daughter) {
       new G4PVReplica("Replica", daughter, mother, kXAxis, 0, 1.);
     },
     {{"G4PVReplica::CheckAndSetParameters()", "GeomVol0002", "Illegal number of replicas."}}},
    {"NegativeWidth",
     [](G4LogicalVolume* mother, G4LogicalVolume* daughter) {
       new G4PVReplica("Replica", daughter, mother, kXAxis, 2, -1.);
     },
     {{"G4PVReplica::CheckAndSetParameters()", "GeomVol0002", "Width must be positive."}}},
    {"UnknownAxis",
     [](G4LogicalVolume* mother, G4LogicalVolume* daughter) {
       // The number of copies and the width are valid here, so the axis alone is to blame. The
       // neighbouring cases likewise spoil one value each.
       new G4PVReplica("Replica", daughter, mother, kRadial3D, 2, 1.);
     },
     {{"G4PVReplica::CheckAndSetParameters()", "GeomVol0002", "Unknown axis of replication."}}},
    {"ParameterisedWithoutCopies",
     [](G4LogicalVolume* mother, G4LogicalVolume* daughter) {
       // A parameterised volume goes through the same parameter check as a replica. The undefined
       // axis is legal for it, so the zero count gives the one report.
       new G4PVParameterised("Phantom", daughter, mother, kUndefined, 0, &SharedParam());
     },
     {{"G4PVReplica::CheckAndSetParameters()", "GeomVol0002", "Illegal number of replicas."}}},
    {"NegativeNumberOfCopies",
     [](G4LogicalVolume* mother, G4LogicalVolume* daughter) {
       new G4PVParameterised("Phantom", daughter, mother, kXAxis, -1, &SharedParam());
     },
     {{"G4PVReplica::CheckAndSetParameters()", "GeomVol0002", "Illegal number of replicas."}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplicaMisuseTest, ::testing::ValuesIn(replicaMisuses),
                         [](const ::testing::TestParamInfo<ReplicaMisuse>& info) {
                           // The names in the table are plain words without spaces, because they
                           // become test names, and they must differ from each other.
                           return std::string(info.param.name);
                         });

// Without a mother, or inside itself, a replica is not linked (its
// replication data is then left unset: Geant4 leaves it undefined).
TEST_F(GeometryTest, MisplacedReplicasAreNotLinked)
{
  G4LogicalVolume* mother = MakeLogical("Mother");
  auto* orphan =
      new G4PVReplica("Orphan", mother, static_cast<G4LogicalVolume*>(nullptr), kZAxis, 4, 2.);
  // Both constructors get valid numbers, so each makes exactly one report, about its mother. That
  // gives the total of two below.
  auto* inItself = new G4PVReplica("InItself", mother, mother, kZAxis, 4, 2.);
  EXPECT_EQ(orphan->GetMotherLogical(), nullptr);
  EXPECT_EQ(inItself->GetMotherLogical(), nullptr);
  EXPECT_EQ(mother->GetNoDaughters(), 0u);
  EXPECT_EQ(handler.Count(), 2u);
}

// The rotation of a phi slice differs from copy to copy, so the replica needs a matrix of its own
// to hold the current one, and it starts as the identity. Four slices of 90 degrees make the full
// turn.
TEST_F(GeometryTest, PhiReplicaGetsARotationOfItsOwn)
{
  G4LogicalVolume* mother = MakeLogical("Mother");
  auto* slices =
      new G4PVReplica("Slices", MakeLogical("Slice", 1. * mm), mother, kPhi, 4, 90. * deg);
  ASSERT_NE(slices->GetRotation(), nullptr);
  EXPECT_TRUE(slices->GetRotation()->isIdentity());
  // The bars get a mother of their own, since a second replica in the first mother would be
  // reported. Along a straight axis the copies are only shifted, so there is no matrix.
  auto* bars =
      new G4PVReplica("Bars", MakeLogical("Bar", 1. * mm), MakeLogical("Other"), kXAxis, 4, 1.);
  EXPECT_EQ(bars->GetRotation(), nullptr);
  EXPECT_EQ(handler.Count(), 0u);
}

// ---------------------------------------------------------------------------
// Mass

// Densities in g/cm3 so that the expected masses are plain products of
// volumes (mm3) and densities. The materials live to the end of the program:
// Geant4 cannot construct a material once one has been deleted.
G4Material* TestMaterial(const G4String& name, G4double gramPerCm3)
{
  // The quiet lookup lets tests that use the same name share one material, whichever runs first,
  // without a report when it does not exist yet.
  G4Material* existing = G4Material::GetMaterial(name, false);
  return existing != nullptr ? existing
                             : new G4Material(name, 1., 1.008 * g / mole, gramPerCm3 * g / cm3);
}

TEST_F(GeometryTest, MassSubtractsDaughterVolumesAndAddsTheirMasses)
{
  G4Material* light = TestMaterial("MassLight", 1.);
  G4Material* heavy = TestMaterial("MassHeavy", 5.);
  // The world has a side of 20 mm and a volume of 8000 mm3; the box has a side of 2 mm and 8 mm3.
  // These two numbers return in every expected mass below.
  auto* worldLogical = new G4LogicalVolume(new G4Box("W", 10., 10., 10.), light, "World");
  auto* boxLogical = new G4LogicalVolume(new G4Box("B", 1., 1., 1.), heavy, "Box");
  MakeWorld(worldLogical);
  new G4PVPlacement(nullptr, G4ThreeVector(), boxLogical, "Box", worldLogical, false, 0);
  const G4double unit = g / cm3;

  // The box's 8 mm3 are taken out of the light world and put back at density 5: 8000 - 8 + 40 =
  // 8032. Dividing by the density unit leaves mm3 times g/cm3.
  EXPECT_NEAR(worldLogical->GetMass() / unit, 8000. - 8. + 40., 1e-9);
  // The first argument forces a new computation. The second leaves out the daughters' masses, yet
  // their volume is still subtracted, so this is the world's own material alone: 7992.
  EXPECT_NEAR(worldLogical->GetMass(true, false) / unit, 8000. - 8., 1e-9);
  // The material passed in replaces the world's own. With the box already heavy, 7992 x 5 plus 8 x
  // 5 gives 40000, and this forced result is what the cache now holds.
  EXPECT_NEAR(worldLogical->GetMass(true, true, heavy) / unit, 40000., 1e-9);

  // The result is cached until a forced computation, or until the volume's
  // own material, solid or daughters change; a daughter's material is not
  // one of those.
  boxLogical->SetMaterial(light);
  EXPECT_NEAR(worldLogical->GetMass() / unit, 40000., 1e-9);
  // Forcing sees the light box at last: 7992 + 8 = 8000. The call before it still gave the cached
  // 40000.
  EXPECT_NEAR(worldLogical->GetMass(true) / unit, 8000., 1e-9);
  worldLogical->SetMaterial(heavy);
  // No force is needed here, because changing the world's own material dropped the cached value.
  // The heavy world loses 40 and gains the light box's 8, giving 39968.
  EXPECT_NEAR(worldLogical->GetMass() / unit, 40000. - 40. + 8., 1e-9);
  EXPECT_EQ(handler.Count(), 0u);

  // Without a material there is no density: the call reports a fatal error and, as the handler
  // returns, answers zero.
  auto* bare = new G4LogicalVolume(new G4Box("N", 1., 1., 1.), nullptr, "Bare");
  EXPECT_EQ(bare->GetMass(), 0.);
  ExpectOneReport("G4LogicalVolume::GetMass()", "GeomMgt0002", FatalException);
}

TEST_F(GeometryTest, MassCountsEachCopyOfAParameterisedDaughterWithItsOwnMaterial)
{
  G4Material* light = TestMaterial("MassLight", 1.);
  std::vector<G4Material*> materials{TestMaterial("MassVoxelA", 2.),
                                     TestMaterial("MassVoxelB", 3.)};
  // The order is reversed on purpose: copy 0 is made of the second material, with density 3, and
  // copy 1 of the first, with density 2.
  std::vector<std::size_t> indices{1, 0};
  auto* containerLogical = new G4LogicalVolume(new G4Box("C", 2., 1., 1.), light, "Container");
  auto* voxelLogical = new G4LogicalVolume(new G4Box("V", 1., 1., 1.), light, "Voxel");
  G4PhantomParameterisation param;
  param.SetVoxelDimensions(1., 1., 1.);
  param.SetNoVoxels(2, 1, 1);
  param.SetMaterials(materials);
  param.SetMaterialIndices(indices.data());
  param.BuildContainerSolid(containerLogical->GetSolid());
  new G4PVParameterised("Phantom", voxelLogical, containerLogical, kUndefined, 2, &param);

  // The container holds 4 x 2 x 2 = 16 mm3 and its two voxels of 8 mm3 fill it, so its own
  // material adds nothing. What remains is 24 + 16 = 40. Using the voxel volume's own light
  // material for both copies would give 16 instead.
  EXPECT_NEAR(containerLogical->GetMass() / (g / cm3), 16. - 2 * 8. + 8. * 3. + 8. * 2., 1e-9);
  EXPECT_EQ(handler.Count(), 0u);
}

// ---------------------------------------------------------------------------
// Phantom parameterisation

// A 3 x 2 x 4 phantom of voxels with half widths 0.5, 1 and 2 mm in its
// container, three materials, and one material index per voxel.
class PhantomTest : public GeometryTest
{
 protected:
  // The steps build on each other: the grid comes first, the container is built from it, and the
  // phantom is placed last with 24 = 3 x 2 x 4 copies. The container's half lengths 1.5, 2 and 8
  // are the counts times the voxel half widths, so the voxels fill it exactly.
  void SetUp() override
  {
    for (const char* name : {"PhantomAir", "PhantomWater", "PhantomBone"}) {
      materials.push_back(TestMaterial(name, 1.));
    }
    for (std::size_t copyNo = 0; copyNo < indices.size(); ++copyNo) {
      // The index repeats 0, 1, 2 along the copy numbers, so copy 4 has material 1 and copies 5
      // and 23 have material 2. The tests below rely on these values.
      indices[copyNo] = copyNo % 3;
    }
    param.SetVoxelDimensions(0.5 * mm, 1. * mm, 2. * mm);
    param.SetNoVoxels(3, 2, 4);
    param.SetMaterials(materials);
    // Only the address is handed over. The vector must therefore keep its size, as growing it
    // could move the elements away from under the parameterisation.
    param.SetMaterialIndices(indices.data());

    containerLogical =
        new G4LogicalVolume(new G4Box("Container", 1.5, 2., 8.), nullptr, "Container");
    voxelLogical = new G4LogicalVolume(new G4Box("Voxel", 0.5, 1., 2.), nullptr, "Voxel");
    container = new G4PVPlacement(nullptr, G4ThreeVector(), "Container", containerLogical, nullptr,
                                  false, 0);
    param.BuildContainerSolid(container);
    phantom =
        new G4PVParameterised("Phantom", voxelLogical, containerLogical, kUndefined, 24, &param);
  }

  std::vector<G4Material*> materials;
  // Round brackets make 24 zeros; braces would make a vector with the single element 24.
  std::vector<std::size_t> indices = std::vector<std::size_t>(24);
  G4PhantomParameterisation param;
  G4LogicalVolume* containerLogical = nullptr;
  G4LogicalVolume* voxelLogical = nullptr;
  G4VPhysicalVolume* container = nullptr;
  G4PVParameterised* phantom = nullptr;
};

TEST_F(PhantomTest, GridDescriptionIsKept)
{
  EXPECT_EQ(param.GetNoVoxelsX(), 3u);
  EXPECT_EQ(param.GetNoVoxelsY(), 2u);
  EXPECT_EQ(param.GetNoVoxelsZ(), 4u);
  EXPECT_EQ(param.GetNoVoxels(), 24u);
  EXPECT_EQ(param.GetVoxelHalfX(), 0.5);
  EXPECT_EQ(param.GetVoxelHalfY(), 1.);
  EXPECT_EQ(param.GetVoxelHalfZ(), 2.);
  EXPECT_EQ(param.GetMaterials(), materials);
  // This compares addresses, not values: the parameterisation must hold the very array it was
  // given.
  EXPECT_EQ(param.GetMaterialIndices(), indices.data());
  EXPECT_EQ(param.GetContainerSolid(), containerLogical->GetSolid());
  EXPECT_TRUE(param.SkipEqualMaterials());
}

struct VoxelCase
{
  // With 3 voxels in x and 2 in y, the copy number is ix + 3 * iy + 6 * iz. The voxel 1, 1, 2 is
  // thus copy 1 + 3 + 12 = 16.
  std::size_t ix, iy, iz;
  G4int copyNo;
  G4ThreeVector centre;
};

TEST_F(PhantomTest, CopyNumbersRunXFastestAndTranslationsAreVoxelCentres)
{
  const VoxelCase cases[] = {
      {0, 0, 0, 0, {-1., -1., -6.}}, {1, 0, 0, 1, {0., -1., -6.}},  {2, 0, 0, 2, {1., -1., -6.}},
      {0, 1, 0, 3, {-1., 1., -6.}},  {0, 0, 1, 6, {-1., -1., -2.}}, {1, 1, 2, 16, {0., 1., 2.}},
      {2, 1, 3, 23, {1., 1., 6.}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("copy number " + std::to_string(c.copyNo));
    EXPECT_EQ(param.GetTranslation(c.copyNo), c.centre);
    // The result is written into the phantom itself: one volume object stands for all voxels and
    // takes the position of the copy last asked for. Voxels are only shifted, so it has no
    // rotation.
    param.ComputeTransformation(c.copyNo, phantom);
    EXPECT_EQ(phantom->GetTranslation(), c.centre);
    EXPECT_EQ(phantom->GetRotation(), nullptr);
    EXPECT_EQ(param.GetMaterialIndex(c.ix, c.iy, c.iz), indices[c.copyNo]);
  }
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(PhantomTest, MaterialsComeFromTheUnownedIndexArray)
{
  EXPECT_EQ(param.GetMaterialIndex(std::size_t{4}), 1u);
  EXPECT_EQ(param.GetMaterial(std::size_t{5}), materials[2]);
  // The voxel 2, 1, 3 is copy 2 + 3 + 18 = 23, the last one, so both ways of naming a voxel must
  // lead to the same entry of the array.
  EXPECT_EQ(param.GetMaterial(2, 1, 3), materials[indices[23]]);
  EXPECT_EQ(param.ComputeMaterial(5, phantom), materials[2]);
  // The voxels differ in material and position but not in shape, so the solid is that of the voxel
  // volume.
  EXPECT_EQ(param.ComputeSolid(5, phantom), voxelLogical->GetSolid());

  // The array is read where it is, not copied.
  indices[4] = 2;
  EXPECT_EQ(param.GetMaterialIndex(std::size_t{4}), 2u);
  EXPECT_EQ(param.GetMaterial(std::size_t{4}), materials[2]);

  // Without an index array every voxel is of the first material.
  param.SetMaterialIndices(nullptr);
  EXPECT_EQ(param.GetMaterialIndex(std::size_t{4}), 0u);
  EXPECT_EQ(param.GetMaterial(std::size_t{23}), materials[0]);
  EXPECT_EQ(handler.Count(), 0u);
}

// Geant4 checks a translation's copy number, and again when it splits it
// into voxel indices; what it computes from a bad one is not defined here.
// (The stand-in's answers to bad copy numbers are checked with its own tests.)
TEST_F(PhantomTest, OutOfRangeCopyNumbersAreReportedOnEachCheck)
{
  // The values are the one just below the range, the first one past its end, and the largest
  // integer.
  for (const G4int copyNo : {-1, 24, std::numeric_limits<G4int>::max()}) {
    SCOPED_TRACE("copy number " + std::to_string(copyNo));
    (void)param.GetTranslation(copyNo);
    // One call makes two identical reports, one for each check, and execution continues between
    // them because the handler returns. The count is asserted first so that the loop cannot pass
    // on an empty list.
    ASSERT_EQ(handler.Count(), 2u);
    for (const ExceptionReport& report : handler.Reports()) {
      EXPECT_EQ(report.origin, "G4PhantomParameterisation::CheckCopyNo()");
      EXPECT_EQ(report.code, "GeomNav0002");
      EXPECT_EQ(report.severity, FatalErrorInArgument);
      EXPECT_EQ(report.description, "Copy number is negative or too big!\n        Copy number: " +
                                        std::to_string(copyNo) +
                                        "\n        Total number of voxels: 24");
    }
    handler.Clear();
  }
  // Copy 23 is the last valid number and must pass without a report, which fixes the upper limit
  // between 23 and 24.
  EXPECT_EQ(param.GetTranslation(23), G4ThreeVector(1., 1., 6.));
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(PhantomTest, VoxelCountsAreTakenAsGiven)
{
  // No check: the total is the product as std::size_t arithmetic gives it.
  const std::size_t huge = std::size_t{1} << 40;
  // With a 64-bit std::size_t the product 2^40 x 2^40 x 2 is 2^81, a multiple of 2^64, and so
  // wraps to zero. The single counts are kept as they were given.
  param.SetNoVoxels(huge, huge, 2);
  EXPECT_EQ(param.GetNoVoxelsX(), huge);
  EXPECT_EQ(param.GetNoVoxels(), 0u);
  EXPECT_EQ(handler.Count(), 0u);
}

struct FillCase
{
  const char* name;
  G4ThreeVector excess;  // container half lengths minus the voxels' extent
  int reports;
  // Left empty in the cases without a report, where neither it nor the severity is looked at.
  const char* code;
  G4ExceptionSeverity severity;
};

TEST_F(PhantomTest, VoxelsThatDoNotFillTheContainerAreReported)
{
  const G4double tolerance = 1e-9 * mm;
  // The cases lie on both sides of two limits: a deviation of 0.2 tolerances passes, 0.5 is a
  // warning and 2 is fatal. The sign does not matter, since a container too short is treated like
  // one too long. A voxel in z is 4 mm wide, hence the last entry.
  const FillCase cases[] = {
      {"exact", {0., 0., 0.}, 0, "", JustWarning},
      {"within a quarter tolerance", {0.2 * tolerance, -0.2 * tolerance, 0.}, 0, "", JustWarning},
      {"half a tolerance in y", {0., 0.5 * tolerance, 0.}, 1, "GeomNav1002", JustWarning},
      {"half a tolerance short in z", {0., 0., -0.5 * tolerance}, 1, "GeomNav1002", JustWarning},
      {"two tolerances in x", {2. * tolerance, 0., 0.}, 1, "GeomNav0002", FatalException},
      {"a voxel short in z", {0., 0., -4.}, 1, "GeomNav0002", FatalException},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The container's half lengths are passed as numbers, so the solid built in SetUp stays as it
    // is and all cases can use the same phantom.
    param.CheckVoxelsFillContainer(1.5 + c.excess.x(), 2. + c.excess.y(), 8. + c.excess.z());
    ASSERT_EQ(handler.Count(), static_cast<std::size_t>(c.reports));
    if (c.reports == 1) {
      const ExceptionReport& report = handler.Reports()[0];
      EXPECT_EQ(report.origin, "G4PhantomParameterisation::CheckVoxelsFillContainer()");
      EXPECT_EQ(report.code, c.code);
      EXPECT_EQ(report.severity, c.severity);
      // The report has to name the container's solid, so that a user with several phantoms can
      // tell which one is meant.
      EXPECT_NE(report.description.find("Container"), std::string::npos) << report.description;
    }
    handler.Clear();
  }
}

struct ReplicaNoCase
{
  const char* name;
  G4ThreeVector point;
  // Matters for points on or very near a wall, where it decides which of the two neighbours owns
  // the point. A zero direction is used where it should play no part.
  G4ThreeVector direction;
  G4int copyNo;
  std::vector<std::string> codes;  // of the reports, in order
};

// Voxel half widths 0.5, 1 and 2 mm: walls every 1, 2 and 4 mm from -1.5,
// -2 and -8. A point within a tolerance times the half width above a wall,
// moving backwards, belongs to the voxel before; an index beyond the grid is
// brought back, silently when the point lies on one of the upper walls.
TEST_F(PhantomTest, ReplicaNumberOfAPointFollowsGeant4sRules)
{
  const G4double tol = 1e-9 * mm;
  // The expected numbers combine one index per axis. For voxel 16, x is (0.1 + 1.5) / 1 = 1.6, y
  // is (0.3 + 2) / 2 = 1.15 and z is (1 + 8) / 4 = 2.25, truncated to 1, 1 and 2. A point far
  // below x keeps its y and z indices: 0 + 3 + 12 = 15.
  const ReplicaNoCase cases[] = {
      {"inside voxel 0", {-1.2, -1.5, -7.}, {1., 0., 0.}, 0, {}},
      {"inside voxel 16", {0.1, 0.3, 1.}, {0., 0., 1.}, 16, {}},
      {"x wall, moving up", {-0.5, -1., -6.}, {1., 0., 0.}, 1, {}},
      // Half a voxel width is 0.5 mm: the backward band is half a tolerance.
      {"x wall, moving down", {-0.5, -1., -6.}, {-1., 0., 0.}, 1, {}},
      {"just below an x wall", {-0.5 - 0.5 * tol, -1., -6.}, {1., 0., 0.}, 1, {}},
      {"y wall, moving down", {-1., 0., -6.}, {0., -1., 0.}, 0, {}},
      {"y wall, moving up", {-1., 0., -6.}, {0., 1., 0.}, 3, {}},
      {"z wall, a tolerance above, moving down", {-1., -1., -4. + tol}, {0., 0., -1.}, 0, {}},
      {"z wall, moving up", {-1., -1., 4.}, {0., 0., 1.}, 18, {}},
      {"upper corner, moving out", {1.5, 2., 8.}, {1., 1., 1.}, 23, {}},
      {"lower corner, moving in", {-1.5, -2., -8.}, {1., 1., 1.}, 0, {}},
      {"beyond +x", {1.5 + 2 * tol, -1., -6.}, {0., 0., 0.}, 2, {"GeomNav1002"}},
      {"beyond +x on the +y wall", {1.5 + 2 * tol, 2., -6.}, {0., 0., 0.}, 5, {}},
      {"beyond -x", {-100., 0., 0.}, {0., 0., 0.}, 15, {"GeomNav1002"}},
      // Indices are truncated towards zero: a little below the lower wall is
      // still voxel 0.
      {"a little below -z", {0., 0., -8.1}, {0., 0., 0.}, 4, {}},
      {"beyond all three",
       {7., -9., 100.},
       {0., 0., 1.},
       2 + 0 + 18,
       {"GeomNav0003", "GeomNav1002"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(param.GetReplicaNo(c.point, c.direction), c.copyNo);
    // Checked before the loop, so that a missing report stops the test instead of being read past
    // the end of the list.
    ASSERT_EQ(handler.Count(), c.codes.size());
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_EQ(handler.Reports()[i].code, c.codes[i]);
      // The severity follows from the code in this table, so it needs no field of its own:
      // GeomNav0003 is an error in the argument, and the other code is a warning that the index
      // was brought back into the grid.
      EXPECT_EQ(handler.Reports()[i].severity,
                c.codes[i] == "GeomNav0003" ? FatalErrorInArgument : JustWarning);
    }
    handler.Clear();
  }
}
}  // namespace
