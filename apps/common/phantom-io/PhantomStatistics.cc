#include "PhantomStatistics.hh"

#include <algorithm>

void DensityStatistics::Add(float density)
{
  ++voxels;
  densitySum += density;
  minDensity = std::min(minDensity, density);
  maxDensity = std::max(maxDensity, density);
}

PhantomStatistics ComputeStatistics(const TextPhantom& phantom, std::size_t firstSlice,
                                    std::size_t sliceCount)
{
  PhantomStatistics statistics;
  statistics.materials.resize(phantom.MaterialCount());
  const std::size_t begin = phantom.VoxelOffset(0, 0, firstSlice);
  const std::size_t end = begin + phantom.SliceVoxelCount() * sliceCount;
  for (std::size_t voxel = begin; voxel < end; ++voxel) {
    const std::uint32_t index = phantom.materialIndices[voxel];
    const float density = phantom.densities[voxel];
    statistics.largestIndex = std::max(statistics.largestIndex, index);
    if (index < statistics.materials.size()) {
      statistics.materials[index].Add(density);
    }
    else {
      statistics.outOfRange.Add(density);
    }
    if (density == kOutsideCalibrationDensity) {
      ++statistics.outsideCalibration;
    }
    else {
      statistics.calibrated.Add(density);
    }
  }
  return statistics;
}

PhantomStatistics ComputeStatistics(const TextPhantom& phantom)
{
  return ComputeStatistics(phantom, 0, phantom.voxelsZ);
}
