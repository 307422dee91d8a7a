/*
 * Scores energy per voxel with its statistical uncertainty and turns it into dose. A tally gathers
 * one history's deposits, and EndHistory folds them into sums of energy and of squared energy;
 * Merge adds whole tallies to the scorer, and Dose divides by the voxel masses. Merge and Reset
 * hold the mutex but the reading methods do not, so read only once merging is over.
 */
#include "DicomDoseScorer.hh"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "DicomVoxelPhantom.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

DicomDoseTally::DicomDoseTally(std::size_t voxelCount)
    : sum(voxelCount, 0.), squareSum(voxelCount, 0.), pending(voxelCount, 0.)
{
}

void DicomDoseTally::EndHistory()
{
  for (const std::size_t offset : touched) {
    // The history's total is squared, not each deposit: deposits of 1 and 2 in one history add 9,
    // not 5.
    const double energy = pending[offset];
    sum[offset] += energy;
    squareSum[offset] += energy * energy;
    // Clearing it starts the next history at zero, and a voxel listed twice adds nothing the
    // second time.
    pending[offset] = 0.;
  }
  touched.clear();
  // Histories that deposit nothing count too, as the uncertainty is taken over all of them.
  ++histories;
}

DicomDoseScorer::DicomDoseScorer(std::size_t voxelCount)
    : sum(voxelCount, 0.), squareSum(voxelCount, 0.)
{
}

// The tally is left as it is, so merging it twice counts its energy twice.
void DicomDoseScorer::Merge(const DicomDoseTally& tally)
{
  const std::lock_guard<std::mutex> lock(merging);
  const std::size_t count = std::min(sum.size(), tally.VoxelCount());
  for (std::size_t voxel = 0; voxel < count; ++voxel) {
    sum[voxel] += tally.EnergySum()[voxel];
    squareSum[voxel] += tally.EnergySquareSum()[voxel];
  }
  histories += tally.Histories();
}

void DicomDoseScorer::Reset()
{
  const std::lock_guard<std::mutex> lock(merging);
  std::fill(sum.begin(), sum.end(), 0.);
  std::fill(squareSum.begin(), squareSum.end(), 0.);
  histories = 0;
}

double DicomDoseScorer::TotalEnergy() const
{
  return std::accumulate(sum.begin(), sum.end(), 0.);
}

double DicomDoseScorer::EnergyUncertainty(std::size_t offset) const
{
  if (histories < 2) {
    return 0.;
  }
  const auto n = static_cast<double>(histories);
  const double energy = sum[offset];
  // Rounding can leave a voxel of one history's deposit a little below 0.
  const double spread = std::max(0., squareSum[offset] - energy * energy / n);
  // Two histories of 1 and 3 give the sum 4 and the square sum 10, so spread = 10 - 16 / 2 = 2 and
  // the result is sqrt(2 / 1 * 2) = 2.
  return std::sqrt(n / (n - 1.) * spread);
}

std::optional<DicomDoseGrid> DicomDoseScorer::Dose(const DicomVoxelPhantom& phantom) const
{
  if (phantom.VoxelCount() != sum.size() || phantom.densities.size() != sum.size()) {
    const std::string what = "the phantom has " + std::to_string(phantom.VoxelCount()) +
                             " voxels where the energy was scored in " + std::to_string(sum.size());
    DicomReport::Issue(DicomOrigin::kDoseScorer, DicomCode::kDoseGridsDiffer, FatalException,
                       what.c_str());
    return std::nullopt;
  }
  DicomDoseGrid grid = DicomDoseGridOn(phantom);
  const double volume = grid.VoxelVolume();
  // With fewer than two histories the grid gets no uncertainty at all, instead of zeros that would
  // read as exact.
  const bool withUncertainty = histories >= 2;
  if (withUncertainty) {
    grid.EnableUncertainty();
  }
  for (std::size_t voxel = 0; voxel < sum.size(); ++voxel) {
    const double density = phantom.densities[voxel];
    grid.Dose()[voxel] = DicomDoseGrid::DoseOfEnergy(sum[voxel], density, volume);
    if (withUncertainty) {
      grid.Uncertainty()[voxel] =
          DicomDoseGrid::DoseOfEnergy(EnergyUncertainty(voxel), density, volume);
    }
  }
  return grid;
}
