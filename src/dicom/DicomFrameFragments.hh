// Which bytes of an encapsulated Pixel Data's joined fragments make each
// frame of a multi-frame image (DICOM PS3.5 A.4).
//
// With a Basic Offset Table, frame k's fragments start at the item whose
// tag lies offset[k] bytes after the first fragment item's tag, and run to
// the next frame's. Without one, as many fragments as frames are one frame
// each; more fragments than frames are split where a fragment begins a
// codestream (the JPEG SOI marker FFD8, the JPEG 2000 SOC marker FF4F); RLE
// has one fragment per frame; a single frame is every fragment. Anything
// else can't be told apart: the map then holds no frame and says why.
#ifndef DicomFrameFragments_h
#define DicomFrameFragments_h 1

#include <cstddef>
#include <vector>

#include "dicom/DicomElementReader.hh"
#include "globals.hh"

struct DicomFrameFragments
{
  struct Span
  {
    std::size_t begin;
    std::size_t end;
  };
  // Each frame's bytes in the joined stream, in frame order.
  std::vector<Span> frames;
  // Why the frames can't be found; empty when they can.
  G4String refusal;

  static DicomFrameFragments Map(const DicomElementReader::FragmentLayout& layout,
                                 const std::vector<char>& stream, G4int frameCount,
                                 const G4String& transferSyntax);
};

#endif
