/*
 * Shoots a beam through a voxel phantom with Geant4 and returns where the energy went, while the
 * scorer collects the energy per voxel. The constructor sets up run manager, physics and user
 * actions once; Shoot then clears the totals, runs BeamOn and reads the result. Geant4 builds the
 * action objects through DoseActions, so they reach the beam, geometry and scorer through the
 * file-wide shot, whose pointers must be filled before BeamOn. While tracking, a thread writes to
 * its own ThreadPart, and the parts are added up as the run ends, so stepping takes no lock here.
 */
#include "DoseRun.hh"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>

#include "DicomPhantomGeometry.hh"
#include "G4BetheHeitlerModel.hh"
#include "G4ComptonScattering.hh"
#include "G4Electron.hh"
#include "G4EmParameters.hh"
#include "G4Event.hh"
#include "G4Gamma.hh"
#include "G4GammaConversion.hh"
#include "G4KleinNishinaCompton.hh"
#include "G4PEEffectFluoModel.hh"
#include "G4ParticleGun.hh"
#include "G4ParticleTable.hh"
#include "G4PhotoElectricEffect.hh"
#include "G4PhysListFactory.hh"
#include "G4PhysicalConstants.hh"
#include "G4PhysicsListHelper.hh"
#include "G4Positron.hh"
#include "G4Proton.hh"
#include "G4RegularNavigationHelper.hh"
#include "G4Run.hh"
#include "G4RunManager.hh"
#include "G4RunManagerFactory.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Threading.hh"
#include "G4UserEventAction.hh"
#include "G4UserRunAction.hh"
#include "G4UserSteppingAction.hh"
#include "G4VTouchable.hh"
#include "G4VUserActionInitialization.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserPhysicsList.hh"
#include "G4VUserPrimaryGeneratorAction.hh"
#include "G4eBremsstrahlung.hh"
#include "G4eBremsstrahlungRelModel.hh"
#include "G4eIonisation.hh"
#include "G4eMultipleScattering.hh"
#include "G4eplusAnnihilation.hh"
#include "G4hIonisation.hh"
#include "G4hMultipleScattering.hh"
#include "Randomize.hh"

namespace
{
constexpr const char* kReferenceList = "QGSP_BIC_EMZ";
// The data sets the reference list reads.
constexpr const char* kReferenceData[] = {"G4LEDATA",     "G4LEVELGAMMADATA", "G4PARTICLEXSDATA",
                                          "G4SAIDXSDATA", "G4ENSDFSTATEDATA", "G4PIIDATA"};

// What the run in progress shares across threads: written by the master
// before BeamOn, the sums under the lock by each thread as its part ends.
struct ShotInProgress
{
  // Borrowed from the caller of Shoot and null again after it, whereas geometry and scorer are set
  // by the constructor and stay.
  const DoseBeam* beam = nullptr;
  const DicomPhantomGeometry* geometry = nullptr;
  DicomDoseScorer* scorer = nullptr;
  bool score = true;
  // Guards balance and steps while the threads add their parts. Shoot reads both without it, since
  // BeamOn has returned by then.
  std::mutex adding;
  EnergyBalance balance;
  std::uint64_t steps = 0;
};
ShotInProgress shot;

// Construct runs during Initialize, so the builder is kept until then.
class WorldConstruction : public G4VUserDetectorConstruction
{
 public:
  explicit WorldConstruction(DoseRun::WorldBuilder build) : build(std::move(build)) {}
  G4VPhysicalVolume* Construct() override { return build(); }

 private:
  DoseRun::WorldBuilder build;
};

// Electromagnetic processes whose models read no data files (see DoseRun.hh).
class DataFreeEmPhysics : public G4VUserPhysicsList
{
 public:
  void ConstructParticle() override
  {
    G4Gamma::GammaDefinition();
    G4Electron::ElectronDefinition();
    G4Positron::PositronDefinition();
    G4Proton::ProtonDefinition();
  }
  void ConstructProcess() override
  {
    AddTransportation();
    // The helper places a process by Geant4's own ordering table, so the order of the calls below
    // does not decide the order in which processes act.
    G4PhysicsListHelper* helper = G4PhysicsListHelper::GetPhysicsListHelper();
    // The photon processes are given their models here instead of being left to a default, which
    // fixes in this place whether data files are needed.
    auto* photoelectric = new G4PhotoElectricEffect;
    photoelectric->SetEmModel(new G4PEEffectFluoModel);
    auto* compton = new G4ComptonScattering;
    compton->SetEmModel(new G4KleinNishinaCompton);
    auto* conversion = new G4GammaConversion;
    conversion->SetEmModel(new G4BetheHeitlerModel);
    G4ParticleDefinition* gamma = G4Gamma::Gamma();
    helper->RegisterProcess(photoelectric, gamma);
    helper->RegisterProcess(compton, gamma);
    helper->RegisterProcess(conversion, gamma);
    // Electron and positron get process objects of their own, as an energy loss process keeps
    // tables for the particle it was registered with.
    for (G4ParticleDefinition* lepton :
         {static_cast<G4ParticleDefinition*>(G4Electron::Electron()),
          static_cast<G4ParticleDefinition*>(G4Positron::Positron())}) {
      helper->RegisterProcess(new G4eMultipleScattering, lepton);
      helper->RegisterProcess(new G4eIonisation, lepton);
      helper->RegisterProcess(Bremsstrahlung(), lepton);
    }
    helper->RegisterProcess(new G4eplusAnnihilation, G4Positron::Positron());
    helper->RegisterProcess(new G4hMultipleScattering, G4Proton::Proton());
    helper->RegisterProcess(new G4hIonisation, G4Proton::Proton());
  }

 private:
  // The relativistic model over the whole range: Seltzer-Berger's tables
  // (below 1 GeV in the standard lists) are a data set, and the
  // parametrised model writes lines of its own to G4cout.
  static G4eBremsstrahlung* Bremsstrahlung()
  {
    auto* process = new G4eBremsstrahlung;
    process->SetEmModel(new G4eBremsstrahlungRelModel);
    return process;
  }
};

class BeamGun : public G4VUserPrimaryGeneratorAction
{
 public:
  BeamGun() : gun(1) {}
  void GeneratePrimaries(G4Event* event) override
  {
    const DoseBeam& beam = *shot.beam;
    if (aimedBy != &beam) {
      gun.SetParticleDefinition(G4ParticleTable::GetParticleTable()->FindParticle(beam.particle));
      gun.SetParticleEnergy(beam.energy * MeV);
      aimedBy = &beam;
    }
    // The caller's direction may have any length but zero; the offsets below rely on a unit
    // vector.
    const G4ThreeVector direction = beam.direction.unit();
    G4ThreeVector start = beam.start;
    if (beam.fieldSize > 0.) {
      // Two unit vectors square to the beam span the field. A uniform draw in 0 to 1 less 0.5,
      // times a fieldSize of 100 mm, moves the start by -50 to 50 mm along each.
      const G4ThreeVector across = direction.orthogonal().unit();
      const G4ThreeVector up = direction.cross(across);
      start += (G4UniformRand() - 0.5) * beam.fieldSize * across +
               (G4UniformRand() - 0.5) * beam.fieldSize * up;
    }
    gun.SetParticlePosition(start);
    gun.SetParticleMomentumDirection(direction);
    gun.GeneratePrimaryVertex(event);
  }

 private:
  G4ParticleGun gun;
  // The beam the gun was last set up for (each run's).
  const DoseBeam* aimedBy = nullptr;
};

// One thread's part of a run: its tally and its share of the balance,
// added to the run's when the thread's part ends.
class ThreadPart : public G4UserRunAction
{
 public:
  void BeginOfRunAction(const G4Run*) override
  {
    // The master of a multi-threaded run tracks nothing.
    if (G4Threading::IsMasterThread() && G4Threading::IsMultithreadedApplication()) {
      return;
    }
    // Without scoring the tally has no voxels but still exists: EndHistory is called on it after
    // each event, and EndOfRunAction takes a null tally to mean that this thread tracked nothing.
    tally = std::make_unique<DicomDoseTally>(shot.score ? shot.scorer->VoxelCount() : 0);
    balance = EnergyBalance();
    steps = 0;
  }
  void EndOfRunAction(const G4Run*) override
  {
    if (!tally) {
      return;
    }
    shot.scorer->Merge(*tally);
    const std::lock_guard<std::mutex> lock(shot.adding);
    shot.balance.deposited += balance.deposited;
    shot.balance.escaped += balance.escaped;
    shot.balance.restReleased += balance.restReleased;
    shot.steps += steps;
    // Frees the per-voxel memory between runs; the next BeginOfRunAction makes a fresh tally.
    tally.reset();
  }

  std::unique_ptr<DicomDoseTally> tally;
  EnergyBalance balance;
  std::uint64_t steps = 0;
};

// Closes the history once the primary and all its secondaries are tracked, so that their deposits
// count as one history and not as independent ones.
class HistoryEnd : public G4UserEventAction
{
 public:
  explicit HistoryEnd(ThreadPart* part) : part(part) {}
  void EndOfEventAction(const G4Event*) override { part->tally->EndHistory(); }

 private:
  ThreadPart* part;
};

class DepositScorer : public G4UserSteppingAction
{
 public:
  explicit DepositScorer(ThreadPart* part) : part(part) {}
  void UserSteppingAction(const G4Step* step) override
  {
    const G4StepPoint* pre = step->GetPreStepPoint();
    const G4double deposit = step->GetTotalEnergyDeposit();
    // The deposit belongs to the volume where the step began: the post-step point may already lie
    // in the next volume, or in none at the edge of the world.
    const G4VPhysicalVolume* volume = pre->GetPhysicalVolume();
    const DicomPhantomGeometry& geometry = *shot.geometry;
    G4RegularNavigationHelper* helper = G4RegularNavigationHelper::Instance();
    ++part->steps;
    if (deposit > 0.) {
      if (volume == geometry.GetVoxels()) {
        if (shot.score) {
          Score(geometry, pre->GetTouchable()->GetReplicaNumber(), helper->GetStepLengths(),
                deposit / MeV);
        }
        // Booked with scoring off too, so the energy balance does not depend on the tally.
        part->balance.deposited += deposit / MeV;
      }
      else {
        part->balance.escaped += deposit / MeV;
      }
    }
    // The helper holds its lengths until they are cleared. They go after every step, with or
    // without a deposit, or a later deposit could be spread over voxels crossed earlier.
    helper->ClearStepLengths();
    const G4StepPoint* post = step->GetPostStepPoint();
    // A track leaving the world takes its kinetic energy along. Rest energy is left to
    // CountRestEnergy.
    if (post->GetStepStatus() == fWorldBoundary) {
      part->balance.escaped += post->GetKineticEnergy() / MeV;
    }
    CountRestEnergy(step, post->GetStepStatus() == fWorldBoundary);
  }

 private:
  // The deposit in the step's voxel, or shared by length among the voxels
  // of one material the navigator crossed in one step.
  void Score(const DicomPhantomGeometry& geometry, G4int copyNo,
             const std::vector<std::pair<G4int, G4double>>& crossed, G4double deposit)
  {
    // No entry or a single one means the navigator skipped no voxel boundary, so the pre-step
    // voxel takes the whole deposit.
    if (crossed.size() < 2) {
      part->tally->Deposit(geometry.VoxelOffsetOf(copyNo), deposit);
      return;
    }
    G4double length = 0.;
    for (const auto& voxel : crossed) {
      length += voxel.second;
    }
    for (const auto& voxel : crossed) {
      // Lengths of 1, 2 and 1 mm split 0.8 MeV into 0.2, 0.4 and 0.2 MeV. If all lengths are zero,
      // equal shares avoid a division by zero and keep the sum equal to the deposit.
      const G4double share = length > 0. ? voxel.second / length : 1. / crossed.size();
      part->tally->Deposit(geometry.VoxelOffsetOf(voxel.first), deposit * share);
    }
  }

  // Each positron made takes the rest energy of a pair; each positron that
  // ends other than by leaving the world annihilates, giving it back.
  void CountRestEnergy(const G4Step* step, bool leftWorld)
  {
    // About 1.022 MeV. A 6 MeV photon that makes a pair leaves 4.978 MeV of kinetic energy and
    // books -1.022; the positron's annihilation books +1.022, for a net of 0. If the positron
    // leaves the world instead, the -1.022 stays and deposited + escaped comes to 4.978. A beam
    // positron was never booked as made, so its annihilation leaves +1.022.
    const G4double pair = 2. * electron_mass_c2 / MeV;
    const G4ParticleDefinition* positron = G4Positron::Positron();
    for (const G4Track* secondary : *step->GetSecondaryInCurrentStep()) {
      if (secondary->GetDefinition() == positron) {
        part->balance.restReleased -= pair;
      }
    }
    const G4Track* track = step->GetTrack();
    // A positron that has merely come to rest is still alive and is annihilated in a further step,
    // so testing for the killed status counts it once.
    if (track->GetDefinition() == positron && !leftWorld &&
        track->GetTrackStatus() == fStopAndKill) {
      part->balance.restReleased += pair;
    }
  }

  ThreadPart* part;
};

class DoseActions : public G4VUserActionInitialization
{
 public:
  // Runs once for each thread that tracks. The gun, event and stepping actions are that thread's
  // own, and the last two write to the same ThreadPart. Geant4 deletes the actions, so the part
  // pointers they hold are not owning.
  void Build() const override
  {
    auto* part = new ThreadPart;
    SetUserAction(part);
    SetUserAction(new BeamGun);
    SetUserAction(new HistoryEnd(part));
    SetUserAction(new DepositScorer(part));
  }
};

bool ReferenceDataPresent()
{
  for (const char* variable : kReferenceData) {
    const char* folder = std::getenv(variable);
    std::error_code error;
    // The error_code overload reports a folder that can't be examined as absent instead of
    // throwing. One missing data set is enough to rule out the reference list.
    if (folder == nullptr || !std::filesystem::is_directory(folder, error)) {
      return false;
    }
  }
  return true;
}
}  // namespace

DoseRun::Physics DoseRun::AvailablePhysics()
{
  return ReferenceDataPresent() ? Physics::Reference : Physics::DataFree;
}

const char* DoseRun::PhysicsName(Physics physics)
{
  return physics == Physics::Reference ? kReferenceList
                                       : "data-free electromagnetic (no data sets found)";
}

DoseRun::DoseRun(WorldBuilder buildWorld, const DicomPhantomGeometry& geometry,
                 std::size_t voxelCount, G4int threads, Physics physics, long seed, bool score)
    : scorer(score ? voxelCount : 0)
{
  // Zero or negative thread counts fall back to one sequential thread.
  const G4RunManagerType type =
      threads > 1 ? G4RunManagerType::TaskingOnly : G4RunManagerType::SerialOnly;
  G4Random::setTheSeed(seed);
  runManager.reset(G4RunManagerFactory::CreateRunManager(type, threads > 1 ? threads : 1));
  runManager->SetVerboseLevel(0);
  G4EmParameters::Instance()->SetVerbose(0);
  runManager->SetUserInitialization(new WorldConstruction(std::move(buildWorld)));
  // The physics list has to be set before the actions: the base classes of Geant4's user actions
  // stop the program if no list exists yet, and a sequential run manager calls Build as soon as it
  // is given DoseActions. The run manager owns the objects passed to it.
  if (physics == Physics::Reference) {
    G4PhysListFactory factory;
    factory.SetVerbose(0);
    runManager->SetUserInitialization(factory.GetReferencePhysList(kReferenceList));
  }
  else {
    runManager->SetUserInitialization(new DataFreeEmPhysics);
  }
  shot.geometry = &geometry;
  shot.scorer = &scorer;
  shot.score = score;
  runManager->SetUserInitialization(new DoseActions);
  runManager->Initialize();
}

// Defined here because deleting the run manager needs the full G4RunManager type, which the header
// only declares.
DoseRun::~DoseRun() = default;

DoseShot DoseRun::Shoot(const DoseBeam& beam, long events)
{
  // Everything a run adds to is cleared before BeamOn, since the threads only ever add.
  scorer.Reset();
  shot.beam = &beam;
  shot.balance = EnergyBalance();
  shot.steps = 0;
  const auto start = std::chrono::steady_clock::now();
  runManager->BeamOn(static_cast<G4int>(events));
  const std::chrono::duration<G4double> elapsed = std::chrono::steady_clock::now() - start;
  DoseShot done;
  done.balance = shot.balance;
  // The nominal energy, not a tallied one: 1000 events of 6 MeV give 6000 MeV. The thread parts
  // leave this field out, so it is filled in after the copy.
  done.balance.beam = beam.energy * static_cast<G4double>(events);
  done.steps = shot.steps;
  done.seconds = elapsed.count();
  shot.beam = nullptr;
  return done;
}
