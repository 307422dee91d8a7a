// The heads of the two volume formats, made from a grid and the type of its
// voxels: the MetaImage text header and the NIfTI-1 header bytes (with the
// four bytes after it that say no extension follows). Each returns the
// bytes that go before the voxels.
#ifndef DicomVolumeHeaders_h
#define DicomVolumeHeaders_h 1

#include <cstddef>
#include <string>

#include "DicomVolumeFile.hh"

namespace DicomVolumeHeaders
{
// Bytes of one voxel of the type.
std::size_t ValueBytes(DicomVolumeValues::Type type);

// "ObjectType = Image" ... "ElementDataFile = LOCAL\n": the voxels follow.
std::string MetaImageHeader(const DicomVolumeGeometry& geometry, const DicomVolumeValues& values);

// The 348-byte header and the 4-byte extender, 352 bytes: the voxels follow
// (vox_offset 352).
std::string NiftiHeader(const DicomVolumeGeometry& geometry, const DicomVolumeValues& values);

// The largest voxel count along one axis that a NIfTI-1 header holds.
constexpr std::size_t kNiftiLargestDimension = 32767;
}  // namespace DicomVolumeHeaders

#endif
