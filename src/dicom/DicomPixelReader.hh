// Reading one slice's pixels into a pixel table of CT numbers.
//
// From the file's position (the first byte after the Pixel Data tag) it
// reads rows x columns pixels of the image's width (8-bit pixels unsigned,
// 16-bit and any other width signed, in the file's byte order; Pixel
// Representation is not consulted) and rescales them (DicomPixelDecoding).
// No table is made that the file can't fill: the size comes from the file's
// own Rows and Columns, which a corrupt file may get wrong. The tables'
// values live in an arena of large blocks (DicomPixelArena) kept by the
// reader, used again once no table of it is left; the raw bytes in a buffer
// kept from slice to slice.
#ifndef DicomPixelReader_h
#define DicomPixelReader_h 1

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "DicomHandler.hh"
#include "dicom/DicomPixelDecoding.hh"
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
  };

  DicomPixelReader();
  ~DicomPixelReader();
  DicomPixelReader(const DicomPixelReader&) = delete;
  DicomPixelReader& operator=(const DicomPixelReader&) = delete;

  // Reads the image into a new table, put into `into` (left empty when the
  // file can't hold the image: a report was made). True when every pixel was
  // read; a table read short has its missing pixels at 0 and is reported
  // once it is in place. reuseArena: no table the reader made is left, its
  // memory may hold the new one. The file name is used in reports only.
  // Every table must go before the reader.
  G4bool Read(FILE* dicom, const Image& image, const G4String& fileName, G4bool reuseArena,
              std::unique_ptr<DicomHandler::PixelTable>& into);

 private:
  G4bool Fits(FILE* dicom, const Image& image, std::size_t bytesPerPixel,
              const G4String& fileName) const;
  G4int* Allocate(const Image& image, G4bool reuseArena);

  std::unique_ptr<DicomPixelArena> arena;
  std::vector<unsigned char> bytes;
};

#endif
