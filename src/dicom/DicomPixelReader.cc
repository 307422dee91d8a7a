#include "dicom/DicomPixelReader.hh"

#include <algorithm>
#include <iomanip>
#include <limits>
#include <utility>

#include "dicom/DicomElementReader.hh"
#include "dicom/DicomFrameFragments.hh"
#include "dicom/DicomValueRange.hh"
#include "dicom/codec/DicomCodecBridge.hh"
#include "io/DicomInputFile.hh"
#include "io/DicomPixelArena.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
void ReportTruncated(const DicomPixelReader::Image& image, const G4String& fileName,
                     std::size_t needed, std::size_t available)
{
  G4ExceptionDescription description;
  description << fileName << ": " << image.rows << " rows x " << image.columns << " columns need "
              << needed << " pixels, but the file holds only " << available
              << " after the Pixel Data tag: the slice is skipped";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kTruncatedPixelData, FatalException,
                     description);
}
// The bytes Read takes per pixel: one for 8-bit images, two for any other.
std::size_t BytesReadPerPixel(const DicomPixelReader::Image& image)
{
  return image.bitsAllocated == 8 ? 1 : 2;
}

// The bytes a pixel takes in the file: what Bits Allocated says, and never
// less than what Read takes.
std::size_t BytesStoredPerPixel(const DicomPixelReader::Image& image)
{
  const auto stored = static_cast<std::size_t>(std::max(0, (image.bitsAllocated + 7) / 8));
  return std::max(BytesReadPerPixel(image), stored);
}

std::size_t PixelsOf(const DicomPixelReader::Image& image)
{
  return static_cast<std::size_t>(image.rows) * static_cast<std::size_t>(image.columns);
}

G4bool HoldsTheImage(const DicomPixelReader::Image& image, std::uint32_t length,
                     const G4String& fileName)
{
  const std::size_t bytesPerPixel = BytesReadPerPixel(image);
  if (length >= PixelsOf(image) * bytesPerPixel) {
    return true;
  }
  G4ExceptionDescription description;
  description << fileName << ": " << image.rows << " rows x " << image.columns << " columns need "
              << PixelsOf(image) << " pixels, but its Pixel Data (7FE0,0010) holds only "
              << length / bytesPerPixel << " (" << length
              << " bytes): the slice is skipped rather than read on past the element";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kTruncatedPixelData, FatalException,
                     description);
  return false;
}

// Every stored value the sample allows must rescale to a 32-bit CT number:
// a value beyond would wrap, or be clamped, into another tissue.
G4bool RescaleFits(const DicomPixelReader::Image& image, const G4String& fileName)
{
  const DicomPixelDecoding::RescaledRange range = RangeOf(image.sample, image.rescale);
  if (DicomPixelDecoding::FitsInt32(range)) {
    return true;
  }
  const DicomPixelDecoding::Rescale& rescale = image.rescale;
  G4ExceptionDescription description;
  description << std::setprecision(12) << fileName << ": Rescale Slope (0028,1053) "
              << rescale.AppliedSlope() << " and Rescale Intercept (0028,1052) "
              << rescale.AppliedIntercept() << " take its stored values "
              << image.sample.LowestValue() << " to " << image.sample.HighestValue()
              << " to CT numbers from " << range.lowest << " to " << range.highest
              << ", beyond the 32-bit CT numbers of a pixel table ("
              << std::numeric_limits<G4int>::min() << " to " << std::numeric_limits<G4int>::max()
              << "): the slice is skipped";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kRescaleOutOfRange, FatalException,
                     description);
  return false;
}

// Pixel Data longer than the frames the attributes describe, beyond the one
// byte that pads an odd length: the attributes then likely misdescribe the
// pixels (another size or width), and reading the first bytes would give
// another image than the file holds.
G4bool HoldsNoMoreThanItsFrames(const DicomPixelReader::Image& image, std::uint64_t length,
                                std::uint64_t frames, const G4String& fileName)
{
  const std::uint64_t bytesPerPixel = BytesStoredPerPixel(image);
  const std::uint64_t needed = frames * PixelsOf(image) * bytesPerPixel;
  if (length <= needed + needed % 2) {
    return true;
  }
  G4ExceptionDescription description;
  description << fileName << ": its Pixel Data (7FE0,0010) holds " << length
              << " bytes, where Rows x Columns x bytes per pixel";
  if (frames > 1) {
    description << " x Number of Frames";
  }
  description << " (" << image.rows << " x " << image.columns << " x " << bytesPerPixel;
  if (frames > 1) {
    description << " x " << frames;
  }
  description << ") give " << needed
              << ": its attributes do not describe its pixels, so the slice is skipped";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kBadImageSize, FatalException, description);
  return false;
}

// A frame's bytes padded to an even length are still one frame.
G4bool HoldsOneFrame(const DicomPixelReader::Image& image, std::uint32_t length,
                     std::optional<G4int> frames, const G4String& fileName)
{
  const std::size_t frameBytes = PixelsOf(image) * BytesStoredPerPixel(image);
  const G4bool roomForMore =
      frameBytes > 0 && length >= 2 * frameBytes && length > frameBytes + frameBytes % 2;
  if (frames.value_or(1) <= 1 && !roomForMore) {
    return true;
  }
  G4ExceptionDescription description;
  description << fileName << " holds more than one frame (";
  if (frames.value_or(1) > 1) {
    description << "Number of Frames (0028,0008) is " << *frames;
  }
  else {
    description << "its Pixel Data of " << length << " bytes holds " << length / frameBytes
                << " frames of " << frameBytes << " bytes";
  }
  description << "): only single-frame images are converted, the first frame alone would not be "
              << "the series; the slice is skipped";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kMultiFramePixelData, FatalException,
                     description);
  return false;
}
}  // namespace

G4bool DicomPixelReader::CheckElement(FILE* dicom, const Image& image, std::uint32_t length,
                                      std::optional<G4int> frames, const G4String& fileName)
{
  return Fits(dicom, image, BytesReadPerPixel(image), fileName) &&
         HoldsTheImage(image, length, fileName) && HoldsOneFrame(image, length, frames, fileName) &&
         HoldsNoMoreThanItsFrames(image, length, 1, fileName);
}

G4bool DicomPixelReader::CheckFrames(FILE* dicom, const Image& image, std::uint32_t length,
                                     G4int frames, const G4String& fileName)
{
  if (!Fits(dicom, image, BytesReadPerPixel(image), fileName)) {
    return false;
  }
  // Frames of no pixels would each be a slice that takes no byte: their
  // count would be bounded by nothing.
  if (frames < 1 || FrameOffset(image, 1) == 0) {
    G4ExceptionDescription description;
    description << fileName << ": Number of Frames (0028,0008) is " << frames << " for frames of "
                << image.rows << " rows x " << image.columns
                << " columns, which can't be a series of slices: the image is skipped";
    DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kBadImageSize, FatalException,
                       description);
    return false;
  }
  const auto needed =
      static_cast<std::uint64_t>(FrameOffset(image, static_cast<std::size_t>(frames)));
  const long left = DicomCFile::BytesLeft(dicom);
  const G4bool inElement = length >= needed;
  if (inElement && (left < 0 || needed <= static_cast<std::uint64_t>(left))) {
    return HoldsNoMoreThanItsFrames(image, length, static_cast<std::uint64_t>(frames), fileName);
  }
  G4ExceptionDescription description;
  description << fileName << ": " << frames << " frames of " << image.rows << " rows x "
              << image.columns << " columns need " << needed << " bytes, but "
              << (inElement ? "the file" : "its Pixel Data (7FE0,0010)") << " holds only "
              << (inElement ? static_cast<std::uint64_t>(left) : length)
              << ": the image is skipped";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kTruncatedPixelData, FatalException,
                     description);
  return false;
}

std::int64_t DicomPixelReader::FrameOffset(const Image& image, std::size_t frame)
{
  return static_cast<std::int64_t>(frame * PixelsOf(image) * BytesStoredPerPixel(image));
}

DicomPixelReader::DicomPixelReader() = default;
DicomPixelReader::~DicomPixelReader() = default;

void DicomPixelReader::DecodeAhead(DicomFrameDecoder::Upcoming upcoming)
{
  decoder.DecodeAhead(std::move(upcoming));
}

void DicomPixelReader::StopDecoding()
{
  decoder.Stop();
}

G4bool DicomPixelReader::Read(FILE* dicom, const Image& image, const G4String& fileName,
                              G4bool reuseArena, std::unique_ptr<DicomPixelTable>& into)
{
  const std::size_t bytesPerPixel = BytesReadPerPixel(image);
  if (!Fits(dicom, image, bytesPerPixel, fileName)) {
    return false;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(image.columns) * bytesPerPixel;
  const std::size_t needed = rowBytes * static_cast<std::size_t>(image.rows);
  const std::size_t read = ReadBytes(dicom, needed);
  if (read < needed) {
    ReportTruncated(image, fileName, needed / bytesPerPixel, read / bytesPerPixel);
    return false;
  }
  return Tabulate(image, fileName, reuseArena, into);
}

G4bool DicomPixelReader::Tabulate(const Image& image, const G4String& fileName, G4bool reuseArena,
                                  std::unique_ptr<DicomPixelTable>& into)
{
  if (!RescaleFits(image, fileName)) {
    return false;
  }
  // The table's rows follow one another in its storage, as the pixels do in
  // the bytes: they are decoded in one run.
  G4int* const values = Allocate(image, reuseArena);
  auto table = std::make_unique<DicomPixelTable>(image.rows, image.columns, values);
  DicomPixelDecoding::TableDecoder decoder(image.bitsAllocated, image.littleEndian, image.sample,
                                           image.rescale);
  decoder.Decode(bytes.data(), values, PixelsOf(image));
  DicomValueRange range;
  decoder.Extremes(range.lowest, range.highest);
  table->SetValueRange(range.lowest, range.highest);
  into = std::move(table);
  return true;
}

G4bool DicomPixelReader::ReadEncapsulated(FILE* dicom, const Image& image,
                                          const Compression& compression, const G4String& fileName,
                                          G4bool reuseArena, std::unique_ptr<DicomPixelTable>& into)
{
  DicomElementReader::FragmentLayout layout;
  if (!DescribesAnImage(image, fileName) ||
      !HoldsOneFrame(image, 0, compression.frames, fileName) ||
      !CanDecode(image, compression, fileName) ||
      !ReadStream(dicom, compression, fileName, compressed, layout) ||
      !DecodeStream(image, compression, compressed, fileName)) {
    return false;
  }
  return TabulateDecoded(image, compression, fileName, reuseArena, into);
}

G4bool DicomPixelReader::ReadEncapsulatedFrames(FILE* dicom, const Image& image,
                                                const Compression& compression, G4int frameCount,
                                                const G4String& fileName)
{
  frameSpans.clear();
  DicomElementReader::FragmentLayout layout;
  if (!DescribesAnImage(image, fileName) || !CanDecode(image, compression, fileName) ||
      !ReadStream(dicom, compression, fileName, frameStreams, layout)) {
    return false;
  }
  DicomFrameFragments map =
      DicomFrameFragments::Map(layout, frameStreams, frameCount, compression.transferSyntax);
  if (!map.refusal.empty()) {
    G4ExceptionDescription description;
    description << fileName << ": a compressed image of " << frameCount
                << " frames, but which fragments make each frame is unknown: " << map.refusal
                << "; the image is skipped";
    DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kMultiFramePixelData, FatalException,
                       description);
    return false;
  }
  frameSpans = std::move(map.frames);
  return true;
}

G4bool DicomPixelReader::DecodeFrame(std::size_t frame, const Image& image,
                                     const Compression& compression, const G4String& fileName,
                                     G4bool reuseArena, std::unique_ptr<DicomPixelTable>& into)
{
  if (frame >= frameSpans.size()) {
    return false;
  }
  const DicomFrameFragments::Span span = frameSpans[frame];
  const auto begin = frameStreams.begin();
  compressed.assign(begin + static_cast<std::ptrdiff_t>(span.begin),
                    begin + static_cast<std::ptrdiff_t>(span.end));
  if (!DecodeStream(image, compression, compressed, fileName)) {
    return false;
  }
  return TabulateDecoded(image, compression, fileName, reuseArena, into);
}

G4bool DicomPixelReader::TabulateDecoded(const Image& image, const Compression& compression,
                                         const G4String& fileName, G4bool reuseArena,
                                         std::unique_ptr<DicomPixelTable>& into)
{
  if (DicomCodecBridge::IsLossy(compression.transferSyntax)) {
    G4ExceptionDescription description;
    description << fileName << ": its pixels are compressed with a lossy transfer syntax ("
                << compression.transferSyntax
                << "): the CT numbers are approximate, and so are the densities and materials";
    DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kLossyCompressedPixelData, JustWarning,
                       description);
  }
  // The codec gives the pixels in host byte order.
  Image decoded = image;
  decoded.littleEndian = DicomPixelDecoding::HostIsLittleEndian();
  return Tabulate(decoded, fileName, reuseArena, into);
}

G4bool DicomPixelReader::CanDecode(const Image& image, const Compression& compression,
                                   const G4String& fileName)
{
  if (image.bitsAllocated == 8 || image.bitsAllocated == 16) {
    return true;
  }
  G4ExceptionDescription description;
  description << fileName << ": its compressed pixel data (transfer syntax "
              << compression.transferSyntax << ") has Bits Allocated " << image.bitsAllocated
              << ", and only 8- and 16-bit compressed pixels are decoded: the slice is skipped";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kCompressedPixelData, FatalException,
                     description);
  return false;
}

// The fragments, read with the project's element reader.
G4bool DicomPixelReader::ReadStream(FILE* dicom, const Compression& compression,
                                    const G4String& fileName, std::vector<char>& stream,
                                    DicomElementReader::FragmentLayout& layout)
{
  DicomInputFile input(dicom);
  DicomElementReader reader(input);
  stream.clear();
  if (reader.ReadFragments({false, true}, stream, layout)) {
    return true;
  }
  G4ExceptionDescription description;
  description << fileName << ": its compressed pixel data (transfer syntax "
              << compression.transferSyntax << ") "
              << (reader.GetFailure() == DicomElementReader::Failure::EndOfFile
                      ? "ends before its Sequence Delimitation"
                      : "holds other than items of defined length")
              << " (at byte " << reader.Position() << "): the slice is skipped";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kTruncatedPixelData, FatalException,
                     description);
  return false;
}

// The codec's pixels of one frame's stream, in `bytes`.
G4bool DicomPixelReader::DecodeStream(const Image& image, const Compression& compression,
                                      const std::vector<char>& stream, const G4String& fileName)
{
  const DicomCodecBridge::Frame frame{image.rows, image.columns, image.bitsAllocated,
                                      compression.bitsStored, compression.pixelRepresentation};
  std::string why;
  if (decoder.Decode(compression.transferSyntax, frame, stream, bytes, why)) {
    return true;
  }
  G4ExceptionDescription description;
  description << fileName << ": its compressed pixel data (transfer syntax "
              << compression.transferSyntax << ") can't be decoded: " << why
              << "; the slice is skipped";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kCompressedPixelData, FatalException,
                     description);
  return false;
}

// A file of known size has been found to hold the bytes (Fits): they are
// read at once. A stream is read in chunks as they come, so that one that
// announces a huge image costs no more memory than it delivers.
std::size_t DicomPixelReader::ReadBytes(FILE* dicom, std::size_t needed)
{
  if (DicomCFile::BytesLeft(dicom) >= 0) {
    bytes.resize(needed);
    return std::fread(bytes.data(), 1, needed, dicom);
  }
  constexpr std::size_t kStreamChunk = std::size_t{1} << 20;
  bytes.clear();
  std::size_t read = 0;
  while (read < needed) {
    const std::size_t chunk = std::min(kStreamChunk, needed - read);
    bytes.resize(read + chunk);
    const std::size_t got = std::fread(bytes.data() + read, 1, chunk, dicom);
    read += got;
    if (got < chunk) {
      break;
    }
  }
  return read;
}

// Storage for the pixels, not zeroed (every value is set).
G4int* DicomPixelReader::Allocate(const Image& image, G4bool reuseArena)
{
  if (!arena) {
    arena = std::make_unique<DicomPixelArena>();
  }
  if (reuseArena) {
    arena->Reuse();
  }
  return arena->Allocate(static_cast<std::size_t>(image.rows) *
                         static_cast<std::size_t>(image.columns));
}

G4bool DicomPixelReader::DescribesAnImage(const Image& image, const G4String& fileName)
{
  if (image.rows > 0 && image.columns > 0) {
    return true;
  }
  G4ExceptionDescription description;
  description << fileName << ": Rows " << image.rows << " and Columns " << image.columns
              << " can't describe an image: the slice is skipped";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kBadImageSize, FatalException, description);
  return false;
}

G4bool DicomPixelReader::Fits(FILE* dicom, const Image& image, std::size_t bytesPerPixel,
                              const G4String& fileName)
{
  if (!DescribesAnImage(image, fileName)) {
    return false;
  }
  const std::size_t needed =
      static_cast<std::size_t>(image.rows) * static_cast<std::size_t>(image.columns);
  const long left = DicomCFile::BytesLeft(dicom);
  if (left >= 0 && needed * bytesPerPixel > static_cast<std::size_t>(left)) {
    ReportTruncated(image, fileName, needed, static_cast<std::size_t>(left) / bytesPerPixel);
    return false;
  }
  return true;
}
