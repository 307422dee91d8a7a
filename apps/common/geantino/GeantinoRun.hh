// Geantinos shot through a geometry a caller builds, one per ray, with the
// length each travelled in every voxel of the regular structure they cross:
// the transport behind phantom-geantino, the example host's simulation and
// the tests of the voxel geometry (built against Geant4 only).
//
// One GeantinoRun per process (Geant4 has one run manager): it makes the run
// manager (sequential for one thread, tasking with workers otherwise), a
// physics list of geantinos and transportation only, and initialises the
// geometry the caller's function builds once, on the master thread; the
// workers share it. Each Shoot is one run of one event per ray.
//
// A voxel crossing is taken from the navigator's own account of the step
// (G4RegularNavigationHelper) when it skipped equal materials, so that a step
// over several voxels of one material gives each its length; otherwise a
// step in a voxel is that voxel's crossing. A geantino that is back in the
// world after crossing a phantom is stopped there.
#ifndef GEANTINORUN_HH
#define GEANTINORUN_HH

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class G4RunManager;
class G4VPhysicalVolume;

struct GeantinoRay
{
  G4ThreeVector start;
  G4ThreeVector direction;  // any length but 0
};

struct VoxelCrossing
{
  G4int copyNo;
  G4double length;  // mm
};

// What one geantino did.
struct GeantinoTrace
{
  std::vector<VoxelCrossing> crossings;  // in the order crossed
  std::size_t steps = 0;                 // all its steps, the world's too
  std::size_t zeroSteps = 0;             // steps of zero length in voxels
};

// Gives Geant4 an empty ENSDFSTATE.dat (in a temporary folder) when
// G4ENSDFSTATEDATA is unset, since the run manager does not start without
// one and geantinos need no nuclear data. Returns the folder it supplied,
// or an empty string when the variable was set.
std::string SupplyEnsdfStateData();
// The same, and when it supplied one a note on G4cout, "TOOL: note: ...",
// saying why the run needs no nuclear data (`why`).
void SupplyEnsdfStateDataNoting(const std::string& tool, const std::string& why);

// `count` rays from random points on a box around a placed box (its
// bounding box in the mother's frame, grown by a tenth) towards random
// points inside it; the box's half lengths `half`, its placement rotation
// and translation. The same seed gives the same rays.
std::vector<GeantinoRay> RandomRaysThrough(const G4ThreeVector& half,
                                           const G4RotationMatrix& rotation,
                                           const G4ThreeVector& translation, std::size_t count,
                                           unsigned long seed = 20270103);

class GeantinoRun
{
 public:
  using WorldBuilder = std::function<G4VPhysicalVolume*()>;

  GeantinoRun(WorldBuilder buildWorld, G4int threads);
  ~GeantinoRun();
  GeantinoRun(const GeantinoRun&) = delete;
  GeantinoRun& operator=(const GeantinoRun&) = delete;

  // One geantino per ray, traced in ray order whatever thread took it.
  std::vector<GeantinoTrace> Shoot(const std::vector<GeantinoRay>& rays);

 private:
  std::unique_ptr<G4RunManager> runManager;
};

#endif
