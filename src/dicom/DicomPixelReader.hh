// Reading one slice's pixels into a pixel table of CT numbers.
//
// From the file's position (the first byte after the Pixel Data tag) it
// reads rows x columns pixels of the image's width (8 bits for Bits
// Allocated 8, else 16, in the file's byte order), takes each one's stored
// value as the image's sample says (DicomPixelFormat) and rescales it
// (DicomPixelDecoding). A rescale that would take a stored value beyond the
// 32-bit CT numbers of the table is refused before any pixel is tabulated.
// No table is made that the file can't fill: the size comes from the file's
// own Rows and Columns, which a corrupt file may get wrong. The tables'
// values live in an arena of large blocks (DicomPixelArena) kept by the
// reader, used again once no table of it is left; the raw bytes in a buffer
// kept from slice to slice.
#ifndef DicomPixelReader_h
#define DicomPixelReader_h 1

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "DicomPixelTable.hh"
#include "dicom/DicomElementReader.hh"
#include "dicom/DicomFrameFragments.hh"
#include "dicom/DicomPixelDecoding.hh"
#include "dicom/codec/DicomFrameDecoder.hh"
#include "globals.hh"

class DicomPixelArena;

class DicomPixelReader
{
 public:
  struct Image
  {
    G4int rows;
    G4int columns;
    G4int bitsAllocated;
    G4bool littleEndian;
    DicomPixelDecoding::Rescale rescale;
    DicomPixelDecoding::Sample sample;
  };

  // What a compressed image's codec needs besides the image.
  struct Compression
  {
    G4String transferSyntax;
    G4int bitsStored;
    G4int pixelRepresentation;
    std::optional<G4int> frames;
  };

  DicomPixelReader();
  ~DicomPixelReader();
  DicomPixelReader(const DicomPixelReader&) = delete;
  DicomPixelReader& operator=(const DicomPixelReader&) = delete;

  // Reads the image into a new table, put into `into`. False, with `into`
  // left empty and a report made, when the file can't hold the image or
  // ends before its last pixel; the table is made only once every pixel's
  // bytes are in. reuseArena: no table the reader made is left, its memory
  // may hold the new one. The file name is used in reports only. Every table
  // must go before the reader.
  G4bool Read(FILE* dicom, const Image& image, const G4String& fileName, G4bool reuseArena,
              std::unique_ptr<DicomPixelTable>& into);

  // Reads encapsulated Pixel Data, from the file's position (the first byte
  // after its header): the fragments of its one frame are decoded by the
  // codec (DicomCodecBridge) and the pixels tabulated as Read does. False,
  // with `into` left empty and a report made (FatalException), for an image
  // size that can't be one, more than one frame, a width other than 8 or 16
  // bits, fragments that end early or are not items, and a stream the codec
  // can't decode. A lossy syntax is converted with a warning.
  G4bool ReadEncapsulated(FILE* dicom, const Image& image, const Compression& compression,
                          const G4String& fileName, G4bool reuseArena,
                          std::unique_ptr<DicomPixelTable>& into);

  // A compressed image of `frameCount` frames that are each read as a
  // slice: its fragments are read (not decoded) and each frame's found
  // (DicomFrameFragments). False, with a report (FatalException), when they
  // can't be read or the frames can't be told apart. DecodeFrame then
  // decodes one frame at a time into `into`, as ReadEncapsulated does.
  G4bool ReadEncapsulatedFrames(FILE* dicom, const Image& image, const Compression& compression,
                                G4int frameCount, const G4String& fileName);
  G4bool DecodeFrame(std::size_t frame, const Image& image, const Compression& compression,
                     const G4String& fileName, G4bool reuseArena,
                     std::unique_ptr<DicomPixelTable>& into);

  // Compressed frames are decoded by the reader's decoding processes
  // (DicomFrameDecoder); from DecodeAhead on, the frames `upcoming` gives
  // are decoded ahead of being asked for, until StopDecoding, which also
  // ends the processes.
  void DecodeAhead(DicomFrameDecoder::Upcoming upcoming);
  void StopDecoding();

  // Before any pixel is read: whether the Pixel Data element, of `length`
  // bytes from the file's position, holds the image once. Refused, with a
  // report (FatalException), when Rows or Columns can't describe an image,
  // when the element or the file is shorter than the pixels Read takes
  // (whatever follows the element would be read as pixels), and when it
  // holds more than one frame (Number of Frames above 1, or room for two
  // frames of the image's Bits Allocated): the first frame alone would make
  // a phantom that looks whole but is not the series.
  static G4bool CheckElement(FILE* dicom, const Image& image, std::uint32_t length,
                             std::optional<G4int> frames, const G4String& fileName);
  // The same for an image of `frames` frames that are each read as a slice:
  // the element and the file hold every frame's bytes (Bits Allocated per
  // pixel), so that no frame runs past them, and each frame holds a pixel.
  // Checked before any memory is taken for the frames.
  static G4bool CheckFrames(FILE* dicom, const Image& image, std::uint32_t length, G4int frames,
                            const G4String& fileName);
  // Where a frame starts, in bytes from the first pixel byte.
  static std::int64_t FrameOffset(const Image& image, std::size_t frame);

 private:
  static G4bool Fits(FILE* dicom, const Image& image, std::size_t bytesPerPixel,
                     const G4String& fileName);
  static G4bool DescribesAnImage(const Image& image, const G4String& fileName);
  static G4bool CanDecode(const Image& image, const Compression& compression,
                          const G4String& fileName);
  static G4bool ReadStream(FILE* dicom, const Compression& compression, const G4String& fileName,
                           std::vector<char>& stream, DicomElementReader::FragmentLayout& layout);
  G4bool DecodeStream(const Image& image, const Compression& compression,
                      const std::vector<char>& stream, const G4String& fileName);
  G4bool TabulateDecoded(const Image& image, const Compression& compression,
                         const G4String& fileName, G4bool reuseArena,
                         std::unique_ptr<DicomPixelTable>& into);
  std::size_t ReadBytes(FILE* dicom, std::size_t needed);
  // Tabulates the image's pixels from the bytes read or decoded. False, with
  // a report, for a rescale the table can't hold.
  G4bool Tabulate(const Image& image, const G4String& fileName, G4bool reuseArena,
                  std::unique_ptr<DicomPixelTable>& into);
  G4int* Allocate(const Image& image, G4bool reuseArena);

  std::unique_ptr<DicomPixelArena> arena;
  DicomFrameDecoder decoder;
  std::vector<unsigned char> bytes;
  std::vector<char> compressed;
  // A multi-frame image's joined fragments and each frame's bytes in them.
  std::vector<char> frameStreams;
  std::vector<DicomFrameFragments::Span> frameSpans;
};

#endif
