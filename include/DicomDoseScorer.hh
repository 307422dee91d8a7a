// Energy deposited in a phantom's voxels during a Geant4 run, turned into
// dose with each voxel's own density and the voxel volume.
//
// Every thread that tracks particles (each worker of a multi-threaded run,
// or the one thread of a sequential run) fills a DicomDoseTally of its own,
// with no lock: Deposit for each energy deposit, by the phantom's voxel
// offset ((z * ny + y) * nx + x; DicomPhantomGeometry::VoxelOffsetOf gives
// it for a copy number), and EndHistory at the end of each event. At the end
// of the run each thread merges its tally into the run's DicomDoseScorer
// (Merge locks), which gives the dose grid.
//
// Statistics are taken history by history: per voxel the sum of the energy
// each history deposited there, E_i, and of E_i^2. With N histories the
// standard deviation of the voxel's summed energy is
//   sqrt(N / (N - 1) * (sum E_i^2 - (sum E_i)^2 / N)),
// a history (an event) being the independent unit, whatever thread ran it.
// A history's deposits in a voxel are gathered first (a per-voxel buffer and
// the list of voxels the history touched), so that the squares are of whole
// histories; the cost per deposit is one add, per history one pass over the
// voxels it touched. A tally keeps three doubles per voxel.
//
// Voxels of no mass (density 0 or less: outside a sub-phantom's solid) get a
// dose of 0; the energy deposited there still counts in the totals.
#ifndef DicomDoseScorer_h
#define DicomDoseScorer_h 1

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "DicomDoseGrid.hh"
#include "DicomPhantomExport.hh"

class DicomVoxelPhantom;

// One thread's energy per voxel.
class DICOM_PHANTOM_API DicomDoseTally
{
 public:
  explicit DicomDoseTally(std::size_t voxelCount);

  // Energy (MeV) deposited in the voxel at `offset` by the history in
  // progress; offsets past the grid and energies of 0 or less are ignored.
  void Deposit(std::size_t offset, double energyMeV)
  {
    if (!(energyMeV > 0.) || offset >= pending.size()) {
      return;
    }
    double& voxel = pending[offset];
    if (voxel == 0.) {
      touched.push_back(offset);
    }
    voxel += energyMeV;
  }
  // Closes the history in progress: its deposits go into the sums.
  void EndHistory();

  std::uint64_t Histories() const { return histories; }
  std::size_t VoxelCount() const { return sum.size(); }
  // Sums over the closed histories, MeV and MeV^2, by voxel offset.
  const std::vector<double>& EnergySum() const { return sum; }
  const std::vector<double>& EnergySquareSum() const { return squareSum; }

 private:
  std::vector<double> sum;
  std::vector<double> squareSum;
  std::vector<double> pending;
  std::vector<std::size_t> touched;
  std::uint64_t histories = 0;
};

// The run's energy per voxel: the threads' tallies summed.
class DICOM_PHANTOM_API DicomDoseScorer
{
 public:
  explicit DicomDoseScorer(std::size_t voxelCount);

  // Adds a tally's closed histories (a history still open is left out).
  // Safe to call from several threads at once.
  void Merge(const DicomDoseTally& tally);
  // Forgets every history merged so far.
  void Reset();

  std::uint64_t Histories() const { return histories; }
  std::size_t VoxelCount() const { return sum.size(); }
  const std::vector<double>& EnergySum() const { return sum; }
  const std::vector<double>& EnergySquareSum() const { return squareSum; }
  // All the energy deposited in the voxels, MeV.
  double TotalEnergy() const;
  // One standard deviation of the energy summed in the voxel at `offset`,
  // MeV, history by history; 0 with fewer than two histories.
  double EnergyUncertainty(std::size_t offset) const;

  // The dose (Gy) on the phantom's grid (its patient frame when it has
  // one), with each voxel's uncertainty when two or more histories were
  // merged, and the CT's UIDs from the phantom's sidecar. Empty, with a
  // report (origin "DicomDoseScorer", code "Dose grids differ"), when the
  // phantom has not as many voxels as the scorer.
  std::optional<DicomDoseGrid> Dose(const DicomVoxelPhantom& phantom) const;

 private:
  mutable std::mutex merging;
  std::vector<double> sum;
  std::vector<double> squareSum;
  std::uint64_t histories = 0;
};

#endif
