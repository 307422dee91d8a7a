// Where the frames of a multi-frame image lie: each frame becomes a slice of
// its own, with the attributes of the file and its own place.
//
// A classic multi-frame image places its frames by what its Frame Increment
// Pointer (0028,0009) names:
// - Slice Location Vector (0018,2005): the Slice Location of each frame;
// - Grid Frame Offset Vector (3004,000C): each frame's offset along the
//   slice normal from Image Position (Patient), when its first value is 0;
//   otherwise the frames' locations themselves (the older, absolute form);
// - Spacing Between Slices (0018,0088), or no pointer at all: frame k lies k
//   times that spacing along the normal from the first.
// Offsets are counted from the first frame's location: its Slice Location,
// or, without one, Image Position (Patient) along the normal. The normal is
// the cross product of the two directions of Image Orientation (Patient);
// without them it is +Z. Each frame gets its Slice Location and, when the
// file has one, an Image Position moved along the normal by its offset.
//
// An Enhanced image (Shared and Per-frame Functional Groups) places each
// frame by its functional groups: Plane Position (Image Position), Plane
// Orientation, Pixel Measures (Pixel Spacing, Slice Thickness) and Pixel
// Value Transformation (Rescale Intercept and Slope), a frame's own item
// over the shared one over the file's top-level attributes. Its Slice
// Location is its Image Position along its normal. A per-frame item for
// each frame and an Image Position for each are needed.
//
// A pointer to anything else (a time, a phase) has frames that are not
// slices, and a vector whose count is not the frame count, a spacing that is
// not positive or no location to count from leave the frames unplaced: the
// plan then holds no frame and says why. So does a frame whose geometry
// values can't be used (DicomGeometryValues.hh).
#ifndef DicomFramePositions_h
#define DicomFramePositions_h 1

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "dicom/DicomSliceAttributes.hh"
#include "globals.hh"

class DicomInflatedDataSet;

struct DicomFramePlan
{
  // The attributes of each frame, in frame order.
  std::vector<DicomSliceAttributes> frames;
  // Why the frames can't be placed; empty when they can.
  G4String refusal;
  // Where the frames are read from once placed: the file (or the inflated
  // data set of a deflated one, kept open here) and the first pixel byte.
  std::FILE* pixels = nullptr;
  std::shared_ptr<DicomInflatedDataSet> inflated;
  std::int64_t start = 0;
  // Compressed frames are decoded from fragments the pixel reader holds.
  G4bool encapsulated = false;
};

namespace DicomFramePositions
{
// Whether the image is read frame by frame: more than one frame, or
// functional groups (an Enhanced image of one frame places it there).
G4bool IsMultiFrame(const DicomSliceAttributes& image);

// The plan of an image whose Number of Frames is above 1, in a file with
// `bytesLeft` bytes from its first pixel byte (-1: not known). Each frame
// takes a byte of them at least: a count beyond them is refused before
// anything is made for the frames.
DicomFramePlan Plan(const DicomSliceAttributes& image, long bytesLeft);

// The name of frame `frame` (0 for the first) of the slice named `sliceName`
// in "Data.dat": "NAME_f0001" for the first, the number counted from 1.
G4String FrameName(const G4String& sliceName, std::size_t frame);
}  // namespace DicomFramePositions

#endif
