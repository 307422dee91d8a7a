// Where writes that bypass a file's own buffering start: the descriptor of
// an open phantom file and the end of what it was given, all collected
// output handed to it first. Blocks written side by side go to such places
// through DicomOutputFile::PlacedSink; afterwards the file goes on where the
// last of them ended.
#ifndef DicomFilePlace_h
#define DicomFilePlace_h 1

#include <cstdint>
#include <cstdio>
#include <ostream>

#include "io/DicomOutputFile.hh"

namespace DicomFilePlace
{
struct Place
{
  int descriptor = -1;
  std::uint64_t offset = 0;
};

// A text file stream's place. The file's blocks up to `knownBytes` past
// that place are allocated first, in one call, from far enough before it
// that the bytes still collected (a head) are among them. False when the stream is not one
// of the converter's own files (`file` is its buffer when it is) or has failed.
bool OfTextStream(std::ostream& fout, std::uint64_t knownBytes,
                  DicomOutputFile::FileStreamBuf*& file, Place& place);
// The same for a C standard I/O file.
bool OfBinaryFile(FILE* fout, std::uint64_t knownBytes, Place& place);

// After blocks written at its place: the text stream goes on at `end` (or is
// marked failed when the writes were not all made).
void ContinueTextStream(std::ostream& fout, DicomOutputFile::FileStreamBuf& file, bool written,
                        std::uint64_t end);
// The binary file goes on at `end` whatever came of the writes.
void ContinueBinaryFile(FILE* fout, std::uint64_t end);
}  // namespace DicomFilePlace

#endif
