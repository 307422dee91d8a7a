// The body of a sub-phantom file ("phantom.tvoxp", docs/file-formats.md)
// read into a phantom's grid, after its head: one "first last" line per
// voxel row, then per row with inside voxels a line of their material
// indices and later a line of their densities. The voxels the file does not
// hold get DicomVoxelPhantom::kOutsideSolid and density 0.
#ifndef DicomSubPhantomReader_h
#define DicomSubPhantomReader_h 1

#include <cstddef>

#include "DicomVoxelPhantom.hh"
#include "reader/DicomPhantomParser.hh"

// Whether the text after a head (the cursor just past it) is a sub-phantom's
// body: always for a file named as one; otherwise when its first line holds
// exactly two words, where a text phantom's holds a row of voxelsX indices
// (voxelsX = 2 can't tell: a text phantom).
bool IsSubPhantomBody(WordCursor cursor, std::size_t voxelsX, bool namedAsSubPhantom);

// Reads the body into the phantom whose head the parser has read; what the
// file holds wrongly is reported through the parser (false). A row range
// that the grid can't hold, a value line whose count its range can't give,
// a density line whose count differs from its index line and the index
// kOutsideSolid itself refuse the file; a row listing fewer values than its
// range (a concave solid) is kept in unplacedRows, with one JustWarning.
bool ReadSubPhantomBody(DicomPhantomParser& parser, DicomVoxelPhantom& phantom);

#endif
