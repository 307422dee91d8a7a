// A binary phantom file (NAME.tvoxb, ALL.tvoxb; docs/file-formats.md) read
// into a DicomVoxelPhantom: the material count and names (40 bytes each,
// trailing blanks dropped), three voxel counts, six float extents, then the
// uint32 material indices and the float densities, in host byte order.
//
// The per-slice file gives its counts rows first (ny, nx, 1), the merged
// one nx, ny, nz: a file whose name is not ALL.tvoxb and whose third count
// is 1 is read as a per-slice file. The merged file's extents are centred on
// 0 along all three axes (`centred` says so), where its text twin keeps the
// real Z.
//
// Refused, with a FatalException naming the file and where in it: a file
// whose size is not 40 + 40*M + 8*N bytes for the counts its head gives, a
// count out of range, extents that give no size, a material index the
// voxels can't hold (65535 or more) and a density that is no finite number.
#ifndef DicomBinaryPhantomReader_h
#define DicomBinaryPhantomReader_h 1

#include <optional>
#include <string>

#include "DicomVoxelPhantom.hh"

struct DicomBinaryPhantom
{
  DicomVoxelPhantom phantom;
  bool centred = false;
};

// `fileName` names the file in reports. With a visitor the voxels go to it,
// in voxel order, instead of the phantom.
std::optional<DicomBinaryPhantom> ReadDicomBinaryPhantom(const std::string& path,
                                                         const std::string& fileName,
                                                         DicomVoxelVisitor* visitor = nullptr);

#endif
