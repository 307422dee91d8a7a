// A beam shot into a phantom's voxel geometry with electromagnetic
// physics, the energy each voxel received scored by the library's
// DicomDoseScorer, and the energy balance of the run (built against Geant4
// only: it needs the run, event, tracking and process libraries).
//
// One DoseRun per process (Geant4 has one run manager): sequential for one
// thread, tasking with workers otherwise. Every thread that tracks fills a
// DicomDoseTally of its own from its steps (the voxel of a step's pre-step
// point, or, where the navigator skipped equal materials, the voxels it
// crossed in proportion to their lengths) and merges it into the run's
// scorer when the run ends; an event is one history.
//
// Physics: with Geant4's data sets present (the variables G4LEDATA,
// G4LEVELGAMMADATA, G4PARTICLEXSDATA, G4SAIDXSDATA, G4ENSDFSTATEDATA and
// G4PIIDATA naming folders) the reference list QGSP_BIC_EMZ
// (G4EmStandardPhysics_option4, binary cascade for hadrons). Without them a
// list of electromagnetic models that read no data files: for e- and e+
// Urban multiple scattering, Moller-Bhabha ionisation, the relativistic
// bremsstrahlung model over the whole range and two-photon annihilation;
// for photons Klein-Nishina Compton scattering, the photoelectric effect of
// Sandia's parametrisation and Bethe-Heitler pair production; for protons
// Urban multiple scattering and Bragg / Bethe-Bloch ionisation. It leaves
// out Rayleigh scattering, atomic relaxation (fluorescence, Auger
// electrons), the shell structure of Compton scattering and every nuclear
// interaction (protons lose no energy to nuclei), and its bremsstrahlung
// (without the low-energy tables of Seltzer and Berger) and photoelectric
// cross sections are not the evaluated data sets: a few percent in dose,
// more at low energies and in high-Z materials.
#ifndef DOSERUN_HH
#define DOSERUN_HH

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DicomDoseScorer.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class DicomPhantomGeometry;
class G4RunManager;
class G4VPhysicalVolume;

struct DoseBeam
{
  G4String particle = "e-";  // e-, e+, gamma or proton
  G4double energy = 1.;      // kinetic, MeV
  G4ThreeVector start;       // mm, in the world's frame
  G4ThreeVector direction{0., 0., 1.};
  // The side (mm) of a square field across the direction, uniformly
  // covered; 0 for a pencil beam.
  G4double fieldSize = 0.;
};

// Where the beam's energy went (MeV). A positron that annihilates turns
// its rest energy and an electron's into photons (2 x 0.511 MeV), and a
// pair made from a photon takes it: restReleased is the net of both, so
// that deposited + escaped = the beam's energy + restReleased.
struct EnergyBalance
{
  G4double beam = 0.;
  G4double deposited = 0.;  // in the phantom (its voxels)
  // Carried out of the world, or deposited outside the phantom.
  G4double escaped = 0.;
  G4double restReleased = 0.;

  G4double Total() const { return deposited + escaped - restReleased; }
};

// What one run did: where the energy went, and its transport's steps and
// wall-clock time (BeamOn alone).
struct DoseShot
{
  EnergyBalance balance;
  std::uint64_t steps = 0;
  G4double seconds = 0.;
};

class DoseRun
{
 public:
  using WorldBuilder = std::function<G4VPhysicalVolume*()>;
  enum class Physics
  {
    DataFree,
    Reference,
  };
  // The reference list when its data sets are present, the data-free one
  // otherwise.
  static Physics AvailablePhysics();
  static const char* PhysicsName(Physics physics);

  // The geometry must outlive the run; the world holds its container.
  // Without `score` the steps deposit nothing in a tally (the transport
  // alone, to measure what scoring costs) and the scorer stays empty.
  DoseRun(WorldBuilder buildWorld, const DicomPhantomGeometry& geometry, std::size_t voxelCount,
          G4int threads, Physics physics, long seed, bool score = true);
  ~DoseRun();
  DoseRun(const DoseRun&) = delete;
  DoseRun& operator=(const DoseRun&) = delete;

  // One run of `events` primaries of the beam; the scorer holds its energy
  // per voxel (from this run alone).
  DoseShot Shoot(const DoseBeam& beam, long events);
  const DicomDoseScorer& Scorer() const { return scorer; }

 private:
  std::unique_ptr<G4RunManager> runManager;
  DicomDoseScorer scorer;
};

#endif
