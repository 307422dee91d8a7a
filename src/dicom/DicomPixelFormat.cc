/*
 * Judges from a slice's Image Pixel attributes whether its pixels can be read as CT numbers, and
 * turns those attributes into the sample description the decoder works with. FaultOf checks
 * colour, then size, then bits, and gives the first fault found. SampleOf checks nothing itself,
 * so it has to follow a FaultOf that found no fault. Both take the width from BitsRead, which
 * keeps the checks and the sample in step.
 */
#include "dicom/DicomPixelFormat.hh"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>

#include "report/DicomReportNames.hh"

namespace
{
constexpr G4int kLargestSide = std::numeric_limits<short>::max();

G4bool IsMonochrome(const DicomSliceAttributes& attributes)
{
  const G4String& photometric = attributes.photometricInterpretation.value_or("");
  return photometric.empty() || photometric == "MONOCHROME1" || photometric == "MONOCHROME2";
}

G4String ColourFault(const DicomSliceAttributes& attributes)
{
  std::ostringstream text;
  text << "a colour image (Samples per Pixel (0028,0002) " << attributes.samplesPerPixel.value_or(1)
       << ", Photometric Interpretation (0028,0004) "
       << attributes.photometricInterpretation.value_or("not given")
       << ") holds no CT numbers, only MONOCHROME1 and MONOCHROME2 images of one sample per "
          "pixel are converted";
  return text.str();
}

G4String SizeFault(const char* name, G4int value)
{
  std::ostringstream text;
  text << name << " is " << value << ", and images of at most " << kLargestSide
       << " rows and columns are converted";
  return text.str();
}

// A side of no pixels: the image has no voxels, and its phantom no extent.
G4String EmptySideFault(const char* name)
{
  return G4String(name) + " is 0: an image without pixels along it has no voxels";
}

// An empty text means no fault. High Bit is compared only once Bits Stored is known to lie within
// the bits read: with 16 bits read and Bits Stored 12, High Bit 11 passes and 15 is refused.
G4String BitsFault(const DicomSliceAttributes& attributes, G4int bitsAllocated)
{
  const G4int read = DicomPixelFormat::BitsRead(bitsAllocated);
  const G4int stored = attributes.bitsStored.value_or(read);
  std::ostringstream text;
  // Either value would lead to a bad shift count in the decoding: Sample shifts by Bits Stored -
  // 1, and TableDecoder by the bits read less Bits Stored.
  if (stored == 0 || stored > read) {
    text << "Bits Stored (0028,0101) is " << stored << ", where a pixel of Bits Allocated "
         << "(0028,0100) " << bitsAllocated << " is read in " << read
         << " bits: its value can't be taken from them";
    return text.str();
  }
  const G4int highBit = attributes.highBit.value_or(stored - 1);
  if (highBit != stored - 1) {
    text << "High Bit (0028,0102) is " << highBit << " with Bits Stored (0028,0101) " << stored
         << ": only stored bits that are a pixel's lowest (High Bit " << stored - 1 << ") are read";
    return text.str();
  }
  const G4int representation = attributes.pixelRepresentation.value_or(0);
  if (representation > 1) {
    text << "Pixel Representation (0028,0103) is " << representation
         << ", neither 0 (unsigned) nor 1 (two's complement)";
  }
  return text.str();
}
// A padding attribute's 16 bits as the number they are: SS for signed
// pixels, US for unsigned ones.
G4int PaddingOf(G4int bits, G4bool isSigned)
{
  // The cast keeps the low 16 bits, then the sign decides: 0xF830 is 63536 for unsigned pixels and
  // -2000 for signed ones.
  const auto word = static_cast<std::uint16_t>(bits);
  return isSigned ? static_cast<G4int>(static_cast<std::int16_t>(word)) : static_cast<G4int>(word);
}
}  // namespace

namespace DicomPixelFormat
{
G4int BitsRead(G4int bitsAllocated)
{
  return bitsAllocated == 8 ? 8 : 16;
}

DicomPixelDecoding::Sample SampleOf(const DicomSliceAttributes& attributes, G4int bitsAllocated)
{
  const G4int read = BitsRead(bitsAllocated);
  const G4bool isSigned =
      attributes.pixelRepresentation ? *attributes.pixelRepresentation == 1 : read == 16;
  // The padding fields keep their defaults, 1 to 0, an empty range: without a Pixel Padding Value
  // no pixel is padded.
  DicomPixelDecoding::Sample sample{attributes.bitsStored.value_or(read), isSigned};
  if (attributes.pixelPaddingValue) {
    const G4int value = PaddingOf(*attributes.pixelPaddingValue, isSigned);
    const G4int limit = PaddingOf(
        attributes.pixelPaddingRangeLimit.value_or(*attributes.pixelPaddingValue), isSigned);
    // The limit may lie on either side of the value, so the two are put in order: -1024 with a
    // limit of -2000 marks -2000 to -1024. Without a limit both ends are the value.
    sample.paddingLowest = std::min(value, limit);
    sample.paddingHighest = std::max(value, limit);
  }
  return sample;
}

Fault FaultOf(const DicomSliceAttributes& attributes, G4int bitsAllocated)
{
  if (attributes.samplesPerPixel.value_or(1) != 1 || !IsMonochrome(attributes)) {
    return {DicomCode::kColourImage, ColourFault(attributes)};
  }
  // An absent Rows does not equal 0, so it passes here and in the test against the largest side.
  if (attributes.rows == 0) {
    return {DicomCode::kBadImageSize, EmptySideFault("Rows (0028,0010)")};
  }
  if (attributes.columns == 0) {
    return {DicomCode::kBadImageSize, EmptySideFault("Columns (0028,0011)")};
  }
  if (attributes.rows.value_or(0) > kLargestSide) {
    return {DicomCode::kBadImageSize, SizeFault("Rows (0028,0010)", *attributes.rows)};
  }
  if (attributes.columns.value_or(0) > kLargestSide) {
    return {DicomCode::kBadImageSize, SizeFault("Columns (0028,0011)", *attributes.columns)};
  }
  G4String bits = BitsFault(attributes, bitsAllocated);
  return {bits.empty() ? nullptr : DicomCode::kUnreadablePixelFormat, bits};
}
}  // namespace DicomPixelFormat
