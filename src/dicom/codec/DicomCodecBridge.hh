// The bridge to the codec library (GDCM's image codecs) for the compressed
// transfer syntaxes the converter decodes.
//
// The project's own reader frames the file and gathers the encapsulated
// fragments of the one frame; only the compressed stream goes to the codec,
// whose output is the frame's pixels as an uncompressed file would hold them
// in host byte order. Nothing here reads a DICOM file.
#ifndef DicomCodecBridge_h
#define DicomCodecBridge_h 1

#include <cstddef>
#include <string>
#include <vector>

#include "globals.hh"

namespace DicomCodecBridge
{
// Whether pixels of this transfer syntax are decoded here: JPEG lossless
// (processes 14 and 14 SV1), JPEG-LS lossless and near-lossless, JPEG 2000
// lossless and lossy, RLE Lossless.
G4bool Decodes(const G4String& uid);
// Whether the syntax loses information: the CT numbers are approximate.
G4bool IsLossy(const G4String& uid);

struct Frame
{
  G4int rows;
  G4int columns;
  G4int bitsAllocated;
  G4int bitsStored;
  G4int pixelRepresentation;
};

// The bytes of one frame's pixels.
std::size_t FrameBytes(const Frame& frame);

// A decode as the codec's process is handed it: the syntax, the frame and
// its compressed stream, in one block of bytes. Equal requests decode alike.
std::vector<char> Request(const G4String& uid, const Frame& frame, const std::vector<char>& stream);

// Decodes a request's stream into the frame's pixels, as an uncompressed
// file would hold them in host byte order. False, with why set, when the
// codec refuses the stream or gives other than one frame's bytes. It runs
// the codec in the calling process: the converter calls it only in its
// decoding processes (DicomFrameDecoder), where a codec that hangs or
// crashes costs nothing but its slice. `threads`: how many threads a
// codec that can share one frame's decode among several uses (JPEG 2000):
// 1 when frames are decoded in parallel, 0 for as many as the machine has.
G4bool DecodeRequest(const std::vector<char>& request, G4int threads,
                     std::vector<unsigned char>& pixels, std::string& why);
}  // namespace DicomCodecBridge

#endif
