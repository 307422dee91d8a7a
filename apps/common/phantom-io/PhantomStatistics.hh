// Per-material figures of a phantom: voxel counts and density ranges, and the
// voxels that point past the material list or lie outside the calibration.
#ifndef PHANTOMSTATISTICS_HH
#define PHANTOMSTATISTICS_HH

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "TextPhantom.hh"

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
};

// The statistics of slices [firstSlice, firstSlice + sliceCount) of the phantom.
PhantomStatistics ComputeStatistics(const TextPhantom& phantom, std::size_t firstSlice,
                                    std::size_t sliceCount);
// The statistics of the whole phantom.
PhantomStatistics ComputeStatistics(const TextPhantom& phantom);

#endif
