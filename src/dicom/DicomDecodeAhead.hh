// Decoding a conversion's compressed frames ahead of its slice loop: for as
// long as this object lives, the pixel reader's decoder (DicomFrameDecoder)
// reads the slice files named in Data.dat ahead of the loop, takes the
// compressed frames each one holds and decodes them in parallel; at its end
// the decoding processes are ended.
//
// A slice file is read ahead only up to its fragments, and only when it is
// a regular file whose syntax is decoded here and that holds Rows, Columns,
// Bits Allocated and Pixel Representation itself (a slice that takes one
// from the slice before it is decoded when the loop reaches it). Nothing is
// reported: the loop reads every file again, and judges and reports it.
#ifndef DicomDecodeAhead_h
#define DicomDecodeAhead_h 1

#include <cstdio>
#include <string>
#include <vector>

#include "globals.hh"

class DicomPixelReader;

class DicomDecodeAhead
{
 public:
  // The paths of the slice files Data.dat names from the driver's position
  // on, at most `count` of them; the driver is left where it was.
  static std::vector<std::string> SlicePaths(std::FILE* driver, G4int count,
                                             const std::string& folder);

  DicomDecodeAhead(DicomPixelReader& reader, std::vector<std::string> paths);
  ~DicomDecodeAhead();
  DicomDecodeAhead(const DicomDecodeAhead&) = delete;
  DicomDecodeAhead& operator=(const DicomDecodeAhead&) = delete;

 private:
  DicomPixelReader& reader;
};

#endif
