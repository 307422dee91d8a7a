/*
 * Works out what each structure of a set holds of a phantom, and puts it into words.
 * FiguresOfStructures has the set rasterized on the phantom's grid and adds up the voxels of each
 * mask; StructureFigureLines formats those sums and needs the phantom again just for the material
 * names.
 */
#include "StructureFigures.hh"

#include <map>
#include <sstream>

#include "PhantomStatistics.hh"

std::vector<RoiFigures> FiguresOfStructures(const DicomVoxelPhantom& phantom,
                                            const DicomStructureSet& set)
{
  // Dereferenced without a test: PrintStructures turns away a phantom without a patient frame
  // before it calls this.
  const DicomStructureGrid grid = *DicomStructureGridOf(phantom);
  const double voxelVolume = VoxelVolumeCm3(phantom);
  std::vector<RoiFigures> figures;
  for (const DicomStructureMask& mask : RasterizeDicomStructures(set, grid)) {
    RoiFigures roi;
    roi.number = mask.roiNumber;
    roi.name = mask.name;
    // An ordered map, which gives roi.materials its index order.
    std::map<std::size_t, std::uint64_t> materials;
    double densities = 0.;
    for (const DicomStructureMask::Run& run : mask.runs) {
      // xEnd is one past the run's last voxel: 3 to 6 covers 3, 4 and 5.
      for (std::int32_t x = run.xBegin; x < run.xEnd; ++x) {
        const std::size_t offset =
            phantom.VoxelOffset(static_cast<std::size_t>(x), static_cast<std::size_t>(run.y),
                                static_cast<std::size_t>(run.z));
        ++materials[phantom.materialIndices[offset]];
        densities += phantom.densities[offset];
        ++roi.voxels;
      }
    }
    roi.volume = static_cast<double>(roi.voxels) * voxelVolume;
    // One volume serves all voxels, so densities of 1 and 0.5 at 0.002 cm3 make 0.003 g.
    roi.mass = densities * voxelVolume;
    roi.materials.assign(materials.begin(), materials.end());
    figures.push_back(roi);
  }
  return figures;
}

std::vector<std::string> StructureFigureLines(const DicomVoxelPhantom& phantom,
                                              const std::vector<RoiFigures>& figures)
{
  std::vector<std::string> lines;
  for (const RoiFigures& roi : figures) {
    std::ostringstream line;
    line << "ROI " << roi.number << " " << roi.name << ": " << roi.voxels << " voxels, "
         << roi.volume << " cm3, " << roi.mass << " g";
    if (roi.voxels > 0) {
      line << ", mean density " << roi.MeanDensity() << " g/cm3;";
    }
    for (std::size_t i = 0; i < roi.materials.size(); ++i) {
      const std::size_t index = roi.materials[i].first;
      line << (i == 0 ? " " : ", ")
           << (index < phantom.MaterialCount() ? std::string(phantom.materialNames[index])
                                               : "index " + std::to_string(index))
           << " " << roi.materials[i].second;
    }
    lines.push_back(line.str());
  }
  return lines;
}
