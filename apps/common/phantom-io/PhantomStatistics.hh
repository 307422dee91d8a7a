// Per-material figures of a phantom: voxel counts, density ranges and
// masses, and the voxels that point past the material list or lie outside
// the calibration. A sub-phantom's voxels outside the solid belong to none
// of these: they are only counted; its unplaced rows count as any voxel.
#ifndef PHANTOMSTATISTICS_HH
#define PHANTOMSTATISTICS_HH

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "DicomVoxelPhantom.hh"

struct DensityStatistics
{
  std::uint64_t voxels = 0;
  double densitySum = 0.0;
  float minDensity = std::numeric_limits<float>::infinity();
  float maxDensity = -std::numeric_limits<float>::infinity();

  void Add(float density);
  double MeanDensity() const
  {
    return voxels == 0 ? 0.0 : densitySum / static_cast<double>(voxels);
  }
  // Volume (cm3) and mass (g, for densities in g/cm3) of these voxels, each
  // of `voxelVolume` cm3.
  double Volume(double voxelVolume) const { return static_cast<double>(voxels) * voxelVolume; }
  double Mass(double voxelVolume) const { return densitySum * voxelVolume; }
};

struct PhantomStatistics
{
  // One entry per material index of the material list.
  std::vector<DensityStatistics> materials;
  // Voxels whose material index is the material count or more.
  DensityStatistics outOfRange;
  std::uint32_t largestIndex = 0;
  // Voxels whose density is the converter's "outside the calibration" value.
  std::uint64_t outsideCalibration = 0;
  // Density range of the voxels that are not outside the calibration.
  DensityStatistics calibrated;
  // Sub-phantom voxels outside the solid (DicomVoxelPhantom::kOutsideSolid).
  std::uint64_t outsideSolid = 0;
  // Sub-phantom voxels of unplaced rows (counted in the figures above too).
  std::uint64_t unplaced = 0;
  // Every voxel that counts in a material or out of range: those of the
  // grid less the ones outside the solid, and the unplaced ones.
  DensityStatistics Total() const;
};

// One voxel that counts (inside the solid of a sub-phantom) added to the
// figures, whose materials are sized to the material list.
void AddToStatistics(PhantomStatistics& statistics, std::uint32_t index, float density);

// The volume of one voxel in cm3.
double VoxelVolumeCm3(const DicomVoxelPhantom& phantom);

// The statistics of slices [firstSlice, firstSlice + sliceCount) of the phantom.
PhantomStatistics ComputeStatistics(const DicomVoxelPhantom& phantom, std::size_t firstSlice,
                                    std::size_t sliceCount);
// The statistics of the whole phantom.
PhantomStatistics ComputeStatistics(const DicomVoxelPhantom& phantom);

#endif
