#include "dicom/codec/DicomCodecBridge.hh"

#include <gdcmDataElement.h>
#include <gdcmFragment.h>
#include <gdcmJPEG2000Codec.h>
#include <gdcmJPEGCodec.h>
#include <gdcmJPEGLSCodec.h>
#include <gdcmPhotometricInterpretation.h>
#include <gdcmPixelFormat.h>
#include <gdcmRLECodec.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmSmartPointer.h>
#include <gdcmTrace.h>
#include <gdcmTransferSyntax.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <type_traits>

namespace
{
const char* const kRle = "1.2.840.10008.1.2.5";

struct SyntaxEntry
{
  const char* uid;
  G4bool lossy;
};

const SyntaxEntry kDecoded[] = {
    {"1.2.840.10008.1.2.4.57", false},  // JPEG lossless, process 14
    {"1.2.840.10008.1.2.4.70", false},  // JPEG lossless, process 14 SV1
    {"1.2.840.10008.1.2.4.80", false},  // JPEG-LS lossless
    {"1.2.840.10008.1.2.4.81", true},   // JPEG-LS near-lossless
    {"1.2.840.10008.1.2.4.90", false},  // JPEG 2000 lossless only
    {"1.2.840.10008.1.2.4.91", true},   // JPEG 2000, lossy allowed
    {"1.2.840.10008.1.2.5", false},     // RLE Lossless
};

const SyntaxEntry* Find(const G4String& uid)
{
  const auto* found = std::find_if(std::begin(kDecoded), std::end(kDecoded),
                                   [&uid](const SyntaxEntry& entry) { return uid == entry.uid; });
  return found == std::end(kDecoded) ? nullptr : found;
}

using DicomCodecBridge::FrameBytes;

std::unique_ptr<gdcm::ImageCodec> CodecFor(const G4String& uid,
                                           const DicomCodecBridge::Frame& frame, G4int threads)
{
  if (uid == kRle) {
    // The RLE codec is told the length of the decoded image; it has no default.
    auto rle = std::make_unique<gdcm::RLECodec>();
    rle->SetLength(FrameBytes(frame));
    rle->SetBufferLength(FrameBytes(frame));
    return rle;
  }
  if (uid.rfind("1.2.840.10008.1.2.4.8", 0) == 0) {
    return std::make_unique<gdcm::JPEGLSCodec>();
  }
  if (uid.rfind("1.2.840.10008.1.2.4.9", 0) == 0) {
    auto jpeg2000 = std::make_unique<gdcm::JPEG2000Codec>();
    // A negative count asks OpenJPEG for every core.
    jpeg2000->SetNumberOfThreadsForDecompression(threads > 0 ? threads : -1);
    return jpeg2000;
  }
  return std::make_unique<gdcm::JPEGCodec>();
}

// The codecs report on std::cerr unless told not to; the converter reports
// a failed decode itself, naming the file.
void SilenceCodecMessages()
{
  static const G4bool silenced = [] {
    gdcm::Trace::SetWarning(false);
    gdcm::Trace::SetError(false);
    gdcm::Trace::SetDebug(false);
    return true;
  }();
  static_cast<void>(silenced);
}

void Describe(gdcm::ImageCodec& codec, const DicomCodecBridge::Frame& frame)
{
  const std::vector<unsigned int> dimensions{static_cast<unsigned int>(frame.columns),
                                             static_cast<unsigned int>(frame.rows), 1};
  codec.SetNumberOfDimensions(2);
  codec.SetDimensions(dimensions);
  const auto bitsAllocated = static_cast<unsigned short>(frame.bitsAllocated);
  const auto bitsStored = static_cast<unsigned short>(frame.bitsStored);
  codec.SetPixelFormat(gdcm::PixelFormat(1, bitsAllocated, bitsStored,
                                         static_cast<unsigned short>(bitsStored - 1),
                                         static_cast<unsigned short>(frame.pixelRepresentation)));
  codec.SetPhotometricInterpretation(gdcm::PhotometricInterpretation::MONOCHROME2);
  codec.SetPlanarConfiguration(0);
  codec.SetNeedByteSwap(false);
}

std::uint32_t LittleEndian32(const std::vector<char>& stream, std::size_t at)
{
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(stream[at + k])) << (8 * k);
  }
  return value;
}

// An RLE frame opens with a header of 16 32-bit numbers: the count of
// segments (one per byte of a pixel for a single-sample image) and where
// each starts. The codec asserts on a header that doesn't fit the stream
// (ending the process), so the header is checked first.
G4bool RleHeaderFits(const std::vector<char>& stream, std::size_t bytesPerPixel)
{
  constexpr std::size_t kHeaderBytes = 64;
  if (stream.size() <= kHeaderBytes || LittleEndian32(stream, 0) != bytesPerPixel) {
    return false;
  }
  std::uint32_t previous = 0;
  for (std::size_t segment = 0; segment < bytesPerPixel; ++segment) {
    const std::uint32_t start = LittleEndian32(stream, 4 + 4 * segment);
    const G4bool inOrder = segment == 0 ? start == kHeaderBytes : start > previous;
    if (!inOrder || start >= stream.size()) {
      return false;
    }
    previous = start;
  }
  return true;
}

// The bytes a PackBits segment decodes to, from its control bytes alone: n
// below 128 is followed by n + 1 literal bytes, n above 128 by one byte
// repeated 257 - n times, 128 is nothing. A run cut off by the segment's end
// is its padding (a segment of odd length ends with one byte of 0).
std::size_t RleSegmentSamples(const std::vector<char>& stream, std::size_t begin, std::size_t end)
{
  std::size_t samples = 0;
  std::size_t at = begin;
  while (at < end) {
    const auto control = static_cast<unsigned char>(stream[at]);
    const std::size_t taken = control < 128 ? std::size_t{control} + 1u : control > 128 ? 1u : 0u;
    if (at + 1 + taken > end) {
      break;
    }
    samples += control < 128 ? taken : control > 128 ? 257u - control : 0u;
    at += 1 + taken;
  }
  return samples;
}

// Each segment holds one byte of every pixel: Rows x Columns of them. A
// stream of another image size would otherwise be cut or spread over the
// attributes' rows, a reshaped image the codec decodes without a word.
G4bool RleSegmentsFit(const std::vector<char>& stream, std::size_t segments,
                      const DicomCodecBridge::Frame& frame, std::string& why)
{
  const std::size_t pixels =
      static_cast<std::size_t>(frame.rows) * static_cast<std::size_t>(frame.columns);
  for (std::size_t segment = 0; segment < segments; ++segment) {
    const std::size_t begin = LittleEndian32(stream, 4 + 4 * segment);
    const std::size_t end =
        segment + 1 < segments ? LittleEndian32(stream, 8 + 4 * segment) : stream.size();
    const std::size_t samples = RleSegmentSamples(stream, begin, end);
    if (samples != pixels) {
      std::ostringstream text;
      text << "its RLE segment " << segment + 1 << " decodes to " << samples
           << " bytes, where its Rows and Columns (" << frame.rows << " x " << frame.columns
           << ") give " << pixels << " pixels";
      why = text.str();
      return false;
    }
  }
  return true;
}

// The samples a stream holds must be those of the file's attributes: one
// sample per pixel (a colour image is refused before it is decoded), of
// Bits Allocated, and for JPEG 2000, whose streams say it, of the sign of
// Pixel Representation (JPEG and JPEG-LS streams do not tell it). Otherwise
// the decoded bytes would be read as other pixels than they are.
G4bool StreamSamplesFit(const G4String& uid, const gdcm::PixelFormat& held,
                        const DicomCodecBridge::Frame& frame, std::string& why)
{
  const G4bool signKnown = uid.rfind("1.2.840.10008.1.2.4.9", 0) == 0;
  const auto heldSign = static_cast<G4int>(held.GetPixelRepresentation());
  if (held.GetSamplesPerPixel() == 1 && held.GetBitsAllocated() == frame.bitsAllocated &&
      (!signKnown || heldSign == frame.pixelRepresentation)) {
    return true;
  }
  const auto sign = [](G4int representation) {
    return representation == 1 ? "signed" : "unsigned";
  };
  std::ostringstream text;
  text << "its compressed stream holds " << held.GetSamplesPerPixel() << " sample(s) of "
       << held.GetBitsAllocated() << " bits per pixel";
  if (signKnown) {
    text << ", " << sign(heldSign);
  }
  text << ", where its attributes say 1 sample (Samples per Pixel (0028,0002)) of "
       << frame.bitsAllocated << " bits (Bits Allocated (0028,0100))";
  if (signKnown) {
    text << ", " << sign(frame.pixelRepresentation) << " (Pixel Representation (0028,0103) "
         << frame.pixelRepresentation << ")";
  }
  why = text.str();
  return false;
}

// The JPEG family's streams say their own image size. A stream whose size is
// not the attributes' is refused before it is decoded: a damaged header may
// announce an image of gigabytes, which the codec would make and fill.
G4bool StreamSizeFits(const G4String& uid, const std::vector<char>& stream,
                      const DicomCodecBridge::Frame& frame, std::string& why)
{
  if (uid == kRle) {
    return true;
  }
  std::unique_ptr<gdcm::ImageCodec> header = CodecFor(uid, frame, 1);
  Describe(*header, frame);
  std::istringstream in(std::string(stream.data(), stream.size()));
  gdcm::TransferSyntax syntax;
  if (!header->GetHeaderInfo(in, syntax)) {
    why = "its compressed stream has no header the codec can read";
    return false;
  }
  const unsigned int* dimensions = header->GetDimensions();
  if (dimensions[0] == static_cast<unsigned int>(frame.columns) &&
      dimensions[1] == static_cast<unsigned int>(frame.rows)) {
    return StreamSamplesFit(uid, header->GetPixelFormat(), frame, why);
  }
  std::ostringstream text;
  text << "its compressed stream holds an image of " << dimensions[1] << " rows x " << dimensions[0]
       << " columns, not the " << frame.rows << " x " << frame.columns
       << " of its Rows and Columns";
  why = text.str();
  return false;
}

// The decode itself, run in a decoding process: one frame's bytes into
// `pixels` (room for exactly that many).
G4bool DecodeHere(const G4String& uid, const DicomCodecBridge::Frame& frame,
                  const std::vector<char>& stream, G4int threads, unsigned char* pixels,
                  std::string& why)
{
  const auto bytesPerPixel = static_cast<std::size_t>((frame.bitsAllocated + 7) / 8);
  if (uid == kRle && !RleHeaderFits(stream, bytesPerPixel)) {
    std::ostringstream text;
    text << "its RLE header does not describe the segments of one frame in the stream (one per "
            "byte of a pixel: "
         << bytesPerPixel << " for one sample of " << frame.bitsAllocated << " bits";
    if (stream.size() >= 4) {
      text << "; the header counts " << LittleEndian32(stream, 0);
    }
    text << ")";
    why = text.str();
    return false;
  }
  if (uid == kRle && !RleSegmentsFit(stream, bytesPerPixel, frame, why)) {
    return false;
  }
  if (!StreamSizeFits(uid, stream, frame, why)) {
    return false;
  }
  std::unique_ptr<gdcm::ImageCodec> codec = CodecFor(uid, frame, threads);
  Describe(*codec, frame);
  gdcm::Fragment fragment;
  fragment.SetByteValue(stream.data(), static_cast<std::uint32_t>(stream.size()));
  gdcm::SmartPointer<gdcm::SequenceOfFragments> fragments = new gdcm::SequenceOfFragments;
  fragments->AddFragment(fragment);
  gdcm::DataElement compressed(gdcm::Tag(0x7fe0, 0x0010));
  compressed.SetValue(*fragments);
  gdcm::DataElement decoded;
  G4bool ok = false;
  try {
    ok = codec->Decode(compressed, decoded);
  }
  catch (const std::exception& error) {
    why = error.what();
    return false;
  }
  const gdcm::ByteValue* bytes = decoded.GetByteValue();
  if (!ok || bytes == nullptr) {
    why = "the codec could not decode its compressed stream";
    return false;
  }
  const std::size_t expected = FrameBytes(frame);
  if (bytes->GetLength() < expected) {
    std::ostringstream text;
    text << "its compressed stream decodes to " << bytes->GetLength() << " bytes, not the "
         << expected << " of one frame";
    why = text.str();
    return false;
  }
  const auto* first = reinterpret_cast<const unsigned char*>(bytes->GetPointer());
  std::copy(first, first + expected, pixels);
  return true;
}
}  // namespace

namespace DicomCodecBridge
{
G4bool Decodes(const G4String& uid)
{
  return Find(uid) != nullptr;
}

std::size_t FrameBytes(const Frame& frame)
{
  return static_cast<std::size_t>(frame.rows) * static_cast<std::size_t>(frame.columns) *
         static_cast<std::size_t>((frame.bitsAllocated + 7) / 8);
}

G4bool IsLossy(const G4String& uid)
{
  const SyntaxEntry* entry = Find(uid);
  return entry != nullptr && entry->lossy;
}

// The request's layout: the syntax's length and text, the frame's five
// numbers, then the stream.
std::vector<char> Request(const G4String& uid, const Frame& frame, const std::vector<char>& stream)
{
  static_assert(std::is_trivially_copyable_v<Frame>, "a frame is copied as its bytes");
  const auto uidBytes = static_cast<std::uint32_t>(uid.size());
  std::vector<char> request(sizeof uidBytes + uid.size() + sizeof frame);
  char* at = request.data();
  std::memcpy(at, &uidBytes, sizeof uidBytes);
  at += sizeof uidBytes;
  std::memcpy(at, uid.data(), uid.size());
  at += uid.size();
  std::memcpy(at, &frame, sizeof frame);
  request.insert(request.end(), stream.begin(), stream.end());
  return request;
}

G4bool DecodeRequest(const std::vector<char>& request, G4int threads,
                     std::vector<unsigned char>& pixels, std::string& why)
{
  std::uint32_t uidBytes = 0;
  Frame frame{};
  if (request.size() < sizeof uidBytes) {
    why = "the decode request is cut short";
    return false;
  }
  std::memcpy(&uidBytes, request.data(), sizeof uidBytes);
  const std::size_t head = sizeof uidBytes + uidBytes + sizeof frame;
  if (request.size() < head) {
    why = "the decode request is cut short";
    return false;
  }
  const G4String uid(request.data() + sizeof uidBytes, uidBytes);
  std::memcpy(&frame, request.data() + sizeof uidBytes + uidBytes, sizeof frame);
  const std::vector<char> stream(request.begin() + static_cast<std::ptrdiff_t>(head),
                                 request.end());
  SilenceCodecMessages();
  pixels.resize(FrameBytes(frame));
  return DecodeHere(uid, frame, stream, threads, pixels.data(), why);
}
}  // namespace DicomCodecBridge
