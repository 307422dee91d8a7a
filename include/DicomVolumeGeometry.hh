// Where a phantom's voxel grid lies in the DICOM patient frame: the voxel
// counts, the voxel sizes, the centre of the first voxel and the directions
// the voxel indices run along. Volume files (MetaImage, NIfTI) and RT Dose
// are written on such a grid, so that a viewer or a planning system places
// them on the CT they were made from.
//
// Voxel (x, y, z) is at offset (z * ny + y) * nx + x (x fastest: the phantom
// files' order, and the copy number of Geant4's phantom parameterisation);
// its centre is firstVoxelCentre + x * sx * rowDirection + y * sy *
// columnDirection + z * sz * sliceDirection (mm). x runs along the image's
// rows (DICOM's row direction), y down its columns (row 0 is the image's
// top row), z along the slices in the order they ascend.
#ifndef DicomVolumeGeometry_h
#define DicomVolumeGeometry_h 1

#include <array>
#include <cstddef>

struct DicomVolumeGeometry
{
  std::array<std::size_t, 3> voxels{0, 0, 0};          // nx, ny, nz
  std::array<double, 3> voxelSize{1., 1., 1.};         // mm along x, y, z
  std::array<double, 3> firstVoxelCentre{0., 0., 0.};  // patient frame, mm
  std::array<double, 3> rowDirection{1., 0., 0.};
  std::array<double, 3> columnDirection{0., 1., 0.};
  std::array<double, 3> sliceDirection{0., 0., 1.};

  std::size_t VoxelCount() const { return voxels[0] * voxels[1] * voxels[2]; }
  std::size_t VoxelOffset(std::size_t x, std::size_t y, std::size_t z) const
  {
    return (z * voxels[1] + y) * voxels[0] + x;
  }
  // The image normal, row x column direction: the direction DICOM steps an
  // image's frames along.
  std::array<double, 3> ImageNormal() const
  {
    const std::array<double, 3>& a = rowDirection;
    const std::array<double, 3>& b = columnDirection;
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  }
  // The patient-frame centre of voxel (x, y, z), mm.
  std::array<double, 3> VoxelCentre(std::size_t x, std::size_t y, std::size_t z) const
  {
    std::array<double, 3> centre = firstVoxelCentre;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      centre[axis] += static_cast<double>(x) * voxelSize[0] * rowDirection[axis] +
                      static_cast<double>(y) * voxelSize[1] * columnDirection[axis] +
                      static_cast<double>(z) * voxelSize[2] * sliceDirection[axis];
    }
    return centre;
  }
};

#endif
