// A phantom made of the per-slice files of a folder: "Data.dat" (read by
// the converter's own rules) lists the slice names; each slice's NAME.tvox
// (or, without one, NAME.tvoxb) is read with its sidecar NAME.json, and the
// slices are stacked in ascending Z, their heads added through
// DicomPhantomZSliceHeader's merge, which refuses slices that don't fit
// together (another grid, other X/Y extents or materials, a gap or overlap
// in Z). The stack's patient frame is its lowest slice's.
//
// The voxels are held once: each slice is copied into the stack as it is
// read, and the layers put in ascending Z at the end, in place.
#ifndef DicomFolderPhantomReader_h
#define DicomFolderPhantomReader_h 1

#include <optional>
#include <string>

#include "DicomVoxelPhantom.hh"

// `folderName` names the folder in reports; the reports of a slice name
// its file within it.
std::optional<DicomVoxelPhantom> ReadDicomFolderPhantom(const std::string& folder,
                                                        const std::string& folderName);

#endif
