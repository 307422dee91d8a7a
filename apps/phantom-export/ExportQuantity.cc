/*
 * Makes volumes whose values member refers to memory held elsewhere. Densities and material
 * indices stay in the phantom, which must outlive their volume; CT numbers and masks lie in the
 * volume's own vectors. Such a volume may be moved, since a moved vector keeps its buffer, but a
 * copy's values would still refer to the original.
 */
#include "ExportQuantity.hh"

#include <unordered_map>

ExportVolume DensityVolume(const DicomVoxelPhantom& phantom)
{
  ExportVolume volume;
  volume.values = DicomVolumeValues::Of(phantom.densities.data());
  volume.values.description = "density (g/cm3)";
  return volume;
}

ExportVolume MaterialVolume(const DicomVoxelPhantom& phantom)
{
  ExportVolume volume;
  volume.values = DicomVolumeValues::Of(phantom.materialIndices.data());
  volume.values.labels = true;
  volume.values.description = "material index";
  return volume;
}

std::string MaterialNamesText(const DicomVoxelPhantom& phantom)
{
  std::string text;
  for (std::size_t index = 0; index < phantom.materialNames.size(); ++index) {
    text += std::to_string(index) + " " + std::string(phantom.materialNames[index]) + "\n";
  }
  if (phantom.subPhantom) {
    text += std::to_string(DicomVoxelPhantom::kOutsideSolid) + " (outside the solid)\n";
  }
  return text;
}

CtInversion CtVolume(const DicomVoxelPhantom& phantom, const DicomDensityCalibration& calibration,
                     std::int32_t fill)
{
  CtInversion inversion;
  std::vector<std::int32_t>& numbers = inversion.volume.integers;
  numbers.resize(phantom.VoxelCount());
  // A phantom holds a few thousand distinct densities at most: each is
  // inverted once.
  std::unordered_map<float, std::optional<G4int>> inverted;
  for (std::size_t voxel = 0; voxel < numbers.size(); ++voxel) {
    const float density = phantom.densities[voxel];
    auto known = inverted.find(density);
    // A density without a CT number is remembered too, as an empty optional, so it is not tried
    // again.
    if (known == inverted.end()) {
      known = inverted.emplace(density, calibration.CTNumberOf(density)).first;
    }
    const bool outside = phantom.materialIndices[voxel] == DicomVoxelPhantom::kOutsideSolid;
    if (known->second && !outside) {
      numbers[voxel] = *known->second;
      continue;
    }
    numbers[voxel] = fill;
    // Voxels outside the solid take the fill without being counted. The increment yields the old
    // count, so the first failure alone sets the two fields below.
    if (!outside && inversion.notInverted++ == 0) {
      inversion.firstNotInverted = voxel;
      inversion.firstDensity = density;
    }
  }
  inversion.volume.values = DicomVolumeValues::Of(numbers.data());
  inversion.volume.values.description = "CT number (HU) from the calibration";
  return inversion;
}

ExportVolume MaskVolume(std::vector<std::uint8_t> voxels, const std::string& name)
{
  ExportVolume volume;
  volume.bytes = std::move(voxels);
  // Taken after the move, from the vector that travels with the volume.
  volume.values = DicomVolumeValues::Of(volume.bytes.data());
  volume.values.labels = true;
  volume.values.description = "structure " + name;
  return volume;
}
