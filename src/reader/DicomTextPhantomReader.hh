// A text phantom file (NAME.tvox, ALL.tvox) or a sub-phantom file
// (phantom.tvoxp) read into a DicomVoxelPhantom. A text phantom is read as
// a stream of words through a buffer, never its whole text in memory: the
// head from the file's first bytes, then the material-index block and the
// density block (any white space between values). A file named *.tvoxp is
// a sub-phantom; under another name the line after the head decides
// (DicomSubPhantomReader.hh).
//
// Refused, with a FatalException naming the file and where in it: a missing
// or unreadable file, a head the file can't back, a value that is no number,
// a file that ends before its last density, a material index the voxels
// can't hold (65535 or more). Data after the last density is a warning.
#ifndef DicomTextPhantomReader_h
#define DicomTextPhantomReader_h 1

#include <optional>
#include <string>
#include <string_view>

#include "DicomVoxelPhantom.hh"

// `fileName` names the file in reports. Without `layoutByName` the file is
// a text phantom whatever its name and content (a sub-phantom's body then
// fails as a text phantom's).
std::optional<DicomVoxelPhantom> ReadDicomTextPhantom(const std::string& path,
                                                      const std::string& fileName,
                                                      bool layoutByName = true);

// The same, holding no voxels: those the file holds go to `visitor` (a text
// phantom's after its material-index block was checked, each with its
// density as the density block is read, in file order; a sub-phantom's read
// as two streams of lines).
std::optional<DicomVoxelPhantom> VisitDicomTextPhantom(const std::string& path,
                                                       const std::string& fileName,
                                                       DicomVoxelVisitor& visitor,
                                                       bool layoutByName = true);

// A text phantom, or with `subPhantom` a sub-phantom, from its whole text.
std::optional<DicomVoxelPhantom> ParseDicomTextPhantom(std::string_view text,
                                                       const std::string& fileName,
                                                       bool subPhantom);

#endif
