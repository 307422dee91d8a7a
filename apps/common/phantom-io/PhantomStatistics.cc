#include "PhantomStatistics.hh"

#include <algorithm>

void DensityStatistics::Add(float density)
{
  ++voxels;
  densitySum += density;
  minDensity = std::min(minDensity, density);
  maxDensity = std::max(maxDensity, density);
}

void AddToStatistics(PhantomStatistics& statistics, std::uint32_t index, float density)
{
  statistics.largestIndex = std::max(statistics.largestIndex, index);
  if (index < statistics.materials.size()) {
    statistics.materials[index].Add(density);
  }
  else {
    statistics.outOfRange.Add(density);
  }
  if (density == DicomVoxelPhantom::kOutsideCalibrationDensity) {
    ++statistics.outsideCalibration;
  }
  else {
    statistics.calibrated.Add(density);
  }
}

namespace
{
void Merge(DensityStatistics& into, const DensityStatistics& from)
{
  into.voxels += from.voxels;
  into.densitySum += from.densitySum;
  into.minDensity = std::min(into.minDensity, from.minDensity);
  into.maxDensity = std::max(into.maxDensity, from.maxDensity);
}
}  // namespace

DensityStatistics PhantomStatistics::Total() const
{
  DensityStatistics total = outOfRange;
  for (const DensityStatistics& material : materials) {
    Merge(total, material);
  }
  return total;
}

double VoxelVolumeCm3(const DicomVoxelPhantom& phantom)
{
  constexpr double kMm3PerCm3 = 1000.0;
  return phantom.VoxelSize().x() * phantom.VoxelSize().y() * phantom.VoxelSize().z() / kMm3PerCm3;
}

PhantomStatistics ComputeStatistics(const DicomVoxelPhantom& phantom, std::size_t firstSlice,
                                    std::size_t sliceCount)
{
  PhantomStatistics statistics;
  statistics.materials.resize(phantom.MaterialCount());
  const std::size_t begin = phantom.VoxelOffset(0, 0, firstSlice);
  const std::size_t end = begin + phantom.LayerVoxelCount() * sliceCount;
  for (std::size_t voxel = begin; voxel < end; ++voxel) {
    const std::uint16_t index = phantom.materialIndices[voxel];
    if (index == DicomVoxelPhantom::kOutsideSolid) {
      ++statistics.outsideSolid;
    }
    else {
      AddToStatistics(statistics, index, phantom.densities[voxel]);
    }
  }
  for (const DicomUnplacedRow& row : phantom.unplacedRows) {
    if (row.layer < firstSlice || row.layer - firstSlice >= sliceCount) {
      continue;
    }
    for (std::size_t i = 0; i < row.materialIndices.size(); ++i) {
      AddToStatistics(statistics, row.materialIndices[i], row.densities[i]);
    }
    statistics.unplaced += row.materialIndices.size();
    // The grid holds the row as outside; its inside voxels are counted above.
    statistics.outsideSolid -= row.materialIndices.size();
  }
  return statistics;
}

PhantomStatistics ComputeStatistics(const DicomVoxelPhantom& phantom)
{
  return ComputeStatistics(phantom, 0, phantom.voxelsZ);
}
