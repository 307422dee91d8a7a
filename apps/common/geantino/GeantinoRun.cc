/*
 * Sends geantinos through a voxel geometry and records, ray by ray, which voxels were crossed and
 * over what length. Shoot points the file-wide shot at the rays and at an equally long vector of
 * traces, then runs one event per ray; RayGun and CrossingRecorder both use the event number as
 * index. Trace i therefore belongs to ray i whichever thread took it, and no lock is needed.
 * Helpers outside the class make random rays that aim into a box and supply an empty stand-by data
 * file when its environment variable is unset.
 */
#include "GeantinoRun.hh"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <utility>

#include "G4Event.hh"
#include "G4EventManager.hh"
#include "G4Geantino.hh"
#include "G4ParticleGun.hh"
#include "G4RegularNavigationHelper.hh"
#include "G4RunManager.hh"
#include "G4RunManagerFactory.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "G4UserSteppingAction.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VTouchable.hh"
#include "G4VUserActionInitialization.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserPhysicsList.hh"
#include "G4VUserPrimaryGeneratorAction.hh"
#include "G4ios.hh"

namespace
{
constexpr const char* kEnsdfStateFile = "ENSDFSTATE.dat";

// The rays of the run in progress and the traces they fill: written by the
// master before BeamOn, each trace by the one thread that takes its event.
struct ShotInProgress
{
  // Both point at vectors that live in or above Shoot, and are null outside a run.
  const std::vector<GeantinoRay>* rays = nullptr;
  std::vector<GeantinoTrace>* traces = nullptr;
};
ShotInProgress shot;

class WorldConstruction : public G4VUserDetectorConstruction
{
 public:
  explicit WorldConstruction(GeantinoRun::WorldBuilder build) : build(std::move(build)) {}
  G4VPhysicalVolume* Construct() override { return build(); }

 private:
  GeantinoRun::WorldBuilder build;
};

// Geantinos and their transportation, nothing else.
class GeantinoPhysics : public G4VUserPhysicsList
{
 public:
  void ConstructParticle() override { G4Geantino::GeantinoDefinition(); }
  void ConstructProcess() override { AddTransportation(); }
};

class RayGun : public G4VUserPrimaryGeneratorAction
{
 public:
  RayGun() : gun(1)
  {
    gun.SetParticleDefinition(G4Geantino::GeantinoDefinition());
    gun.SetParticleEnergy(1. * MeV);
  }
  void GeneratePrimaries(G4Event* event) override
  {
    // Event numbers start at 0 in each run, so they index the rays directly.
    const GeantinoRay& ray = (*shot.rays)[static_cast<std::size_t>(event->GetEventID())];
    gun.SetParticlePosition(ray.start);
    // Rays may carry a direction of any length but zero, such as the start-to-target vectors of
    // RandomRaysThrough.
    gun.SetParticleMomentumDirection(ray.direction.unit());
    gun.GeneratePrimaryVertex(event);
  }

 private:
  G4ParticleGun gun;
};

class CrossingRecorder : public G4UserSteppingAction
{
 public:
  void UserSteppingAction(const G4Step* step) override
  {
    const G4int event = G4EventManager::GetEventManager()->GetConstCurrentEvent()->GetEventID();
    GeantinoTrace& trace = (*shot.traces)[static_cast<std::size_t>(event)];
    // Counts steps outside the phantom too, as it comes before the early return.
    ++trace.steps;
    const G4StepPoint* pre = step->GetPreStepPoint();
    const G4VPhysicalVolume* volume = pre->GetPhysicalVolume();
    // Lets through just the voxels of a regular structure (structure id 1). The null test must
    // come first, as the others use the pointer.
    if (volume == nullptr || !volume->IsParameterised() || volume->GetRegularStructureId() != 1) {
      // Back in the world after crossing a phantom: a straight line meets a
      // box once, so the geantino is done (and crosses no other phantom).
      if (!trace.crossings.empty() && volume != nullptr && volume->GetMotherLogical() == nullptr) {
        step->GetTrack()->SetTrackStatus(fStopAndKill);
      }
      return;
    }
    G4RegularNavigationHelper* helper = G4RegularNavigationHelper::Instance();
    const auto& lengths = helper->GetStepLengths();
    const G4double length = step->GetStepLength();
    if (length == 0.) {
      ++trace.zeroSteps;
    }
    if (lengths.empty()) {
      // The navigator skipped no boundaries, so the step lies in one voxel. A step of zero length
      // is still recorded as a crossing.
      trace.crossings.push_back({pre->GetTouchable()->GetReplicaNumber(), length});
    }
    else {
      // One step can run through several voxels of equal material; the helper lists them with
      // their lengths, and each becomes a crossing of its own.
      for (const auto& voxel : lengths) {
        trace.crossings.push_back({voxel.first, voxel.second});
      }
    }
    // Without this the next step would record the same voxels again. It has to follow the loop, as
    // lengths refers to the helper's own list.
    helper->ClearStepLengths();
  }
};

class GeantinoActions : public G4VUserActionInitialization
{
 public:
  void Build() const override
  {
    SetUserAction(new RayGun);
    SetUserAction(new CrossingRecorder);
  }
};
}  // namespace

std::string SupplyEnsdfStateData()
{
  // A value that is already set is left alone. This also makes a second call return early, so the
  // exit handler is registered once.
  if (std::getenv("G4ENSDFSTATEDATA") != nullptr) {
    return {};
  }
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
  // characters.
  char folder[] = "/tmp/geantino-ensdf-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    return {};
  }
  // Static because the exit handler captures nothing and runs after this function has returned. It
  // is constructed before the handler is registered, so it is destroyed after the handler has run.
  static std::string supplied;
  supplied = folder;
  // The temporary stream creates the empty file and closes it at once.
  std::ofstream(supplied + "/" + kEnsdfStateFile);
  setenv("G4ENSDFSTATEDATA", folder, 1);
  // Removed when the process ends normally.
  std::atexit([] {
    // The file goes first, since rmdir removes only empty folders.
    std::remove((supplied + "/" + kEnsdfStateFile).c_str());
    rmdir(supplied.c_str());
  });
  return supplied;
}

std::vector<GeantinoRay> RandomRaysThrough(const G4ThreeVector& half,
                                           const G4RotationMatrix& rotation,
                                           const G4ThreeVector& translation, std::size_t count,
                                           unsigned long seed)
{
  G4ThreeVector low(1e300, 1e300, 1e300);
  G4ThreeVector high(-1e300, -1e300, -1e300);
  // The three bits of corner pick the signs: 5 is binary 101, giving +x, -y, +z. The extremes of
  // the eight turned and shifted corners form the axis-aligned box around the phantom.
  for (int corner = 0; corner < 8; ++corner) {
    const G4ThreeVector local((corner & 1 ? 1. : -1.) * half.x(),
                              (corner & 2 ? 1. : -1.) * half.y(),
                              (corner & 4 ? 1. : -1.) * half.z());
    const G4ThreeVector point = rotation * local + translation;
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], point[axis]);
      high[axis] = std::max(high[axis], point[axis]);
    }
  }
  // A tenth of the extent is added on both sides: -100 to 100 becomes -120 to 120, so rays start
  // clear of a phantom that has some extent along each axis.
  const G4ThreeVector grow = 0.1 * (high - low);
  low -= grow;
  high += grow;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<G4double> unit(0., 1.);
  std::vector<GeantinoRay> rays;
  rays.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    G4ThreeVector start(low.x() + unit(random) * (high.x() - low.x()),
                        low.y() + unit(random) * (high.y() - low.y()),
                        low.z() + unit(random) * (high.z() - low.z()));
    // Onto one face of the box, chosen at random.
    const int axis = static_cast<int>(unit(random) * 3.) % 3;
    start[axis] = unit(random) < 0.5 ? low[axis] : high[axis];
    // The target is drawn inside the phantom's own box and then moved to the world frame, so the
    // ray is bound to meet the box even when it is rotated.
    const G4ThreeVector local((2. * unit(random) - 1.) * half.x(),
                              (2. * unit(random) - 1.) * half.y(),
                              (2. * unit(random) - 1.) * half.z());
    rays.push_back({start, rotation * local + translation - start});
  }
  return rays;
}

void SupplyEnsdfStateDataNoting(const std::string& tool, const std::string& why)
{
  // An empty result means that the variable was already set or that no folder could be made; the
  // note appears only when a file was supplied.
  if (!SupplyEnsdfStateData().empty()) {
    G4cout << tool << ": note: G4ENSDFSTATEDATA is not set; an empty ENSDFSTATE.dat is "
           << "supplied (" << why << ")" << G4endl;
  }
}

GeantinoRun::GeantinoRun(WorldBuilder buildWorld, G4int threads)
{
  const G4RunManagerType type =
      threads > 1 ? G4RunManagerType::TaskingOnly : G4RunManagerType::SerialOnly;
  runManager.reset(G4RunManagerFactory::CreateRunManager(type, threads > 1 ? threads : 1));
  runManager->SetVerboseLevel(0);
  runManager->SetUserInitialization(new WorldConstruction(std::move(buildWorld)));
  // Set before the actions: a sequential run manager builds RayGun as soon as it gets them, and
  // Geant4 refuses a primary generator made before the physics list.
  runManager->SetUserInitialization(new GeantinoPhysics);
  runManager->SetUserInitialization(new GeantinoActions);
  runManager->Initialize();
}

GeantinoRun::~GeantinoRun() = default;

std::vector<GeantinoTrace> GeantinoRun::Shoot(const std::vector<GeantinoRay>& rays)
{
  // Sized in full before the run, so that threads can fill their traces while the vector never
  // moves.
  std::vector<GeantinoTrace> traces(rays.size());
  if (rays.empty()) {
    return traces;
  }
  shot = {&rays, &traces};
  runManager->BeamOn(static_cast<G4int>(rays.size()));
  // Drops the pointers before the caller's rays and the returned traces go their own way.
  shot = {};
  return traces;
}
