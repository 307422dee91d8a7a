/*
 * Works out, a Z layer at a time, which override owns each voxel. Layer has MarkRoi paint each
 * mask in turn and lets later overrides overwrite earlier ones; Count tallies the outcome. The
 * buffers are reused, so the next Layer call overwrites the returned reference's contents.
 */
#include "structures/DicomOverrideLayers.hh"

#include <algorithm>

// The masks are held by reference and must outlive this object. The owner buffer is sized from
// inRoi, which must stay declared before it.
DicomOverrideLayers::DicomOverrideLayers(
    const std::vector<DicomStructureMask>& masksOf,
    const std::vector<DicomStructureOverride::Region>& regionsOf, int columns, int rows)
    : masks(masksOf),
      regions(regionsOf),
      nx(columns),
      nextRun(masksOf.size(), 0),
      inRoi(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)),
      owner(inRoi.size(), kNone)
{
}

void DicomOverrideLayers::MarkRoi(std::size_t k, int z)
{
  std::fill(inRoi.begin(), inRoi.end(), std::uint8_t{0});
  const std::vector<DicomStructureMask::Run>& runs = masks[k].runs;
  std::size_t& next = nextRun[k];
  // Relies on runs sorted by ascending z.
  while (next < runs.size() && runs[next].z < z) {
    ++next;
  }
  for (std::size_t r = next; r < runs.size() && runs[r].z == z; ++r) {
    const DicomStructureMask::Run& run = runs[r];
    const std::size_t row = static_cast<std::size_t>(run.y) * static_cast<std::size_t>(nx);
    std::fill(inRoi.begin() + static_cast<std::ptrdiff_t>(row + run.xBegin),
              inRoi.begin() + static_cast<std::ptrdiff_t>(row + run.xEnd), std::uint8_t{1});
  }
}

const std::vector<std::int32_t>& DicomOverrideLayers::Layer(int z)
{
  // Asking for the same or a lower layer rewinds every mask's cursor.
  if (z <= lastLayer) {
    std::fill(nextRun.begin(), nextRun.end(), std::size_t{0});
  }
  lastLayer = z;
  std::fill(owner.begin(), owner.end(), kNone);
  for (std::size_t k = 0; k < masks.size(); ++k) {
    MarkRoi(k, z);
    // Any region but InsideRoi takes the unmarked voxels.
    const std::uint8_t takes =
        regions[k] == DicomStructureOverride::Region::InsideRoi ? std::uint8_t{1} : std::uint8_t{0};
    for (std::size_t i = 0; i < owner.size(); ++i) {
      if (inRoi[i] == takes) {
        owner[i] = static_cast<std::int32_t>(k);
      }
    }
  }
  return owner;
}

std::vector<std::uint64_t> DicomOverrideLayers::Count(int nz)
{
  std::vector<std::uint64_t> counts(masks.size(), 0);
  for (int z = 0; z < nz; ++z) {
    for (const std::int32_t k : Layer(z)) {
      if (k != kNone) {
        ++counts[static_cast<std::size_t>(k)];
      }
    }
  }
  return counts;
}
