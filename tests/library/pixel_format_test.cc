// Pixel values as the Image Pixel attributes define them: the Bits Stored
// bits ending at High Bit, two's complement for Pixel Representation 1 and
// unsigned for 0, rescaled with a slope and intercept that must be numbers.
// Every expected CT number below is worked out by hand from the stored word;
// the refused formats and rescales each name their attribute and value.
// Pixel Padding Value (and Range Limit) mark pixels outside the field of
// view, compared with the word as stored, before its stored bits are taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ConverterTestSupport.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

using namespace converter_test;

namespace
{
using Bytes = std::vector<uint8_t>;

// The Image Pixel attributes of a one-row slice; each optional one is left
// out when unset.
struct Format
{
  uint16_t bitsAllocated = 16;
  std::optional<uint16_t> bitsStored;
  std::optional<uint16_t> highBit;
  std::optional<uint16_t> pixelRepresentation;
  std::string slope = "1";
  std::string intercept = "0";
  std::optional<uint16_t> samplesPerPixel;
  std::string photometric;  // "" = left out
  uint16_t columnsOverride = 0;
  // Pixel Padding Value and Range Limit, US or SS as Pixel Representation says.
  std::optional<uint16_t> padding;
  std::optional<uint16_t> paddingLimit;
};

// A CT slice of one row whose pixels are the given words (bytes for 8 bits
// allocated), as the file stores them.
Bytes SliceOf(const Format& format, const std::vector<uint16_t>& words, DicomEncoding encoding)
{
  DicomWriter writer(encoding);
  writer.AddText(0x0008, 0x0060, "CS", "CT")
      .AddText(0x0018, 0x0050, "DS", "2")
      .AddText(0x0020, 0x1041, "DS", "0");
  if (format.samplesPerPixel) {
    writer.AddUS(0x0028, 0x0002, *format.samplesPerPixel);
  }
  if (!format.photometric.empty()) {
    writer.AddText(0x0028, 0x0004, "CS", format.photometric);
  }
  const auto columns = static_cast<uint16_t>(words.size() / format.samplesPerPixel.value_or(1));
  writer.AddUS(0x0028, 0x0010, 1)
      .AddUS(0x0028, 0x0011, format.columnsOverride != 0 ? format.columnsOverride : columns)
      .AddText(0x0028, 0x0030, "DS", "0.5\\0.5")
      .AddUS(0x0028, 0x0100, format.bitsAllocated);
  const std::optional<uint16_t> optional[] = {format.bitsStored, format.highBit,
                                              format.pixelRepresentation};
  for (uint16_t element = 0x0101; element <= 0x0103; ++element) {
    if (optional[element - 0x0101]) {
      writer.AddUS(0x0028, element, *optional[element - 0x0101]);
    }
  }
  const std::optional<uint16_t> paddings[] = {format.padding, format.paddingLimit};
  for (uint16_t element = 0x0120; element <= 0x0121; ++element) {
    if (!paddings[element - 0x0120]) {
      continue;
    }
    const uint16_t word = *paddings[element - 0x0120];
    if (format.pixelRepresentation == 1) {
      writer.AddSS(0x0028, element, static_cast<int16_t>(word));
    }
    else {
      writer.AddUS(0x0028, element, word);
    }
  }
  writer.AddText(0x0028, 0x1052, "DS", format.intercept)
      .AddText(0x0028, 0x1053, "DS", format.slope);
  if (format.bitsAllocated == 8) {
    writer.AddPixelData8(Bytes(words.begin(), words.end()));
  }
  else {
    writer.AddPixelData16(std::vector<int16_t>(words.begin(), words.end()));
  }
  return writer.Bytes();
}

// Each word three times over: the eight-pixel runs and the remainder of
// the row both see every value.
std::vector<uint16_t> ThreeTimes(const std::vector<uint16_t>& words)
{
  std::vector<uint16_t> row;
  for (int k = 0; k < 3; ++k) {
    row.insert(row.end(), words.begin(), words.end());
  }
  return row;
}

class PixelFormatTest : public WorkDirTest
{
 protected:
  // Density (CT number + 1000) / 1000 g/cm3: air 0, water 1, 1300 HU 2.3.
  void SetUp() override
  {
    WorkDirTest::SetUp();
    WriteTextFile("CT2Density.dat", "2\n-1000 0\n2000 3\n");
  }

  RecordingExceptionHandler reports;
  OutputCapture quiet;
};

struct ValueCase
{
  const char* name;
  Format format;
  std::vector<uint16_t> stored;
  std::vector<int32_t> ct;
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
  *os << c.name;
}

class PixelValueTest : public PixelFormatTest, public ::testing::WithParamInterface<ValueCase>
{
};

// 16-bit words are read from little- and big-endian files alike.
TEST_P(PixelValueTest, StoredWordsGiveTheHandComputedCtNumbers)
{
  const ValueCase& c = GetParam();
  std::vector<int32_t> expected;
  for (int k = 0; k < 3; ++k) {
    expected.insert(expected.end(), c.ct.begin(), c.ct.end());
  }
  for (const DicomEncoding encoding : {DicomEncoding::ExplicitLittle, DicomEncoding::ExplicitBig}) {
    DicomHandler handler;
    ASSERT_TRUE(ReadSliceBytes(handler, SliceOf(c.format, ThreeTimes(c.stored), encoding)));
    EXPECT_EQ(reports.Count(), 0u) << reports.Reports()[0].description;
    const DicomHandler::PixelTable& table = *handler.GetPixelTable();
    const std::vector<int32_t> values(table[0], table[0] + expected.size());
    EXPECT_EQ(values, expected);
    EXPECT_EQ(table.GetLowestValue(), *std::min_element(expected.begin(), expected.end()));
    EXPECT_EQ(table.GetHighestValue(), *std::max_element(expected.begin(), expected.end()));
  }
}

Format Bits(uint16_t allocated, std::optional<uint16_t> stored, std::optional<uint16_t> high,
            std::optional<uint16_t> representation, const std::string& intercept = "0",
            const std::string& slope = "1")
{
  Format format;
  format.bitsAllocated = allocated;
  format.bitsStored = stored;
  format.highBit = high;
  format.pixelRepresentation = representation;
  format.intercept = intercept;
  format.slope = slope;
  return format;
}

Format Padded(Format format, uint16_t padding, std::optional<uint16_t> limit = std::nullopt)
{
  format.padding = padding;
  format.paddingLimit = limit;
  return format;
}

constexpr int32_t kPad = DicomPixelTable::kOutsideFieldOfView;

INSTANTIATE_TEST_SUITE_P(
    Formats, PixelValueTest,
    ::testing::Values(
        // 0xFC18 is -1000 in 16-bit two's complement.
        ValueCase{
            "Signed16", Bits(16, 16, 15, 1), {0xFC18, 0x7FFF, 0x8000}, {-1000, 32767, -32768}},
        // Unsigned: 65535 stays 65535, and 2324 - 1024 is 1300 HU (bone).
        ValueCase{"Unsigned16",
                  Bits(16, 16, 15, 0, "-1024"),
                  {0x0914, 0xFFFF, 0x0000},
                  {1300, 64511, -1024}},
        // 34068 - 32768 = 1300: bone stored above 32767.
        ValueCase{"Unsigned16AboveSigned",
                  Bits(16, 16, 15, 0, "-32768"),
                  {0x8514, 0xFFFF, 0x0000},
                  {1300, 32767, -32768}},
        // 12 bits: 0xC18 is -1000, 0x7FF the highest and 0x800 the lowest;
        // the bits above High Bit 11 are garbage and change nothing.
        ValueCase{"Signed12",
                  Bits(16, 12, 11, 1),
                  {0x0C18, 0xFC18, 0xAC18, 0x07FF, 0xF7FF, 0x0800},
                  {-1000, -1000, -1000, 2047, 2047, -2048}},
        ValueCase{"Signed12WithoutHighBit",
                  Bits(16, 12, std::nullopt, 1),
                  {0xFC18, 0x37FF},
                  {-1000, 2047}},
        ValueCase{"Unsigned12",
                  Bits(16, 12, 11, 0, "-1024"),
                  {0x0FFF, 0xF914, 0x0000, 0xA000},
                  {3071, 1300, -1024, -1024}},
        ValueCase{
            "Signed12Slope2", Bits(16, 12, 11, 1, "-1024", "2"), {0xFC18, 0x0010}, {-3024, -992}},
        // 65535 x 0.5 = 32767.5, rounded half away from zero.
        ValueCase{"Unsigned16DecimalSlope",
                  Bits(16, 16, 15, 0, "0", "0.5"),
                  {0xFFFF, 0x0003},
                  {32768, 2}},
        // The widest slope the 32-bit table holds for every unsigned word.
        ValueCase{"Unsigned16LargestSlope",
                  Bits(16, 16, 15, 0, "0", "32767"),
                  {0xFFFF, 0x0001},
                  {2147385345, 32767}},
        // Without the attributes 16-bit words are signed, as always read.
        ValueCase{"NoFormatAttributes16",
                  Bits(16, std::nullopt, std::nullopt, std::nullopt),
                  {0xFC18, 0x8000, 0x7FFF},
                  {-1000, -32768, 32767}},
        ValueCase{"Signed8", Bits(8, 8, 7, 1), {0xC8, 0x7F, 0x80}, {-56, 127, -128}},
        ValueCase{"Unsigned8", Bits(8, 8, 7, 0, "-1024"), {0xC8, 0xFF, 0x00}, {-824, -769, -1024}},
        ValueCase{"Unsigned8Stored7", Bits(8, 7, 6, 0), {0xFF, 0x80, 0x41}, {127, 0, 65}},
        // 6 bits: 0x3F is -1, 0x20 -32, and 0xDF keeps 0x1F = 31.
        ValueCase{"Signed8Stored6", Bits(8, 6, 5, 1), {0x3F, 0x20, 0xDF}, {-1, -32, 31}},
        // Padding above the stored bits: 0xF830 masked to 12 bits is 1072 HU.
        ValueCase{"Unsigned12PaddingAboveStoredBits",
                  Padded(Bits(16, 12, 11, 0, "-1024"), 0xF830),
                  {0xF830, 0x0830, 0x0400},
                  {kPad, 1072, 0}},
        ValueCase{"Signed16Padding",
                  Padded(Bits(16, 16, 15, 1), 0xF830),
                  {0xF830, 0xFC18, 0xF831},
                  {kPad, -1000, -1999}},
        // -3024 (0xF430) taken as 12 stored bits would be 1072.
        ValueCase{"Signed12PaddingOutsideStoredRange",
                  Padded(Bits(16, 12, 11, 1), 0xF430),
                  {0xF430, 0x0430, 0xFC18},
                  {kPad, 1072, -1000}},
        // From -2000 down to the limit -3024, either way round.
        ValueCase{"Signed16PaddingRange",
                  Padded(Bits(16, 16, 15, 1), 0xF830, 0xF430),
                  {0xF430, 0xF63C, 0xF830, 0xF831, 0xF42F},
                  {kPad, kPad, kPad, -1999, -3025}},
        ValueCase{"Unsigned16PaddingRangeLimitAbove",
                  Padded(Bits(16, 16, 15, 0, "-1024"), 0, 10),
                  {0, 7, 10, 11},
                  {kPad, kPad, kPad, -1013}},
        ValueCase{"Unsigned8Padding", Padded(Bits(8, 8, 7, 0), 0), {0x00, 0x05}, {kPad, 5}},
        // A CT number equal to the padding mark is read one up, padded or not.
        ValueCase{"MarkReachedWithoutPadding",
                  Bits(16, 16, 15, 1, "-1", "2"),
                  {0x8000, 0x0000},
                  {kPad + 1, -1}},
        ValueCase{"MarkReachedWithPadding",
                  Padded(Bits(16, 16, 15, 1, "-1", "2"), 0xF830),
                  {0x8000, 0xF830},
                  {kPad + 1, kPad}},
        ValueCase{"NoFormatAttributes8",
                  Bits(8, std::nullopt, std::nullopt, std::nullopt, "-1024"),
                  {0xC8, 0xFF},
                  {-824, -769}}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// Through the calibration: 1300 HU stored unsigned is bone (2.3 g/cm3) and
// -1000 HU in a 12-bit signed image with garbage above High Bit is air.
TEST_F(PixelFormatTest, UnsignedBoneAndTwelveBitAirGetTheirDensities)
{
  const struct
  {
    Format format;
    uint16_t stored;
    float density;
  } cases[] = {{Bits(16, 16, 15, 0, "-1024"), 0x0914, 2.3f},
               {Bits(16, 16, 15, 0, "-32768"), 0x8514, 2.3f},
               {Bits(16, 12, 11, 1), 0xFC18, 0.f},
               {Bits(16, 12, 11, 0, "-1024"), 0xF914, 2.3f}};
  for (const auto& c : cases) {
    DicomHandler handler;
    ASSERT_TRUE(ReadSliceBytes(
        handler, SliceOf(c.format, ThreeTimes({c.stored}), DicomEncoding::ExplicitLittle)));
    EXPECT_NEAR(handler.Pixel2density((*handler.GetPixelTable())[0][0]), c.density, 1e-5)
        << std::hex << c.stored;
  }
}

struct RefusedCase
{
  const char* name;
  Format format;
  std::string code;
  std::vector<std::string> mentions;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
  *os << c.name;
}

class RefusedFormatTest : public PixelFormatTest, public ::testing::WithParamInterface<RefusedCase>
{
};

// The slice is refused with one report that names the file, the attribute
// and its value, and no table is made.
TEST_P(RefusedFormatTest, IsRefusedNamingTheAttributeAndItsValue)
{
  const RefusedCase& c = GetParam();
  const uint16_t channels = c.format.samplesPerPixel.value_or(1);
  const std::vector<uint16_t> words(6u * channels, 0x0010);
  DicomHandler handler;
  EXPECT_FALSE(
      ReadSliceBytes(handler, SliceOf(c.format, words, DicomEncoding::ExplicitLittle), "odd.dcm"));
  EXPECT_EQ(handler.GetPixelTable(), nullptr);
  ASSERT_EQ(reports.Count(), 1u);
  const ExceptionReport& report = reports.Reports()[0];
  EXPECT_EQ(report.severity, FatalException);
  EXPECT_EQ(report.code, c.code);
  EXPECT_EQ(report.description.rfind("odd.dcm: ", 0), 0u) << report.description;
  for (const std::string& text : c.mentions) {
    EXPECT_NE(report.description.find(text), std::string::npos) << report.description;
  }
}

Format Rescale(const std::string& slope, const std::string& intercept)
{
  return Bits(16, 16, 15, 1, intercept, slope);
}

Format Colour(uint16_t samples, const std::string& photometric)
{
  Format format = Bits(8, 8, 7, 0);
  format.samplesPerPixel = samples;
  format.photometric = photometric;
  return format;
}

Format Columns(uint16_t columns)
{
  Format format = Bits(16, 16, 15, 1);
  format.columnsOverride = columns;
  return format;
}

const char* const kFormat = "Unreadable pixel format";
const char* const kRescale = "Bad rescale";

INSTANTIATE_TEST_SUITE_P(
    Formats, RefusedFormatTest,
    ::testing::Values(
        RefusedCase{"BitsStoredZero",
                    Bits(16, 0, std::nullopt, 1),
                    kFormat,
                    {"Bits Stored (0028,0101) is 0"}},
        RefusedCase{"BitsStoredAboveAllocated",
                    Bits(16, 17, 16, 1),
                    kFormat,
                    {"Bits Stored (0028,0101) is 17", "Bits Allocated (0028,0100) 16"}},
        RefusedCase{"BitsStoredAboveEight",
                    Bits(8, 12, 11, 0),
                    kFormat,
                    {"Bits Stored (0028,0101) is 12", "read in 8 bits"}},
        RefusedCase{"HighBitAtTheTopOfTwelveBits",
                    Bits(16, 12, 15, 1),
                    kFormat,
                    {"High Bit (0028,0102) is 15", "Bits Stored (0028,0101) 12"}},
        RefusedCase{"HighBitBelowBitsStored",
                    Bits(16, 16, 11, 1),
                    kFormat,
                    {"High Bit (0028,0102) is 11", "High Bit 15"}},
        RefusedCase{"PixelRepresentationTwo",
                    Bits(16, 16, 15, 2),
                    kFormat,
                    {"Pixel Representation (0028,0103) is 2"}},
        // Before, three bytes a pixel passed for "3 frames".
        RefusedCase{"UncompressedRgb",
                    Colour(3, "RGB"),
                    "Colour image",
                    {"a colour image", "Samples per Pixel (0028,0002) 3",
                     "Photometric Interpretation (0028,0004) RGB"}},
        RefusedCase{"PaletteColour",
                    Colour(1, "PALETTE COLOR"),
                    "Colour image",
                    {"a colour image", "PALETTE COLOR"}},
        RefusedCase{"ColumnsBeyondSigned16Bits",
                    Columns(65535),
                    "Bad image size",
                    {"Columns (0028,0011) is 65535"}},
        RefusedCase{"SlopeAbc",
                    Rescale("abc", "0"),
                    kRescale,
                    {"Rescale Slope (0028,1053) is \"abc\"", "not a finite decimal number"}},
        RefusedCase{
            "SlopeEmpty", Rescale("", "0"), kRescale, {"Rescale Slope (0028,1053) is \"\""}},
        RefusedCase{"SlopeNaN", Rescale("NaN", "0"), kRescale, {"is \"NaN\""}},
        RefusedCase{"SlopeBeyondDouble", Rescale("1e400", "0"), kRescale, {"is \"1e400\""}},
        RefusedCase{"SlopeHexadecimal", Rescale("0x10", "0"), kRescale, {"is \"0x10\""}},
        RefusedCase{"SlopeWithLetters", Rescale("1.5abc", "0"), kRescale, {"is \"1.5abc\""}},
        RefusedCase{"SlopeTwoValues", Rescale("1\\2", "0"), kRescale, {"is \"1\\2\""}},
        RefusedCase{"SlopeZero",
                    Rescale("0.0", "-1024"),
                    kRescale,
                    {"Rescale Slope (0028,1053) is \"0.0\"", "intercept"}},
        RefusedCase{"InterceptAbc",
                    Rescale("1", "abc"),
                    kRescale,
                    {"Rescale Intercept (0028,1052) is \"abc\""}},
        RefusedCase{"InterceptInfinite",
                    Rescale("1", "-inf"),
                    kRescale,
                    {"Rescale Intercept (0028,1052) is \"-inf\""}},
        // 16-bit signed words times 100000 leave the 32-bit table: they
        // would wrap into other tissues.
        RefusedCase{
            "SlopeBeyondTheTable",
            Rescale("100000", "0"),
            "Rescale out of range",
            {"Rescale Slope (0028,1053) 100000", "-32768 to 32767", "-3276800000", "3276700000"}},
        RefusedCase{"InterceptBeyondTheTable",
                    Bits(16, 16, 15, 0, "2147483000", "1"),
                    "Rescale out of range",
                    {"0 to 65535", "2147548535"}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// A scanner may write the intercept with an exponent: its value counts, not
// the digits before the "E".
TEST_F(PixelFormatTest, InterceptWithAnExponentIsItsValue)
{
  DicomHandler handler;
  ASSERT_TRUE(ReadSliceBytes(handler, SliceOf(Bits(16, 16, 15, 1, "-1.024E+03"), ThreeTimes({24}),
                                              DicomEncoding::ExplicitLittle)));
  EXPECT_EQ((*handler.GetPixelTable())[0][0], -1000);
}
}  // namespace
