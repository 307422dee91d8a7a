// phantom-info --structures FILE: the figures of each ROI of an RT Structure
// Set on a phantom read back: its voxels (the rasterizer's, on the grid the
// phantom's sidecar places in the patient frame), their volume, mass and
// mean density, and the materials they hold with their voxel counts.
#ifndef STRUCTUREFIGURES_HH
#define STRUCTUREFIGURES_HH

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DicomStructureSet.hh"
#include "DicomVoxelPhantom.hh"

struct RoiFigures
{
  int number = 0;
  std::string name;
  std::uint64_t voxels = 0;
  double volume = 0.;  // cm3
  double mass = 0.;    // g, of the voxels' own densities
  // The materials of its voxels by index, in index order, with their counts.
  std::vector<std::pair<std::size_t, std::uint64_t>> materials;

  double MeanDensity() const { return volume > 0. ? mass / volume : 0.; }
};

// Each ROI of `set` on `phantom`, which must have a patient frame.
std::vector<RoiFigures> FiguresOfStructures(const DicomVoxelPhantom& phantom,
                                            const DicomStructureSet& set);

// A line per ROI ("ROI 2 Lungs: 2036 voxels, 4.9 cm3, 1.3 g, mean 0.26
// g/cm3; G4_LUNG_ICRP 2000, G4_AIR 36"), without the tool's prefix.
std::vector<std::string> StructureFigureLines(const DicomVoxelPhantom& phantom,
                                              const std::vector<RoiFigures>& figures);

#endif
