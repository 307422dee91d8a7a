// The volumes phantom-export writes, made from a phantom read back: its
// densities, its material indices (with their names), the CT numbers its
// densities were made from (inverted through the calibration where the
// calibration gives a density to one CT number only) and the voxels of a
// structure set's ROI, all on the phantom's grid (DicomVolumeGeometryOf).
#ifndef EXPORTQUANTITY_HH
#define EXPORTQUANTITY_HH

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DicomVolumeFile.hh"
#include "DicomVoxelPhantom.hh"
#include "calibration/DicomDensityCalibration.hh"

// What a quantity's values are and the memory that holds them.
struct ExportVolume
{
  DicomVolumeValues values;
  std::vector<float> floats;
  std::vector<std::int32_t> integers;
  std::vector<std::uint8_t> bytes;
};

ExportVolume DensityVolume(const DicomVoxelPhantom& phantom);
// The material indices as they are (kOutsideSolid for the voxels a
// sub-phantom does not hold); the phantom keeps them.
ExportVolume MaterialVolume(const DicomVoxelPhantom& phantom);

// The text of the names beside a material volume: "INDEX NAME" a line, as in
// the phantom files, and the index of the voxels outside a sub-phantom's solid.
std::string MaterialNamesText(const DicomVoxelPhantom& phantom);

// CT numbers recomputed from the densities. Voxels whose density the
// calibration can't invert take `fill`; how many, and the first of them.
struct CtInversion
{
  ExportVolume volume;
  std::size_t notInverted = 0;
  std::size_t firstNotInverted = 0;  // voxel offset
  float firstDensity = 0.f;
};
CtInversion CtVolume(const DicomVoxelPhantom& phantom, const DicomDensityCalibration& calibration,
                     std::int32_t fill);

// 1 in the voxels of the mask, 0 elsewhere.
ExportVolume MaskVolume(std::vector<std::uint8_t> voxels, const std::string& name);

#endif
