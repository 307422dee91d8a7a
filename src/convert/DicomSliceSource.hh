// The slice being read, and everything that describes it: the image its
// file (or the frame of a multi-frame file) gives (sizes, bits, spacing,
// place, rescale, byte order), its attributes as the file holds them, the
// frames still to read of a multi-frame file, and the pixel table of the
// slice, filled by the pixel reader whose memory holds the values.
//
// An attribute the file does not hold keeps the previous slice's value (or
// the default): the image carries over from slice to slice as hosts of the
// step API have always seen it.
#ifndef DicomSliceSource_h
#define DicomSliceSource_h 1

#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "DicomPixelTable.hh"
#include "dicom/DicomElementReader.hh"
#include "dicom/DicomNeighbourSlices.hh"
#include "dicom/DicomPixelReader.hh"
#include "dicom/DicomSliceAttributes.hh"
#include "dicom/DicomSlicePlacement.hh"
#include "globals.hh"
#include "phantom/DicomBlockAveraging.hh"
#include "phantom/DicomPhantomHead.hh"

struct DicomFramePlan;
namespace DicomSliceReader
{
struct Result;
}

// The image of the slice last read, as the conversion uses it.
struct DicomSliceImage
{
  short rows = 0;
  short columns = 0;
  short bitsAllocated = 0;
  G4double pixelSpacingX = 0.;
  G4double pixelSpacingY = 0.;
  G4double sliceThickness = 0.;
  G4double sliceLocation = 0.;
  G4int rescaleIntercept = 0;
  // DICOM implies the identity rescale when Rescale Slope is absent.
  G4int rescaleSlope = 1;
  // The rescale as decimal values: used when the slope is not a whole
  // number, so that a slope such as 0.5 is not truncated to 0.
  G4double rescaleInterceptValue = 0.;
  G4double rescaleSlopeValue = 1.;
  G4bool littleEndian = true;
  G4bool implicitVR = false;
  // How the pixels hold their values: the slice's own (DicomPixelFormat),
  // never the previous slice's.
  DicomPixelDecoding::Sample sample;

  // Where the attributes hold a value it replaces the kept one.
  void Keep(const DicomSliceAttributes& attributes);
  // What the pixel reader is given.
  DicomPixelReader::Image ForReader() const;
  DicomSliceGrid Grid(G4int compression) const { return {rows, columns, compression}; }
  DicomSlicePlace Place() const
  {
    return {pixelSpacingX, pixelSpacingY, sliceLocation, sliceThickness};
  }
};

class DicomSliceSource
{
 public:
  // Reading one slice file: read, skipped (reported), or a file whose
  // elements can't be framed, at which a run stops.
  enum class Outcome
  {
    Read,
    Skipped,
    Unframeable
  };

  DicomSliceSource();
  // The table goes before the pixel reader, whose arena holds its values.
  ~DicomSliceSource();
  DicomSliceSource(const DicomSliceSource&) = delete;
  DicomSliceSource& operator=(const DicomSliceSource&) = delete;

  // Slices of any Modality are read; a merged run refuses oblique slices
  // itself, so they are not warned about one by one.
  void SetAnyModality(G4bool any) { anyModality = any; }
  void SetMerging(G4bool merge) { merging = merge; }
  // Per slice: the neighbours in the listing of the file read next, whose
  // distance a file without Slice Thickness takes (said); without them it
  // keeps the thickness from before.
  void SetNeighbours(DicomNeighbourSlices listed) { neighbours = std::move(listed); }

  // Reads one slice file up to and including its pixels (the first frame of
  // a multi-frame file). `reuseArena`: no table of the reader's is kept
  // elsewhere, so that its memory may hold the new one. Memory that can't be
  // had for it is reported (FatalException, naming the file) and the slice
  // skipped, here and in ReadFrame and ReadData.
  Outcome Read(FILE* dicom, const G4String& fileName, G4bool reuseArena);
  // A multi-frame file just read: its frame count (0 for a single frame),
  // another of its frames read in place of the first, and the end of it.
  std::size_t FrameCount() const;
  G4bool ReadFrame(std::size_t frame, G4bool reuseArena);
  void EndFrames();

  // The step API: one element's value kept, and rows x columns pixels read
  // from the file's position.
  void TakeElement(unsigned int tag, const char* value);
  G4bool ReadData(FILE* dicom, G4bool reuseArena);
  DicomElementReader::Framing Framing() const { return {image.implicitVR, image.littleEndian}; }

  const DicomSliceImage& Image() const { return image; }
  // The slice's attributes from its file alone (no earlier slice's values
  // stand in), for the sidecars and the merge.
  const DicomSliceAttributes& Attributes() const { return *attributes; }
  // Why the slice is not part of a box of voxels (oblique, tilted); empty
  // when axial.
  const G4String& NotAxialReason() const { return notAxialReason; }

  // The reader of the slices' pixels, whose decoders a run lets read its
  // slice files ahead (DicomDecodeAhead).
  DicomPixelReader& PixelReader() { return *pixelReader; }

  const DicomPixelTable* Table() const { return table.get(); }
  std::unique_ptr<DicomPixelTable> TakeTable() { return std::move(table); }
  void DropTable() { table.reset(); }

 private:
  // The step's result, or `failed` once an allocation that failed inside it
  // (std::bad_alloc, std::length_error) is reported naming the slice.
  template <class Step>
  auto Guarded(decltype(std::declval<Step>()()) failed, Step step)
  {
    try {
      return step();
    }
    catch (const std::bad_alloc& failure) {
      ReportOutOfMemory(failure);
    }
    catch (const std::length_error& failure) {
      ReportOutOfMemory(failure);
    }
    return failed;
  }
  void ReportOutOfMemory(const std::exception& failure);
  Outcome ReadSlice(FILE* dicom, G4bool reuseArena);
  G4bool ReadFrameOf(std::size_t frame, G4bool reuseArena);
  G4bool ReadPixels(FILE* dicom, G4bool reuseArena);
  Outcome ReadFirstFrame(FILE* dicom, const DicomSliceReader::Result& result, G4bool reuseArena);
  G4bool FramesFit(FILE* dicom, const DicomSliceReader::Result& result, G4int frameCount);
  G4bool ReadEncapsulatedData(FILE* dicom, G4bool reuseArena);
  G4bool DecodeFrame(std::size_t frame, G4bool reuseArena);
  void ApplyFrame(std::size_t frame);
  // The slice's Z and whether it is axial, from its patient geometry.
  void Place(const DicomSliceAttributes& placed);
  void TakeThicknessFromNeighbours(const DicomSliceAttributes& read);
  G4bool CheckAttributes(const DicomSliceAttributes& checked) const;  // false: refused
  DicomPixelReader::Compression CompressionOf(const DicomSliceAttributes& read) const;

  DicomSliceImage image;
  std::unique_ptr<DicomSliceAttributes> attributes;
  G4String fileName;
  G4String notAxialReason;
  G4bool anyModality = false;
  G4bool merging = false;
  DicomReversedLocations reversedLocations;
  DicomNeighbourSlices neighbours;
  // The slice read took its thickness from its neighbours.
  G4bool thicknessFromNeighbours = false;
  std::unique_ptr<DicomPixelReader> pixelReader;
  std::unique_ptr<DicomPixelTable> table;
  // The frames of the multi-frame file last read (null for a single-frame one).
  std::unique_ptr<DicomFramePlan> framePlan;
};

#endif
