// The data set of a Deflated Explicit VR Little Endian file, inflated.
//
// In such a file everything after the file meta information is one raw
// deflate stream (no zlib or gzip wrapper); inflated, it is an explicit VR
// little-endian data set like any other. It is inflated into memory (with
// zlib) and opened as a C file, so that the element and pixel readers walk
// it as they walk a file on disk.
#ifndef DicomInflatedDataSet_h
#define DicomInflatedDataSet_h 1

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/DicomInputFile.hh"

class DicomInflatedDataSet
{
 public:
  // A deflated data set may inflate to far more than it takes on disk (a
  // thousand times, for a stream of zeros); more than this is refused rather
  // than held in memory. 256 MiB holds 512 slices of 512 x 512 16-bit
  // pixels, more than a deflated CT file (a rare form for images) holds; the
  // pixel tables made of that much take twice as much again, so that a
  // larger data set could not be converted in a gibibyte of memory anyway.
  static constexpr std::size_t kMaxInflatedBytes = std::size_t{256} << 20;

  // Inflates what is left of `deflated` from its position. Empty, with why
  // set, when the stream is not a whole deflate stream or inflates to more
  // than kMaxInflatedBytes.
  static std::shared_ptr<DicomInflatedDataSet> Inflate(std::FILE* deflated, std::string& why);

  // The inflated data set, open for reading at its first byte.
  std::FILE* File() const { return file.get(); }

 private:
  std::vector<char> bytes;
  DicomCFile::Ptr file;
};

#endif
