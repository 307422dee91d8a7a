// The names of a phantom's Z slices as the series names its files, for the
// labels of the axial planes, and the phantom's orientation in the patient
// frame, for drawing its views: read from the sidecar that the converter
// writes beside the phantom ("NAME.json" beside "NAME.tvox"), whose "slices"
// list the slice files in the order of the phantom's Z slices and whose
// "rowDirection" and "columnDirection" give the directions of X and Y.
//
// A label is the file's name without ".dcm" ("slice008" for slice008.dcm).
// The frames of a multi-frame file share its name in the sidecar, so each is
// told apart by its place among them, counted from the lowest Z: "cine 2/5".
#ifndef SLICENAMES_HH
#define SLICENAMES_HH

#include <string>
#include <string_view>
#include <vector>

#include "DicomVoxelPhantom.hh"
#include "PatientOrientation.hh"

struct SliceNames
{
  std::vector<std::string> names;  // one per Z slice; empty when not known
  PatientOrientation orientation;  // unknown without both directions
  std::string problem;             // why a sidecar was not used
};

// "NAME.json" for "NAME.tvox" (also in a folder); empty for any other name,
// which has no sidecar (a sub-phantom "phantom.tvoxp").
std::string SidecarPathOf(const std::string& phantomPath);

// The names and the orientation from a sidecar's text, or a problem (and
// neither) when the text is not a sidecar or its slice list does not match
// the phantom: another count of slices, or a slice whose "z" lies outside
// the Z range of the phantom's slice in its place.
SliceNames SliceNamesFromSidecar(std::string_view text, const DicomVoxelPhantom& phantom);

// The names and the orientation from the sidecar beside `phantomPath` (a
// file of `folder`, empty for the current directory). A missing sidecar
// gives neither, silently; one that can't be read or used gives neither and
// one JustWarning report naming `phantomName`, as the labels then fall back
// to the slice numbers and the orientation is unknown.
SliceNames SliceNamesBeside(const std::string& folder, const std::string& phantomName,
                            const DicomVoxelPhantom& phantom);

#endif
