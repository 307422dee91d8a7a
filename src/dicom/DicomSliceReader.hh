// Reading one slice file up to its pixels.
//
// The file is walked from its first byte: a 128-byte preamble and "DICM"
// start a file with file meta information (explicit VR little-endian until
// the transfer syntax says otherwise); without them the file is a bare data
// set, implicit VR little-endian from its first byte. Elements are read one
// after the other (DicomElementReader), sequences skipped, and the
// attributes kept (DicomSliceAttributes) up to Pixel Data, where the reader
// stops with the file at the first pixel byte. It stops early, with the
// outcome saying why, at a failure of the element framing, at a compressed
// transfer syntax without a decoder (DicomCodecBridge), and at Pixel Data
// whose framing does not match its syntax (encapsulated for an uncompressed
// one, not encapsulated for a compressed one). A deflated data set is
// inflated after the file meta information (whose Group Length says where
// it ends) and read on from the inflated bytes. Nor does it read what is no DICOM file: a
// folder or a device (a pipe is read as it streams), or a file that has
// neither "DICM" at byte 128 nor a plausible first element (an even group
// up to Pixel Data's, a length the file can hold). Report() says what an
// outcome means for the slice, as the converter has always said it, with
// the file's name; neither ends the process (the caller decides what a file
// that can't be framed means for its run).
#ifndef DicomSliceReader_h
#define DicomSliceReader_h 1

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "dicom/DicomElementReader.hh"
#include "dicom/DicomSliceAttributes.hh"
#include "dicom/codec/DicomInflatedDataSet.hh"
#include "globals.hh"

namespace DicomSliceReader
{
enum class Outcome
{
  PixelData,
  EndOfFile,
  TooDeep,
  BrokenFraming,
  // A bare data set (no "DICM") could not be read again from its first byte.
  RewindFailed,
  CompressedSyntax,
  EncapsulatedPixels,
  // A syntax whose pixels are decoded here, with Pixel Data of defined length.
  NotEncapsulated,
  // A deflated data set that can't be inflated (Result::why says why).
  InflateFailed,
  NotRegularFile,
  NotDicom
};

struct Result
{
  Outcome outcome;
  DicomSliceAttributes attributes;
  // The framing of the data set as the transfer syntax left it.
  DicomElementReader::Framing framing;
  // Where reading stopped.
  std::int64_t position;
  // The last element header read: Pixel Data's (its length is the pixels'
  // bytes) or, for NotDicom, the first element's.
  DicomElementReader::ElementHeader header;
  // The file's size (-1: unknown), and what it is when not a regular file.
  std::int64_t size;
  std::string fileKind;
  // A deflated file's data set, inflated: the pixels are read from it.
  std::shared_ptr<DicomInflatedDataSet> inflated;
  std::string why;

  // Where the pixels are: the file, or its inflated data set.
  std::FILE* PixelFile(std::FILE* dicom) const { return inflated ? inflated->File() : dicom; }
  // Pixel Data of undefined length: fragments of a compressed stream.
  G4bool Encapsulated() const { return header.length == DicomTags::kUndefinedLength; }
};

Result Read(std::FILE* dicom);

// A broken framing (or a file that can't be stepped back to its start) can't
// be walked on: the run stops at such a file, where a run has always ended
// the process. Other outcomes skip the slice and the run goes on.
G4bool EndsTheRun(Outcome outcome);

// What went wrong with a read that did not reach the pixels, naming the file.
G4String Describe(const Result& result, const G4String& fileName);
// The report of such a read: a line on G4cerr for the outcomes that end the
// run (the converter's line, then the description), a G4Exception for the
// others.
void Report(const Result& result, const G4String& fileName);
}  // namespace DicomSliceReader

#endif
