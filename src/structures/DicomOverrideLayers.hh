// Which override takes each voxel of a layer: the ROI masks of the
// overrides, applied in their order (the last that takes a voxel wins),
// read layer after layer from the masks' runs, so that no more than one
// layer of voxels is ever held.
#ifndef DicomOverrideLayers_h
#define DicomOverrideLayers_h 1

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DicomStructureOverride.hh"
#include "DicomStructureSet.hh"

class DicomOverrideLayers
{
 public:
  // No override takes the voxel.
  static constexpr std::int32_t kNone = -1;

  // masks[k] is the ROI of overrides[k] on a grid of nx x ny voxels a layer.
  DicomOverrideLayers(const std::vector<DicomStructureMask>& masks,
                      const std::vector<DicomStructureOverride::Region>& regions, int nx, int ny);

  // The override of every voxel of layer z, y * nx + x; layers are asked
  // for in ascending order, each pass starting again at 0.
  const std::vector<std::int32_t>& Layer(int z);

  // Per override, the voxels it takes over the layers 0 to nz - 1.
  std::vector<std::uint64_t> Count(int nz);

 private:
  void MarkRoi(std::size_t k, int z);

  const std::vector<DicomStructureMask>& masks;
  std::vector<DicomStructureOverride::Region> regions;
  int nx;
  std::vector<std::size_t> nextRun;  // per mask, its first run not yet passed
  int lastLayer = -1;
  std::vector<std::uint8_t> inRoi;
  std::vector<std::int32_t> owner;
};

#endif
