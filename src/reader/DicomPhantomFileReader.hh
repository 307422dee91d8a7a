// One phantom file read back with its sidecar: a text phantom, a
// sub-phantom or a binary phantom, told by its extension (".tvoxb" binary,
// any other text, DicomTextPhantomReader.hh). The sidecar beside it
// (NAME.json) gives the extents at full precision and the patient frame:
// its extents are used when its voxel counts are the head's, with a
// warning when they differ from the head's beyond the head's rounding (6
// significant digits in a text head, a float in a binary one, whose merged
// extents are centred on 0). A sidecar that can't be used is a warning, and
// the head's extents stay. A sub-phantom takes no sidecar.
#ifndef DicomPhantomFileReader_h
#define DicomPhantomFileReader_h 1

#include <optional>
#include <string>

#include "DicomVoxelPhantom.hh"

// `fileName` names the file in reports. With a visitor the voxels go to it
// instead of the phantom (DicomVoxelPhantom.hh's VisitDicomVoxelPhantom).
std::optional<DicomVoxelPhantom> ReadDicomPhantomFile(
    const std::string& path, const std::string& fileName, DicomVoxelVisitor* visitor = nullptr,
    const DicomVoxelReadOptions& options = DicomVoxelReadOptions());

#endif
