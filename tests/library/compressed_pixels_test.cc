// Compressed pixel data: every transfer syntax the converter decodes gives
// the pixel table of the same slice written uncompressed (lossless syntaxes
// exactly, lossy ones within the codec's error and with a warning), and
// broken encapsulations, streams and deflated data sets are reported and the
// slice skipped. The compressed streams are made here with GDCM's encoders
// from the same pixels.
#include <gdcmImage.h>
#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmJPEG2000Codec.h>
#include <gdcmJPEGLSCodec.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmTransferSyntax.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConverterTestSupport.hh"
#include "GdcmEncode.hh"
#include "RecordingExceptionHandler.hh"
#include "Sanitizers.hh"
#include "dicom/codec/DicomDecoderPool.hh"

using namespace converter_test;

namespace
{
using Bytes = std::vector<uint8_t>;
using Syntax = gdcm::TransferSyntax::TSType;

constexpr int16_t kSide = 64;

// Raw values from padding (-3024) through air to bone, with the
// edges a codec's prediction gets wrong first.
std::vector<int16_t> Pattern(int16_t side)
{
  std::vector<int16_t> pixels;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      const int smooth = (r * 37 + c * 11) % 3100 - 1100;
      pixels.push_back(static_cast<int16_t>((r / 8 + c / 8) % 5 == 0 ? -3024 + c : smooth));
    }
  }
  return pixels;
}

CtSlice PatternSlice(int16_t side = kSide, const std::string& location = "0")
{
  CtSlice slice;
  slice.sliceLocation = location;
  slice.rows = side;
  slice.columns = side;
  slice.pixels16 = Pattern(side);
  return slice;
}

// The pixels encoded by GDCM (codec: the encoder's settings, when not its
// default), as the fragments it makes.
std::vector<Bytes> Encode(const std::vector<int16_t>& pixels, int16_t side, Syntax syntax,
                          gdcm::ImageCodec* codec = nullptr)
{
  const auto length = static_cast<unsigned int>(side);
  return GdcmEncode(pixels, length, length, syntax, codec);
}

Bytes Joined(const std::vector<Bytes>& fragments)
{
  Bytes stream;
  for (const Bytes& fragment : fragments) {
    stream.insert(stream.end(), fragment.begin(), fragment.end());
  }
  return stream;
}

// A slice file of the pattern's attributes (signed pixels) whose Pixel Data
// holds the given fragments.
Bytes EncapsulatedSlice(const std::string& uid, const std::vector<Bytes>& fragments,
                        const CtSlice& slice = PatternSlice(),
                        const std::function<void(DicomWriter&)>& more = {})
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.SetTransferSyntaxUID(uid);
  AddConverterAttributes(writer, slice);
  writer.AddUS(0x0028, 0x0103, 1);
  if (more) {
    more(writer);
  }
  writer.AddEncapsulatedPixelData(fragments);
  return writer.Bytes();
}

std::vector<int> TableValues(const DicomHandler& handler)
{
  std::vector<int> values;
  const DicomHandler::PixelTable* table = handler.GetPixelTable();
  for (int r = 0; table != nullptr && r < table->GetRows(); ++r) {
    for (int c = 0; c < table->GetColumns(); ++c) {
      values.push_back((*table)[r][c]);
    }
  }
  return values;
}

int LargestDifference(const std::vector<int>& a, const std::vector<int>& b)
{
  int largest = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    largest = std::max(largest, std::abs(a[i] - b[i]));
  }
  return largest;
}

class CompressedPixelsTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    WriteIdentityCalibration();
  }

  // The table of the pattern slice written uncompressed.
  std::vector<int> UncompressedTable()
  {
    DicomHandler handler;
    EXPECT_TRUE(ReadSliceBytes(
        handler, MakeCtSliceBytes(PatternSlice(), DicomEncoding::ExplicitLittle), "raw.dcm"));
    reports.Clear();
    return TableValues(handler);
  }

  RecordingExceptionHandler reports;
};

// --- Each decoded syntax ------------------------------------------------------

struct SyntaxCase
{
  const char* name;
  const char* uid;
  std::function<std::vector<Bytes>()> encode;
  int largestError;  // 0: lossless
};

void PrintTo(const SyntaxCase& c, std::ostream* os)
{
  *os << c.name;
}

class DecodedSyntaxTest : public CompressedPixelsTest,
                          public ::testing::WithParamInterface<SyntaxCase>
{
};

std::function<std::vector<Bytes>()> Encoder(Syntax syntax)
{
  return [syntax] { return Encode(Pattern(kSide), kSide, syntax); };
}

std::vector<Bytes> NearLosslessJpegLs()
{
  gdcm::JPEGLSCodec codec;
  codec.SetLossless(false);
  codec.SetLossyError(3);
  return Encode(Pattern(kSide), kSide, gdcm::TransferSyntax::JPEGLSNearLossless, &codec);
}

std::vector<Bytes> LossyJpeg2000()
{
  gdcm::JPEG2000Codec codec;
  codec.SetReversible(false);
  codec.SetQuality(0, 60);
  return Encode(Pattern(kSide), kSide, gdcm::TransferSyntax::JPEG2000, &codec);
}

// Lossless streams give the uncompressed table exactly and no report; lossy
// ones come close and are converted with the lossy warning.
TEST_P(DecodedSyntaxTest, GivesTheUncompressedTable)
{
  const SyntaxCase& param = GetParam();
  const std::vector<int> expected = UncompressedTable();
  const std::vector<Bytes> fragments = param.encode();
  ASSERT_FALSE(fragments.empty());
  DicomHandler handler;
  ASSERT_TRUE(ReadSliceBytes(handler, EncapsulatedSlice(param.uid, fragments)));
  const std::vector<int> table = TableValues(handler);
  ASSERT_EQ(table.size(), expected.size());
  if (param.largestError == 0) {
    EXPECT_EQ(table, expected);
    EXPECT_EQ(reports.Count(), 0u);
    return;
  }
  EXPECT_LE(LargestDifference(table, expected), param.largestError);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].code, "Lossy compressed pixel data");
  EXPECT_EQ(reports.Reports()[0].severity, JustWarning);
  EXPECT_NE(reports.Reports()[0].description.find(param.uid), std::string::npos);
  EXPECT_NE(reports.Reports()[0].description.find("approximate"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Syntaxes, DecodedSyntaxTest,
    ::testing::Values(SyntaxCase{"JpegLossless", "1.2.840.10008.1.2.4.57",
                                 Encoder(gdcm::TransferSyntax::JPEGLosslessProcess14), 0},
                      SyntaxCase{"JpegLosslessSV1", "1.2.840.10008.1.2.4.70",
                                 Encoder(gdcm::TransferSyntax::JPEGLosslessProcess14_1), 0},
                      SyntaxCase{"JpegLsLossless", "1.2.840.10008.1.2.4.80",
                                 Encoder(gdcm::TransferSyntax::JPEGLSLossless), 0},
                      SyntaxCase{"JpegLsNearLossless", "1.2.840.10008.1.2.4.81", NearLosslessJpegLs,
                                 3},
                      SyntaxCase{"Jpeg2000Lossless", "1.2.840.10008.1.2.4.90",
                                 Encoder(gdcm::TransferSyntax::JPEG2000Lossless), 0},
                      SyntaxCase{"Jpeg2000Lossy", "1.2.840.10008.1.2.4.91", LossyJpeg2000, 400},
                      SyntaxCase{"RleLossless", "1.2.840.10008.1.2.5",
                                 Encoder(gdcm::TransferSyntax::RLELossless), 0}),
    [](const ::testing::TestParamInfo<SyntaxCase>& info) { return info.param.name; });

// --- Decoded frames follow the pixel format -------------------------------------

struct DecodedFormatCase
{
  const char* name;
  uint16_t bitsStored;
  uint16_t representation;
  const char* intercept;
  std::vector<uint16_t> stored;  // the words, repeated over the image
  std::vector<int> ct;           // each one's CT number, worked out by hand
};

void PrintTo(const DecodedFormatCase& c, std::ostream* os)
{
  *os << c.name;
}

class DecodedFormatTest : public CompressedPixelsTest,
                          public ::testing::WithParamInterface<DecodedFormatCase>
{
};

// A slice of the pattern's size whose Pixel Data holds the fragments, with
// the given stored bits (High Bit the highest of them) and sign.
Bytes FormatSlice(const std::string& uid, const std::vector<Bytes>& fragments,
                  const DecodedFormatCase& c)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.SetTransferSyntaxUID(uid);
  writer.AddText(0x0008, 0x0060, "CS", "CT")
      .AddText(0x0018, 0x0050, "DS", "2")
      .AddText(0x0020, 0x1041, "DS", "0")
      .AddUS(0x0028, 0x0010, kSide)
      .AddUS(0x0028, 0x0011, kSide)
      .AddText(0x0028, 0x0030, "DS", "0.5\\0.5")
      .AddUS(0x0028, 0x0100, 16)
      .AddUS(0x0028, 0x0101, c.bitsStored)
      .AddUS(0x0028, 0x0102, static_cast<uint16_t>(c.bitsStored - 1))
      .AddUS(0x0028, 0x0103, c.representation)
      .AddText(0x0028, 0x1052, "DS", c.intercept)
      .AddText(0x0028, 0x1053, "DS", "1");
  writer.AddEncapsulatedPixelData(fragments);
  return writer.Bytes();
}

// The codec gives the 16-bit words it was given; their stored bits and sign
// are then taken as uncompressed pixels' are (garbage above High Bit masked,
// unsigned words above 32767 kept positive).
TEST_P(DecodedFormatTest, LosslessStreamsGiveTheHandComputedCtNumbers)
{
  const DecodedFormatCase& c = GetParam();
  std::vector<int16_t> words;
  std::vector<int> expected;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kSide) * kSide; ++i) {
    words.push_back(static_cast<int16_t>(c.stored[i % c.stored.size()]));
    expected.push_back(c.ct[i % c.ct.size()]);
  }
  const std::pair<const char*, Syntax> syntaxes[] = {
      {"1.2.840.10008.1.2.4.70", gdcm::TransferSyntax::JPEGLosslessProcess14_1},
      {"1.2.840.10008.1.2.4.80", gdcm::TransferSyntax::JPEGLSLossless},
      {"1.2.840.10008.1.2.4.90", gdcm::TransferSyntax::JPEG2000Lossless},
      {"1.2.840.10008.1.2.5", gdcm::TransferSyntax::RLELossless}};
  for (const auto& [uid, syntax] : syntaxes) {
    const std::vector<Bytes> fragments =
        GdcmEncode(words, kSide, kSide, syntax, nullptr, c.representation);
    DicomHandler handler;
    ASSERT_TRUE(ReadSliceBytes(handler, FormatSlice(uid, fragments, c))) << uid;
    EXPECT_EQ(TableValues(handler), expected) << uid;
    EXPECT_EQ(reports.Count(), 0u) << uid;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodedFormatTest,
                         ::testing::Values(DecodedFormatCase{"Signed12WithGarbageAboveHighBit",
                                                             12,
                                                             1,
                                                             "0",
                                                             {0xFC18, 0xAC18, 0x07FF, 0xF800},
                                                             {-1000, -1000, 2047, -2048}},
                                           DecodedFormatCase{"Unsigned16AboveSigned",
                                                             16,
                                                             0,
                                                             "-32768",
                                                             {0x8514, 0xFFFF, 0x0000, 0x7FFF},
                                                             {1300, 32767, -32768, -1}}),
                         [](const ::testing::TestParamInfo<DecodedFormatCase>& info) {
                           return info.param.name;
                         });

// A frame's stream may be cut into several fragments after an offset table:
// they are joined in their order.
TEST_F(CompressedPixelsTest, FragmentsOfOneFrameAreJoined)
{
  const std::vector<int> expected = UncompressedTable();
  const Bytes stream =
      Joined(Encode(Pattern(kSide), kSide, gdcm::TransferSyntax::JPEGLosslessProcess14_1));
  const std::size_t third = stream.size() / 3 / 2 * 2;
  const std::vector<Bytes> fragments{Bytes(stream.begin(), stream.begin() + third),
                                     Bytes(stream.begin() + third, stream.begin() + 2 * third),
                                     Bytes(stream.begin() + 2 * third, stream.end())};
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.SetTransferSyntaxUID("1.2.840.10008.1.2.4.70");
  AddConverterAttributes(writer, PatternSlice());
  writer.AddEncapsulatedPixelData(fragments, Bytes(4, 0));
  DicomHandler handler;
  ASSERT_TRUE(ReadSliceBytes(handler, writer.Bytes()));
  EXPECT_EQ(TableValues(handler), expected);
  EXPECT_EQ(reports.Count(), 0u);
}
}  // namespace

namespace
{
// --- Deflated data sets -------------------------------------------------------

const char* const kDeflated = "1.2.840.10008.1.2.1.99";

// Raw deflate (no zlib wrapper), as the deflated syntax has it.
Bytes Deflated(const Bytes& bytes)
{
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  Bytes out(deflateBound(&stream, bytes.size()));
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The pattern slice in explicit VR little-endian under the deflated syntax,
// its data set deflated by `deflate` (the file meta information, whose Group
// Length at byte 140 says where it ends, stays as it is).
Bytes DeflatedSlice(const std::function<Bytes(const Bytes&)>& deflate = Deflated,
                    const CtSlice& slice = PatternSlice())
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.SetTransferSyntaxUID(kDeflated);
  AddConverterAttributes(writer, slice).AddPixelData16(slice.pixels16);
  Bytes bytes = writer.Bytes();
  const uint32_t groupLength = bytes[140] | bytes[141] << 8 | bytes[142] << 16 | bytes[143] << 24;
  const std::size_t metaEnd = 144 + groupLength;
  Bytes file(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(metaEnd));
  const Bytes dataSet =
      deflate(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(metaEnd), bytes.end()));
  file.insert(file.end(), dataSet.begin(), dataSet.end());
  return file;
}

TEST_F(CompressedPixelsTest, DeflatedDataSetIsReadAsExplicitLittleEndian)
{
  const std::vector<int> expected = UncompressedTable();
  DicomHandler handler;
  ASSERT_TRUE(ReadSliceBytes(handler, DeflatedSlice()));
  EXPECT_EQ(TableValues(handler), expected);
  EXPECT_EQ(handler.GetRows(), kSide);
  EXPECT_DOUBLE_EQ(handler.GetSliceThickness(), 2.0);
  EXPECT_EQ(reports.Count(), 0u);
}

// --- Broken compressed slices -------------------------------------------------

struct BrokenCase
{
  const char* name;
  std::function<Bytes()> make;
  const char* code;
  std::vector<std::string> mentions;
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
  *os << c.name;
}

class BrokenCompressedTest : public CompressedPixelsTest,
                             public ::testing::WithParamInterface<BrokenCase>
{
};

// One refusal, which names the file and what is wrong; no table; no crash.
TEST_P(BrokenCompressedTest, IsReportedAndSkipped)
{
  const BrokenCase& param = GetParam();
  DicomHandler handler;
  EXPECT_FALSE(ReadSliceBytes(handler, param.make(), "broken.dcm"));
  EXPECT_EQ(handler.GetPixelTable(), nullptr);
  std::vector<ExceptionReport> refusals;
  std::copy_if(reports.Reports().begin(), reports.Reports().end(), std::back_inserter(refusals),
               [](const ExceptionReport& report) { return report.severity == FatalException; });
  ASSERT_EQ(refusals.size(), 1u);
  const ExceptionReport& report = refusals[0];
  EXPECT_EQ(report.code, param.code);
  EXPECT_NE(report.description.find("broken.dcm"), std::string::npos);
  for (const std::string& mention : param.mentions) {
    EXPECT_NE(report.description.find(mention), std::string::npos) << report.description;
  }
}

const char* const kJpegLs = "1.2.840.10008.1.2.4.80";

std::vector<Bytes> JpegLsFragments()
{
  return Encode(Pattern(kSide), kSide, gdcm::TransferSyntax::JPEGLSLossless);
}

// The first half of a stream, in a well-framed fragment.
std::vector<Bytes> HalfOf(const std::vector<Bytes>& fragments)
{
  const Bytes stream = Joined(fragments);
  return {Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2))};
}

Bytes EndsInsideFragment()
{
  Bytes bytes = EncapsulatedSlice(kJpegLs, JpegLsFragments());
  bytes.resize(bytes.size() - 100);
  return bytes;
}

// An element where the next fragment item should be.
Bytes ElementAmongFragments()
{
  Bytes bytes = EncapsulatedSlice(kJpegLs, JpegLsFragments());
  bytes.resize(bytes.size() - 8);
  const Bytes element{0x10, 0x00, 0x10, 0x00, 4, 0, 0, 0, 1, 2, 3, 4};
  bytes.insert(bytes.end(), element.begin(), element.end());
  return bytes;
}

Bytes RleWithSegments(uint8_t segments)
{
  std::vector<Bytes> fragments = Encode(Pattern(kSide), kSide, gdcm::TransferSyntax::RLELossless);
  fragments[0][0] = segments;
  return EncapsulatedSlice("1.2.840.10008.1.2.5", fragments);
}

// A slice of the pattern's size whose attributes say 8 bits allocated.
CtSlice EightBitSlice()
{
  CtSlice slice = PatternSlice();
  slice.bitsAllocated = 8;
  return slice;
}

// A 64 x 64 RGB image of 8-bit samples, encoded.
std::vector<Bytes> RgbFragments(Syntax syntax)
{
  Bytes rgb(static_cast<std::size_t>(kSide) * kSide * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = static_cast<uint8_t>(i * 7 % 251);
  }
  return GdcmEncodeBytes(rgb, kSide, kSide, gdcm::PixelFormat(3, 8, 8, 7, 0),
                         gdcm::PhotometricInterpretation::RGB, syntax);
}

INSTANTIATE_TEST_SUITE_P(
    Broken, BrokenCompressedTest,
    ::testing::Values(
        BrokenCase{"SixteenBitJpegLsUnderEightBitsAllocated",
                   [] { return EncapsulatedSlice(kJpegLs, JpegLsFragments(), EightBitSlice()); },
                   "Compressed pixel data",
                   {"stream holds 1 sample(s) of 16 bits",
                    "1 sample (Samples per Pixel (0028,0002)) of 8 bits (Bits Allocated"}},
        BrokenCase{"RgbJpegLsUnderOneSample",
                   [] {
                     return EncapsulatedSlice(kJpegLs,
                                              RgbFragments(gdcm::TransferSyntax::JPEGLSLossless),
                                              EightBitSlice());
                   },
                   "Compressed pixel data",
                   {"stream holds 3 sample(s) of 8 bits", "1 sample (Samples per Pixel"}},
        BrokenCase{"RgbJpeg2000UnderOneSample",
                   [] {
                     return EncapsulatedSlice("1.2.840.10008.1.2.4.90",
                                              RgbFragments(gdcm::TransferSyntax::JPEG2000Lossless),
                                              EightBitSlice());
                   },
                   "Compressed pixel data",
                   {"stream holds 3 sample(s) of 8 bits"}},
        BrokenCase{"RgbRleUnderOneSample",
                   [] {
                     return EncapsulatedSlice("1.2.840.10008.1.2.5",
                                              RgbFragments(gdcm::TransferSyntax::RLELossless),
                                              EightBitSlice());
                   },
                   "Compressed pixel data",
                   {"1 for one sample of 8 bits", "the header counts 3"}},
        BrokenCase{
            "UnsignedJpeg2000UnderSignedPixels",
            [] {
              return EncapsulatedSlice(
                  "1.2.840.10008.1.2.4.90",
                  GdcmEncode(Pattern(kSide), kSide, kSide, gdcm::TransferSyntax::JPEG2000Lossless,
                             nullptr, 0));
            },
            "Compressed pixel data",
            {"of 16 bits per pixel, unsigned", "signed (Pixel Representation (0028,0103) 1)"}},
        BrokenCase{"FileEndsInsideAFragment",
                   EndsInsideFragment,
                   "Truncated pixel data",
                   {kJpegLs, "ends before its Sequence Delimitation"}},
        BrokenCase{"ElementAmongFragments",
                   ElementAmongFragments,
                   "Truncated pixel data",
                   {"holds other than items"}},
        BrokenCase{"JpegLsStreamCutShort",
                   [] { return EncapsulatedSlice(kJpegLs, HalfOf(JpegLsFragments())); },
                   "Compressed pixel data",
                   {"can't be decoded"}},
        BrokenCase{"JpegStreamCutShort",
                   [] {
                     return EncapsulatedSlice(
                         "1.2.840.10008.1.2.4.70",
                         HalfOf(Encode(Pattern(kSide), kSide,
                                       gdcm::TransferSyntax::JPEGLosslessProcess14_1)));
                   },
                   "Compressed pixel data",
                   {"can't be decoded", "not the 8192 of one frame"}},
        BrokenCase{"Jpeg2000StreamCutShort",
                   [] {
                     return EncapsulatedSlice(
                         "1.2.840.10008.1.2.4.90",
                         HalfOf(Encode(Pattern(kSide), kSide,
                                       gdcm::TransferSyntax::JPEG2000Lossless)));
                   },
                   "Compressed pixel data",
                   {"can't be decoded"}},
        BrokenCase{"StreamOfAnotherImageSize",
                   [] {
                     return EncapsulatedSlice(
                         kJpegLs, Encode(Pattern(32), 32, gdcm::TransferSyntax::JPEGLSLossless));
                   },
                   "Compressed pixel data",
                   {"an image of 32 rows x 32 columns, not the 64 x 64"}},
        // RLE streams do not say their image size: their segments must
        // decode to the attributes' pixels, not to a reshaped image.
        BrokenCase{"RleStreamOfASmallerImage",
                   [] {
                     return EncapsulatedSlice(
                         "1.2.840.10008.1.2.5",
                         Encode(Pattern(32), 32, gdcm::TransferSyntax::RLELossless));
                   },
                   "Compressed pixel data",
                   {"its RLE segment 1 decodes to 1024 bytes",
                    "its Rows and Columns (64 x 64) give 4096 pixels"}},
        BrokenCase{"RleStreamUnderFewerColumns",
                   [] {
                     CtSlice narrow = PatternSlice();
                     narrow.columns = 32;
                     return EncapsulatedSlice(
                         "1.2.840.10008.1.2.5",
                         Encode(Pattern(kSide), kSide, gdcm::TransferSyntax::RLELossless), narrow);
                   },
                   "Compressed pixel data",
                   {"decodes to 4096 bytes", "(64 x 32) give 2048 pixels"}},
        BrokenCase{"RleHeaderWithTooManySegments",
                   [] { return RleWithSegments(5); },
                   "Compressed pixel data",
                   {"RLE header"}},
        BrokenCase{"NumberOfFramesAboveOne",
                   [] {
                     std::vector<Bytes> twoFrames = JpegLsFragments();
                     const std::vector<Bytes> second = JpegLsFragments();
                     twoFrames.insert(twoFrames.end(), second.begin(), second.end());
                     return EncapsulatedSlice(
                         kJpegLs, twoFrames, PatternSlice(),
                         [](DicomWriter& writer) { writer.AddText(0x0028, 0x0008, "IS", "2"); });
                   },
                   "Multi-frame pixel data",
                   {"Number of Frames (0028,0008) is 2"}},
        // Nothing is planned for frames that the fragments can't hold.
        BrokenCase{"NumberOfFramesBeyondFragments",
                   [] {
                     return EncapsulatedSlice(kJpegLs, JpegLsFragments(), PatternSlice(),
                                              [](DicomWriter& writer) {
                                                writer.AddText(0x0028, 0x0008, "IS", "2147483647");
                                              });
                   },
                   "Multi-frame pixel data",
                   {"1 fragments for 2147483647 frames"}},
        BrokenCase{"TwelveBitsAllocated",
                   [] {
                     return EncapsulatedSlice(
                         kJpegLs, JpegLsFragments(), PatternSlice(),
                         [](DicomWriter& writer) { writer.AddUS(0x0028, 0x0100, 12); });
                   },
                   "Compressed pixel data",
                   {"Bits Allocated 12"}},
        BrokenCase{"CompressedSyntaxWithRawPixels",
                   [] {
                     DicomWriter writer(DicomEncoding::ExplicitLittle);
                     writer.SetTransferSyntaxUID(kJpegLs);
                     AddConverterAttributes(writer, PatternSlice()).AddPixelData16(Pattern(kSide));
                     return writer.Bytes();
                   },
                   "Compressed pixel data",
                   {kJpegLs, "not encapsulated"}},
        BrokenCase{"UndecodedSyntaxWithFragments",
                   [] { return EncapsulatedSlice("1.2.840.10008.1.2.4.100", JpegLsFragments()); },
                   "Compressed pixel data",
                   {"1.2.840.10008.1.2.4.100", "can't decode"}},
        BrokenCase{"DeflatedDataSetCutShort",
                   [] {
                     return DeflatedSlice([](const Bytes& dataSet) {
                       const Bytes deflated = Deflated(dataSet);
                       return Bytes(deflated.begin(), deflated.begin() + deflated.size() / 2);
                     });
                   },
                   "Compressed pixel data",
                   {kDeflated, "can't be inflated", "ends before its last block"}},
        BrokenCase{"DataSetNotDeflated",
                   [] { return DeflatedSlice([](const Bytes& b) { return b; }); },
                   "Compressed pixel data",
                   {kDeflated, "can't be inflated"}}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });
}  // namespace

namespace
{
// --- Streams the codec can't survive --------------------------------------------

// The JPEG 2000 pattern with `writes` random bytes written at random places
// (a fixed seed: the same stream on every run).
Bytes DamagedJpeg2000(unsigned int seed, int writes)
{
  Bytes stream = Joined(Encode(Pattern(kSide), kSide, gdcm::TransferSyntax::JPEG2000Lossless));
  std::mt19937 random(seed);
  for (int k = 0; k < writes; ++k) {
    const std::size_t at = random() % stream.size();
    stream[at] = static_cast<uint8_t>(random());
  }
  return stream;
}

// Ends the test program if the read under test never returns: a hang fails
// the test instead of stalling the suite. (A forked child doesn't inherit
// the alarm.)
class Watchdog
{
 public:
  explicit Watchdog(unsigned int seconds) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};

// Whether the test program has no child left (it starts no other).
bool NoChildLeft()
{
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// OpenJPEG corrupts its heap on this stream, whose damaged header gives
// its samples 32 bits, and glibc aborts the process that decodes it. The
// stream's samples are checked against the attributes before it is decoded:
// the slice is refused, naming the file and both widths, and the converter
// goes on to read the next one. (A decode that aborts is covered by the
// decoding processes' own cases.)
TEST_F(CompressedPixelsTest, StreamThatOverflowsTheCodecCostsOnlyItsSlice)
{
  const Watchdog watchdog(60);
  const std::vector<Bytes> damaged{DamagedJpeg2000(10379, 8)};
  auto handler = std::make_unique<DicomHandler>();
  EXPECT_FALSE(ReadSliceBytes(*handler, EncapsulatedSlice("1.2.840.10008.1.2.4.90", damaged),
                              "damaged.dcm"));
  ASSERT_EQ(reports.Count(), 1u);
  const ExceptionReport& report = reports.Reports()[0];
  EXPECT_EQ(report.code, "Compressed pixel data");
  EXPECT_EQ(report.severity, FatalException);
  EXPECT_NE(report.description.find("damaged.dcm"), std::string::npos);
  EXPECT_NE(report.description.find("stream holds 1 sample(s) of 32 bits"), std::string::npos)
      << report.description;
  reports.Clear();
  const std::vector<int> expected = UncompressedTable();
  const Bytes good =
      EncapsulatedSlice("1.2.840.10008.1.2.4.90",
                        Encode(Pattern(kSide), kSide, gdcm::TransferSyntax::JPEG2000Lossless));
  auto next = std::make_unique<DicomHandler>();
  ASSERT_TRUE(ReadSliceBytes(*next, good));
  EXPECT_EQ(TableValues(*next), expected);
  // The handler whose decoding process crashed decodes on with a new one,
  // and a handler that goes takes its decoding process along.
  ASSERT_TRUE(ReadSliceBytes(*handler, good));
  EXPECT_EQ(TableValues(*handler), expected);
  handler.reset();
  next.reset();
  EXPECT_TRUE(NoChildLeft());
}
}  // namespace

namespace
{
// --- The decoding processes' own cases ---------------------------------------------

using Request = std::vector<char>;
using Pixels = std::vector<unsigned char>;

Request RequestOf(const std::string& text)
{
  return Request(text.begin(), text.end());
}

struct WorkerCase
{
  const char* name;
  // What the work does with the request "bad"; "good" gives 7, 8, 9.
  std::function<G4bool(Pixels&, std::string&)> bad;
  G4bool decoded;
  const char* why;  // the start of the reason given
};

void PrintTo(const WorkerCase& c, std::ostream* os)
{
  *os << c.name;
}

class DecoderPoolEndTest : public ::testing::TestWithParam<WorkerCase>
{
};

// Every way a request can end gives a result or a reason within its limit;
// it costs only that request (the requests around it, on the same workers,
// decode); and the pool leaves no child behind.
TEST_P(DecoderPoolEndTest, EndsWithAResultOrAReason)
{
  const WorkerCase& param = GetParam();
  const Watchdog watchdog(60);
  const Pixels good{7, 8, 9};
  {
    DicomDecoderPool pool(
        [&param](const Request& request, Pixels& out, std::string& why) {
          if (request == RequestOf("bad")) {
            return param.bad(out, why);
          }
          out = {7, 8, 9};
          return true;
        },
        2);
    const std::vector<std::string> order{"good", "bad", "good", "good"};
    std::vector<DicomDecoderPool::Ticket> tickets;
    for (const std::string& request : order) {
      tickets.push_back(pool.Submit(RequestOf(request), std::chrono::milliseconds(300)));
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
      const DicomDecoderPool::Result result = pool.Take(tickets[k]);
      if (order[k] == "good") {
        EXPECT_TRUE(result.done) << k << ": " << result.why;
        EXPECT_EQ(result.out, good) << k;
        continue;
      }
      EXPECT_EQ(result.done, param.decoded);
      EXPECT_EQ(result.why.rfind(param.why, 0), 0u) << result.why;
      EXPECT_EQ(result.out, param.decoded ? good : Pixels{});
    }
  }
  EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DecoderPoolEndTest,
    ::testing::Values(WorkerCase{"Decodes",
                                 [](Pixels& out, std::string&) {
                                   out = {7, 8, 9};
                                   return true;
                                 },
                                 true, ""},
                      WorkerCase{"Refuses",
                                 [](Pixels& out, std::string& why) {
                                   out = {1};
                                   why = "no frame here";
                                   return false;
                                 },
                                 false, "no frame here"},
                      WorkerCase{"Throws",
                                 [](Pixels&, std::string&) -> G4bool {
                                   throw std::runtime_error("codec threw this");
                                 },
                                 false, "codec threw this"},
                      WorkerCase{"NeverEnds",
                                 [](Pixels&, std::string&) -> G4bool {
                                   for (;;) {
                                     pause();
                                   }
                                 },
                                 false, "the codec did not finish within 0.3 s"},
                      WorkerCase{"Crashes", [](Pixels&, std::string&) -> G4bool { std::abort(); },
                                 false, "the codec ended abnormally (signal 6"},
                      WorkerCase{"ExitsWithoutAResult",
                                 [](Pixels&, std::string&) -> G4bool { _exit(3); }, false,
                                 "the codec ended without a result"}),
    [](const ::testing::TestParamInfo<WorkerCase>& info) { return info.param.name; });

extern "C" void HostCrashHandler(int)
{
  _exit(42);
}

// A host's crash handlers (a backtrace printer, a fuzzer's crash report)
// act for the host: in a worker whose codec aborts or faults they would turn
// the crash into an ordinary exit, or report the host as crashed. The
// worker ends by the signal itself, and the request says so.
TEST(DecoderPoolTest, CodecCrashEndsTheWorkerWhateverTheHostsCrashHandlers)
{
  const Watchdog watchdog(60);
  for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) {
    struct sigaction host
    {
    };
    host.sa_handler = HostCrashHandler;
    struct sigaction before
    {
    };
    ASSERT_EQ(sigaction(signal, &host, &before), 0);
    {
      DicomDecoderPool pool(
          [signal](const Request&, Pixels&, std::string&) -> G4bool {
            raise(signal);
            return false;
          },
          1);
      const DicomDecoderPool::Result result =
          pool.Take(pool.Submit(RequestOf("bad"), std::chrono::milliseconds(2000)));
      EXPECT_FALSE(result.done);
      const std::string expected = "the codec ended abnormally (signal " + std::to_string(signal);
      EXPECT_EQ(result.why.rfind(expected, 0), 0u) << result.why;
    }
    sigaction(signal, &before, nullptr);
  }
  EXPECT_TRUE(NoChildLeft());
}

// Requests that end in the reverse of their order still come back each as
// its own, whichever order they are taken in, and they run in as many
// processes as the pool has workers.
TEST(DecoderPoolTest, GivesEachRequestItsOwnResultFromParallelWorkers)
{
  const Watchdog watchdog(60);
  constexpr int kRequests = 8;
  {
    DicomDecoderPool pool(
        [](const Request& request, Pixels& out, std::string&) {
          const int k = request.at(0);
          usleep(static_cast<useconds_t>((kRequests - k) * 20000));
          const auto pid = static_cast<unsigned int>(getpid());
          out = {static_cast<unsigned char>(k), static_cast<unsigned char>(pid),
                 static_cast<unsigned char>(pid >> 8), static_cast<unsigned char>(pid >> 16)};
          return true;
        },
        4);
    std::vector<DicomDecoderPool::Ticket> tickets;
    for (int k = 0; k < kRequests; ++k) {
      tickets.push_back(pool.Submit(Request{static_cast<char>(k)}, std::chrono::seconds(20)));
    }
    std::vector<Pixels> pids;
    for (const int k : {7, 0, 1, 2, 3, 6, 5, 4}) {
      const DicomDecoderPool::Result result = pool.Take(tickets[k]);
      ASSERT_TRUE(result.done) << result.why;
      ASSERT_EQ(result.out.size(), 4u);
      EXPECT_EQ(result.out[0], k);
      pids.emplace_back(result.out.begin() + 1, result.out.end());
    }
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(std::unique(pids.begin(), pids.end()) - pids.begin(), 4);
    // A ticket once taken, or never given, has no result.
    EXPECT_FALSE(pool.Take(tickets[0]).done);
    EXPECT_FALSE(pool.Take(1000).done);
  }
  EXPECT_TRUE(NoChildLeft());
}

// A worker that died while idle (killed from outside) is found dead when it
// is handed the next request: the request goes to a new worker, and the
// write to the dead one's socket raises no SIGPIPE in the converter.
TEST(DecoderPoolTest, WorkerKilledWhileIdleIsReplacedUnnoticed)
{
  const Watchdog watchdog(60);
  DicomDecoderPool pool(
      [](const Request& request, Pixels& out, std::string&) {
        const auto pid = static_cast<unsigned int>(getpid());
        out = {static_cast<unsigned char>(request.size() > 1), static_cast<unsigned char>(pid),
               static_cast<unsigned char>(pid >> 8), static_cast<unsigned char>(pid >> 16)};
        return true;
      },
      1);
  const DicomDecoderPool::Result first =
      pool.Take(pool.Submit(RequestOf("a"), std::chrono::seconds(20)));
  ASSERT_TRUE(first.done) << first.why;
  const pid_t worker = first.out[1] | first.out[2] << 8 | first.out[3] << 16;
  ASSERT_EQ(kill(worker, SIGKILL), 0);
  // More than a socket buffer holds, so that the write meets the closed end.
  const DicomDecoderPool::Result second =
      pool.Take(pool.Submit(Request(std::size_t{4} << 20, 'x'), std::chrono::seconds(20)));
  ASSERT_TRUE(second.done) << second.why;
  EXPECT_EQ(second.out[0], 1);
  EXPECT_NE(Pixels(second.out.begin() + 1, second.out.end()),
            Pixels(first.out.begin() + 1, first.out.end()));
  pool.Stop();
  EXPECT_TRUE(NoChildLeft());
}

// A discarded request is not waited for: queued, it is not run; running,
// even in a codec that hangs, it frees its worker for the requests after it
// at once, not at its limit.
TEST(DecoderPoolTest, DiscardedRequestsAreNotWaitedFor)
{
  const Watchdog watchdog(60);
  DicomDecoderPool pool(
      [](const Request& request, Pixels& out, std::string&) {
        if (request == RequestOf("hang")) {
          for (;;) {
            pause();
          }
        }
        out = {1};
        return true;
      },
      1);
  const auto started = std::chrono::steady_clock::now();
  const auto running = pool.Submit(RequestOf("hang"), std::chrono::seconds(30));
  const auto queued = pool.Submit(RequestOf("hang"), std::chrono::seconds(30));
  const auto after = pool.Submit(RequestOf("good"), std::chrono::seconds(30));
  pool.Discard(queued);
  pool.Discard(running);
  const DicomDecoderPool::Result result = pool.Take(after);
  EXPECT_TRUE(result.done) << result.why;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_FALSE(pool.Take(running).done);
  pool.Stop();
  EXPECT_TRUE(NoChildLeft());
}
}  // namespace

namespace
{
// --- Whole conversions ----------------------------------------------------------

// A series with one slice of each kind of compression, and the same series
// uncompressed: the converter writes the same phantom files, per slice and
// merged.
TEST_F(CompressedPixelsTest, CompressedSeriesConvertsAsTheUncompressedOne)
{
  const std::vector<std::string> names{"jpegls", "jpeg2000", "rle", "deflated"};
  // Slices 2 mm thick, one after the other.
  const auto at = [](int k) { return PatternSlice(kSide, std::to_string(2 * k)); };
  const std::vector<Bytes> packed{
      EncapsulatedSlice(kJpegLs, JpegLsFragments(), at(0)),
      EncapsulatedSlice("1.2.840.10008.1.2.4.90",
                        Encode(Pattern(kSide), kSide, gdcm::TransferSyntax::JPEG2000Lossless),
                        at(1)),
      EncapsulatedSlice("1.2.840.10008.1.2.5",
                        Encode(Pattern(kSide), kSide, gdcm::TransferSyntax::RLELossless), at(2)),
      DeflatedSlice(Deflated, at(3))};
  const std::string driver = "1\n4\njpegls\njpeg2000\nrle\ndeflated\n2\nLow 3\nHigh 100000\n";
  for (const char* folder : {"raw", "packed"}) {
    fs::create_directory(folder);
    WriteTextFile(std::string(folder) + "/Data.dat", driver);
    fs::copy_file("CT2Density.dat", std::string(folder) + "/CT2Density.dat");
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteBytesFile("raw/" + names[i] + ".dcm",
                   MakeCtSliceBytes(at(static_cast<int>(i)), DicomEncoding::ExplicitLittle));
    WriteBytesFile("packed/" + names[i] + ".dcm", packed[i]);
  }
  for (const G4bool merge : {false, true}) {
    for (const char* folder : {"raw", "packed"}) {
      DicomConversionOptions options;
      options.folder = folder;
      options.merge = merge;
      std::ostringstream log;
      options.log = &log;
      const DicomConversionReport report = DicomHandler::Convert(options);
      EXPECT_EQ(report.failure, DicomConversionFailure::None) << folder << "\n" << log.str();
      EXPECT_EQ(report.slicesConverted, 4) << folder;
    }
    const std::vector<std::string> outputs = merge ? std::vector<std::string>{"ALL"} : names;
    for (const std::string& name : outputs) {
      for (const char* extension : {".tvox", ".tvoxb"}) {
        const std::string raw = ReadFileText("raw/" + name + extension);
        EXPECT_FALSE(raw.empty()) << name << extension;
        EXPECT_EQ(ReadFileText("packed/" + name + extension), raw) << name << extension;
      }
    }
  }
}
// A series decoded ahead in parallel: each slice's phantom files are those
// of its own uncompressed slice (every slice's pixels differ, so a result
// handed to the wrong slice shows), a slice whose stream the decoding
// process refuses (samples of 32 bits; under AddressSanitizer, a stream cut
// short that the codec can't decode) costs only that slice,
// reported naming its file, the slices after it convert, and no decoding
// process is left once the conversion returns.
TEST_F(CompressedPixelsTest, SeriesDecodedAheadKeepsEachSliceAndLosesOnlyTheDamagedOne)
{
  const Watchdog watchdog(120);
  constexpr int kSlices = 12;
  constexpr int kDamaged = 4;
  const char* const kJpeg2000 = "1.2.840.10008.1.2.4.90";
  std::string driver = "1\n" + std::to_string(kSlices) + "\n";
  for (const char* folder : {"raw", "packed"}) {
    fs::create_directory(folder);
    fs::copy_file("CT2Density.dat", std::string(folder) + "/CT2Density.dat");
  }
  for (int k = 0; k < kSlices; ++k) {
    const std::string name = "s" + std::to_string(k);
    driver += name + "\n";
    CtSlice slice = PatternSlice(kSide, std::to_string(2 * k));
    for (int16_t& pixel : slice.pixels16) {
      pixel = static_cast<int16_t>(pixel + 5 * k);
    }
    const std::vector<Bytes> fragments =
        k != kDamaged ? Encode(slice.pixels16, kSide, gdcm::TransferSyntax::JPEG2000Lossless)
        : kUnderAddressSanitizer
            ? HalfOf(Encode(slice.pixels16, kSide, gdcm::TransferSyntax::JPEG2000Lossless))
            : std::vector<Bytes>{DamagedJpeg2000(10379, 8)};
    WriteBytesFile("raw/" + name + ".dcm", MakeCtSliceBytes(slice, DicomEncoding::ExplicitLittle));
    WriteBytesFile("packed/" + name + ".dcm", EncapsulatedSlice(kJpeg2000, fragments, slice));
  }
  driver += "2\nLow 3\nHigh 100000\n";
  std::map<std::string, DicomConversionReport> reports;
  for (const char* folder : {"raw", "packed"}) {
    WriteTextFile(std::string(folder) + "/Data.dat", driver);
    DicomConversionOptions options;
    options.folder = folder;
    options.merge = false;
    std::ostringstream log;
    options.log = &log;
    reports[folder] = DicomHandler::Convert(options);
    EXPECT_TRUE(NoChildLeft()) << folder;
  }
  EXPECT_EQ(reports["raw"].slicesConverted, kSlices);
  const DicomConversionReport& packed = reports["packed"];
  EXPECT_EQ(packed.failure, DicomConversionFailure::None);
  EXPECT_EQ(packed.slicesConverted, kSlices - 1);
  ASSERT_EQ(packed.slices.size(), static_cast<std::size_t>(kSlices));
  const DicomSliceResult& damaged = packed.slices[kDamaged];
  EXPECT_EQ(damaged.outcome, DicomSliceOutcome::Unreadable);
  EXPECT_NE(damaged.reason.find("s4.dcm"), std::string::npos) << damaged.reason;
  EXPECT_NE(damaged.reason.find(kUnderAddressSanitizer ? "can't be decoded" : "of 32 bits"),
            std::string::npos)
      << damaged.reason;
  for (int k = 0; k < kSlices; ++k) {
    const std::string name = "s" + std::to_string(k);
    if (k == kDamaged) {
      EXPECT_FALSE(fs::exists("packed/" + name + ".tvox"));
      continue;
    }
    EXPECT_EQ(packed.slices[k].outcome, DicomSliceOutcome::Converted) << packed.slices[k].reason;
    for (const char* extension : {".tvox", ".tvoxb"}) {
      const std::string raw = ReadFileText("raw/" + name + extension);
      EXPECT_FALSE(raw.empty()) << name << extension;
      EXPECT_EQ(ReadFileText("packed/" + name + extension), raw) << name << extension;
    }
  }
}
}  // namespace
