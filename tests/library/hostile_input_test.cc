// Hostile and broken input that the other reader tests leave out: lengths
// that run past the end of a slice, odd lengths, items never delimited, a
// slice without Pixel Data, pixel widths other than 8 and 16 bits, slice
// geometry values no image can have, calibration tables whose interpolation
// would overflow, and names longer than any of the converter's buffers. Each is read with a clear
// report or read right, never with a crash or silently wrong output. The
// inputs that fuzzing found faults with are rows of these tables as well.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ConverterTestSupport.hh"
#include "DicomPhantomZSliceHeader.hh"
#include "G4Material.hh"
#include "G4SystemOfUnits.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

using namespace converter_test;

namespace
{
using Bytes = std::vector<uint8_t>;

const std::vector<int16_t> kPixels = {-1000, 0, 1000, 7, 8, 9};

class HostileInputTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    WriteIdentityCalibration();
  }

  RecordingExceptionHandler reports;
};

struct Geometry
{
  std::string thickness = "2";
  std::string location = "4";
  std::string spacing = "0.5\\0.5";
};

// The attributes of a 2 x 3 slice; what comes before them is what a case tests.
void AddAttributes(DicomWriter& writer, uint16_t bitsAllocated = 16, const Geometry& geometry = {})
{
  writer.AddText(0x0008, 0x0060, "CS", "CT")
      .AddText(0x0018, 0x0050, "DS", geometry.thickness)
      .AddText(0x0020, 0x1041, "DS", geometry.location)
      .AddUS(0x0028, 0x0010, 2)
      .AddUS(0x0028, 0x0011, 3)
      .AddText(0x0028, 0x0030, "DS", geometry.spacing)
      .AddUS(0x0028, 0x0100, bitsAllocated)
      .AddText(0x0028, 0x1052, "DS", "0")
      .AddText(0x0028, 0x1053, "DS", "1");
}

Bytes Append(Bytes bytes, const Bytes& more)
{
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

// An explicit VR little-endian file that ends with the given raw bytes.
Bytes EndingWith(const Bytes& tail)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddAttributes(writer);
  return Append(writer.Bytes(), tail);
}

Bytes ValueLengthPastEnd()
{
  // (0029,1001) OB with a 32-bit length of 0x7FFFFFF0 and four bytes of value.
  return EndingWith({0x29, 0x00, 0x01, 0x10, 'O', 'B', 0, 0, 0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4});
}

Bytes ShortLengthPastEnd()
{
  // (0029,0010) LO with a 16-bit length of 0xFFFF and two bytes of value.
  return EndingWith({0x29, 0x00, 0x10, 0x00, 'L', 'O', 0xFF, 0xFF, 'a', 'b'});
}

Bytes ItemNeverDelimited()
{
  // An implicit-VR sequence of undefined length whose undefined item holds
  // one element and then the file ends.
  DicomWriter writer(DicomEncoding::ImplicitLittle);
  AddAttributes(writer);
  return Append(writer.Bytes(), {0x29, 0x00, 0x10, 0x10, 0xFF, 0xFF, 0xFF, 0xFF,  // SQ
                                 0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF,  // item
                                 0x08, 0x00, 0x60, 0x00, 0x02, 0x00, 0x00, 0x00, 'C', 'T'});
}

Bytes NoPixelData()
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddAttributes(writer);
  writer.AddText(0x0029, 0x0010, "LO", "no pixels follow");
  return writer.Bytes();
}

// Values of odd length are read as long as they say, whatever the padding
// rule; the attributes after them are found where they are.
Bytes OddLengths()
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.AddRawText(0x0008, 0x0060, "CS", "CT")
      .AddRawText(0x0008, 0x0064, "CS", "WSD")
      .AddBinary(0x0009, 0x1001, "OB", {1, 2, 3})
      .AddRawText(0x0018, 0x0050, "DS", "2.5")
      .AddRawText(0x0020, 0x1041, "DS", "4")
      .AddUS(0x0028, 0x0010, 2)
      .AddUS(0x0028, 0x0011, 3)
      .AddRawText(0x0028, 0x0030, "DS", "0.5\\0.5")
      .AddUS(0x0028, 0x0100, 16)
      .AddRawText(0x0028, 0x1052, "DS", "0")
      .AddRawText(0x0028, 0x1053, "DS", "1")
      .AddPixelData16(kPixels);
  return writer.Bytes();
}

Bytes With(uint16_t bitsAllocated, const Geometry& geometry = {})
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddAttributes(writer, bitsAllocated, geometry);
  writer.AddPixelData16(kPixels);
  return writer.Bytes();
}

struct SliceCase
{
  const char* name;
  std::function<Bytes()> make;
  bool accepted;
  G4ExceptionSeverity severity;  // of the one report expected, unless code is empty
  std::string code;
  std::string mentions;
};

void PrintTo(const SliceCase& c, std::ostream* os)
{
  *os << c.name;
}

class HostileSliceTest : public HostileInputTest, public ::testing::WithParamInterface<SliceCase>
{
};

TEST_P(HostileSliceTest, IsReadRightOrRefusedWithOneReport)
{
  const SliceCase& c = GetParam();
  DicomHandler handler;
  EXPECT_EQ(ReadSliceBytes(handler, c.make(), "hostile.dcm"), c.accepted);
  if (c.accepted) {
    ASSERT_NE(handler.GetPixelTable(), nullptr);
    const DicomHandler::PixelTable& table = *handler.GetPixelTable();
    ASSERT_EQ(table.GetRows(), 2);
    ASSERT_EQ(table.GetColumns(), 3);
    EXPECT_EQ(table[0][0], -1000);
    EXPECT_EQ(table[1][2], 9);
  }
  else {
    EXPECT_EQ(handler.GetPixelTable(), nullptr);
  }
  if (c.code.empty()) {
    EXPECT_EQ(reports.Count(), 0u);
    return;
  }
  ASSERT_EQ(reports.Count(), 1u);
  const ExceptionReport& report = reports.Reports()[0];
  EXPECT_EQ(report.origin, "DicomHandler::ReadFile");
  EXPECT_EQ(report.severity, c.severity);
  EXPECT_EQ(report.code, c.code);
  EXPECT_NE(report.description.find("hostile.dcm"), std::string::npos) << report.description;
  EXPECT_NE(report.description.find(c.mentions), std::string::npos) << report.description;
}

INSTANTIATE_TEST_SUITE_P(
    Slices, HostileSliceTest,
    ::testing::Values(SliceCase{"ValueLengthPastEnd", ValueLengthPastEnd, false, FatalException,
                                "Unexpected end of file", "before its Pixel Data"},
                      SliceCase{"ShortLengthPastEnd", ShortLengthPastEnd, false, FatalException,
                                "Unexpected end of file", "before its Pixel Data"},
                      SliceCase{"ItemNeverDelimited", ItemNeverDelimited, false, FatalException,
                                "Unexpected end of file", "before its Pixel Data"},
                      SliceCase{"NoPixelData", NoPixelData, false, FatalException,
                                "Unexpected end of file", "before its Pixel Data"},
                      SliceCase{"OddLengths", OddLengths, true, JustWarning, "", ""},
                      SliceCase{"BitsAllocatedZero", [] { return With(0); }, true, JustWarning,
                                "Unusual pixel width", "Bits Allocated (0028,0100) is 0"},
                      SliceCase{"BitsAllocatedSixtyFour", [] { return With(64); }, false,
                                FatalException, "Pixels wider than 16 bits",
                                "Bits Allocated (0028,0100) is 64"},
                      // Sizes that are not positive and positions that are not numbers
                      // would give phantom files of no usable extent.
                      SliceCase{"PixelSpacingZero",
                                [] {
                                  return With(16, {"2", "4", "0.5\\0"});
                                },
                                false, FatalException, "Unusable geometry",
                                "its Pixel Spacing (0028,0030) is 0.5\\0: a pixel spacing must lie "
                                "between 0.001 and 1000 mm"},
                      SliceCase{"PixelSpacingOverflows",
                                [] {
                                  return With(16, {"2", "4", "1e308\\1"});
                                },
                                false, FatalException, "Unusable geometry",
                                "Pixel Spacing (0028,0030) is 1e+308\\1"},
                      SliceCase{"SliceThicknessNotANumber",
                                [] {
                                  return With(16, {"nan", "4", "1.5\\2.5"});
                                },
                                false, FatalException, "Unusable geometry",
                                "its Slice Thickness (0018,0050) is \"nan\", not a decimal number"},
                      SliceCase{"SliceLocationInfinite",
                                [] {
                                  return With(16, {"2", "-inf", "1\\0.5"});
                                },
                                false, FatalException, "Unusable geometry",
                                "its Slice Location (0020,1041) is \"-inf\""}),
    [](const ::testing::TestParamInfo<SliceCase>& info) { return info.param.name; });

struct GeometryValueCase
{
  const char* name;
  void (*change)(CtSlice& slice);
  std::string mentions;  // of the refusal; "" = the slice is read, without a report
};

void PrintTo(const GeometryValueCase& c, std::ostream* os)
{
  *os << c.name;
}

class GeometryValueTest : public HostileInputTest,
                          public ::testing::WithParamInterface<GeometryValueCase>
{
};

// Geometry values no image can have refuse the slice before its pixels are
// read, with one fatal report naming the file, the attribute and its value;
// values at the bounds, and cosines with a scanner's rounding noise, are
// read without a word.
TEST_P(GeometryValueTest, RefusesValuesNoImageCanHave)
{
  const GeometryValueCase& c = GetParam();
  CtSlice slice = NumberedSlice(2, 3);
  slice.sliceLocation = "4";
  c.change(slice);
  DicomHandler handler;
  const bool read =
      ReadSliceBytes(handler, MakeCtSliceBytes(slice, DicomEncoding::ExplicitLittle), "geo.dcm");
  if (c.mentions.empty()) {
    EXPECT_TRUE(read);
    EXPECT_EQ(reports.Count(), 0u) << reports.Reports()[0].description;
    return;
  }
  EXPECT_FALSE(read);
  EXPECT_EQ(handler.GetPixelTable(), nullptr);
  std::vector<ExceptionReport> fatal;
  for (const ExceptionReport& report : reports.Reports()) {
    if (report.severity != JustWarning) {
      fatal.push_back(report);
    }
  }
  ASSERT_EQ(fatal.size(), 1u);
  EXPECT_EQ(fatal[0].code, "Unusable geometry");
  EXPECT_EQ(fatal[0].severity, FatalException);
  EXPECT_EQ(fatal[0].description.rfind("geo.dcm: ", 0), 0u) << fatal[0].description;
  EXPECT_NE(fatal[0].description.find(c.mentions), std::string::npos) << fatal[0].description;
}

INSTANTIATE_TEST_SUITE_P(
    Values, GeometryValueTest,
    ::testing::Values(
        GeometryValueCase{"SpacingZero", [](CtSlice& s) { s.pixelSpacing = "0\\0"; },
                          "its Pixel Spacing (0028,0030) is 0\\0: a pixel spacing must lie "
                          "between 0.001 and 1000 mm"},
        GeometryValueCase{"SpacingNegative", [](CtSlice& s) { s.pixelSpacing = "-1\\-1"; },
                          "Pixel Spacing (0028,0030) is -1\\-1"},
        // One value serves both.
        GeometryValueCase{"SpacingTiny", [](CtSlice& s) { s.pixelSpacing = "1e-300"; },
                          "Pixel Spacing (0028,0030) is 1e-300\\1e-300"},
        GeometryValueCase{"SpacingHuge", [](CtSlice& s) { s.pixelSpacing = "0.5\\2000"; },
                          "Pixel Spacing (0028,0030) is 0.5\\2000"},
        GeometryValueCase{"SpacingAtTheBounds", [](CtSlice& s) { s.pixelSpacing = "0.001\\1000"; },
                          ""},
        // An empty second value is no value: which spacing the columns have is unknown.
        GeometryValueCase{"SpacingSecondValueEmpty", [](CtSlice& s) { s.pixelSpacing = "0.8\\"; },
                          "its Pixel Spacing (0028,0030) is \"0.8\\\", not one or two decimal "
                          "numbers"},
        GeometryValueCase{"SpacingThreeValues", [](CtSlice& s) { s.pixelSpacing = "1\\2\\3"; },
                          "Pixel Spacing (0028,0030) is \"1\\2\\3\""},
        GeometryValueCase{"SpacingDecimalComma", [](CtSlice& s) { s.pixelSpacing = "0,5\\0,5"; },
                          "Pixel Spacing (0028,0030) is \"0,5\\0,5\""},
        GeometryValueCase{"ThicknessZero", [](CtSlice& s) { s.sliceThickness = "0"; },
                          "its Slice Thickness (0018,0050) is 0: a slice thickness must lie"},
        GeometryValueCase{"ThicknessNegative", [](CtSlice& s) { s.sliceThickness = "-2"; },
                          "Slice Thickness (0018,0050) is -2"},
        GeometryValueCase{"ThicknessBeyondDouble", [](CtSlice& s) { s.sliceThickness = "1e400"; },
                          "Slice Thickness (0018,0050) is \"1e400\", not a decimal number"},
        // A first slice without Slice Thickness would be 0 thick.
        GeometryValueCase{"ThicknessAbsent", [](CtSlice& s) { s.sliceThickness = ""; },
                          "the phantom's extent along Z, from 4 to 4"},
        GeometryValueCase{"LocationFar", [](CtSlice& s) { s.sliceLocation = "1e300"; },
                          "its Slice Location (0020,1041) is 1e+300: no part of a patient lies "
                          "more than 10000 mm from the origin"},
        GeometryValueCase{"PositionFar", [](CtSlice& s) { s.imagePosition = "0\\0\\1e300"; },
                          "its Image Position (Patient) (0020,0032) is 0\\0\\1e+300"},
        GeometryValueCase{"PositionFarInPlane",
                          [](CtSlice& s) { s.imagePosition = "-20000\\0\\4"; },
                          "Image Position (Patient) (0020,0032) is -20000\\0\\4"},
        GeometryValueCase{"PositionNearTheBound",
                          [](CtSlice& s) { s.imagePosition = "-9999\\9999\\4"; }, ""},
        GeometryValueCase{"PositionTwoValues", [](CtSlice& s) { s.imagePosition = "0\\0"; },
                          "Image Position (Patient) (0020,0032) is \"0\\0\", not three decimal "
                          "numbers"},
        GeometryValueCase{"OrientationParallel",
                          [](CtSlice& s) { s.imageOrientation = "1\\0\\0\\1\\0\\0"; },
                          "its Image Orientation (Patient) (0020,0037) is 1\\0\\0\\1\\0\\0: its "
                          "row and column directions must be unit vectors at a right angle "
                          "(within 0.001)"},
        GeometryValueCase{"OrientationNotUnit",
                          [](CtSlice& s) { s.imageOrientation = "2\\0\\0\\0\\2\\0"; },
                          "Image Orientation (Patient) (0020,0037) is 2\\0\\0\\0\\2\\0"},
        GeometryValueCase{"OrientationZero",
                          [](CtSlice& s) { s.imageOrientation = "0\\0\\0\\0\\0\\0"; },
                          "Image Orientation (Patient) (0020,0037) is 0\\0\\0\\0\\0\\0"},
        // Cosines 0.11 degrees from a right angle.
        GeometryValueCase{"OrientationSkewed",
                          [](CtSlice& s) { s.imageOrientation = "1\\0\\0\\0.002\\1\\0"; },
                          "Image Orientation (Patient) (0020,0037) is 1\\0\\0\\0.002\\1\\0"},
        GeometryValueCase{
            "OrientationRoundingNoise",
            [](CtSlice& s) { s.imageOrientation = "0.9999996\\0.0004\\0\\-0.0004\\0.9999996\\0"; },
            ""},
        GeometryValueCase{"OrientationFiveValues",
                          [](CtSlice& s) { s.imageOrientation = "1\\0\\0\\0\\1"; },
                          "Image Orientation (Patient) (0020,0037) is \"1\\0\\0\\0\\1\", not six "
                          "decimal numbers"},
        // A tilt that is not a number must not pass for an untilted gantry.
        GeometryValueCase{"TiltNotANumber", [](CtSlice& s) { s.gantryTilt = "abc"; },
                          "its Gantry/Detector Tilt (0018,1120) is \"abc\", not a decimal number"},
        GeometryValueCase{"TiltNumberThenText", [](CtSlice& s) { s.gantryTilt = "0 deg"; },
                          "Gantry/Detector Tilt (0018,1120) is \"0 deg\""},
        GeometryValueCase{"TiltZero", [](CtSlice& s) { s.gantryTilt = "0"; }, ""},
        // The frame count and spacing are read whole: "2abc" is not 2.
        GeometryValueCase{"FramesNumberThenText", [](CtSlice& s) { s.numberOfFrames = "2abc"; },
                          "its Number of Frames (0028,0008) is \"2abc\", not one whole number"},
        GeometryValueCase{"FramesDecimal", [](CtSlice& s) { s.numberOfFrames = "1.5"; },
                          "Number of Frames (0028,0008) is \"1.5\""},
        GeometryValueCase{"FramesBeyond32Bits",
                          [](CtSlice& s) { s.numberOfFrames = "99999999999"; },
                          "Number of Frames (0028,0008) is \"99999999999\""},
        GeometryValueCase{"FramesOneWithSignAndBlanks",
                          [](CtSlice& s) { s.numberOfFrames = " +1 "; }, ""},
        GeometryValueCase{"SpacingBetweenSlicesNumberThenText",
                          [](CtSlice& s) { s.spacingBetweenSlices = "2mm"; },
                          "its Spacing Between Slices (0018,0088) is \"2mm\", not a decimal "
                          "number"}),
    [](const ::testing::TestParamInfo<GeometryValueCase>& info) { return info.param.name; });
struct CalibrationCase
{
  const char* name;
  const char* table;
  int pointsKept;
  std::string mentions;
};

void PrintTo(const CalibrationCase& c, std::ostream* os)
{
  *os << c.name;
}

class HostileCalibrationTest : public HostileInputTest,
                               public ::testing::WithParamInterface<CalibrationCase>
{
};

// Tables whose interpolation would give infinite densities (which no reader
// of phantom files accepts) end before the first such point, with a report.
TEST_P(HostileCalibrationTest, EndsBeforePointsThatOverflow)
{
  WriteTextFile("CT2Density.dat", GetParam().table);
  const DicomHandler handler;
  EXPECT_EQ(handler.GetCalibrationPoints(), GetParam().pointsKept);
  for (const G4int ct : {-2147483647 - 1, -5000, -1000, -1, 0, 1, 999, 5000, 2147483647}) {
    EXPECT_TRUE(std::isfinite(handler.Pixel2density(ct))) << ct;
  }
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].severity, JustWarning);
  EXPECT_NE(reports.Reports()[0].description.find(GetParam().mentions), std::string::npos)
      << reports.Reports()[0].description;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, HostileCalibrationTest,
    ::testing::Values(
        // Found by fuzzing: densities written as -inf into the text phantom file.
        CalibrationCase{"DensitiesBeyondFloat", "2\n-5000 -1e308\n5000 1e308\n", 0,
                        "point 1 (CT number -5000, density -1e+308)"},
        CalibrationCase{"LaterDensityBeyondFloat", "3\n-1000 0\n0 1\n1000 1e39\n", 2, "point 3"},
        CalibrationCase{"CtNumbersBeyondAnyScale", "2\n-1e300 0\n1e300 3e38\n", 0,
                        "point 1 (CT number -1e+300"}),
    [](const ::testing::TestParamInfo<CalibrationCase>& info) { return info.param.name; });

// A material name far longer than the value, scratch and file-name buffers
// goes through the conversion whole: the text phantom file keeps it and its
// head reads back with it, the binary file holds its first 40 bytes.
TEST_F(HostileInputTest, LongMaterialNameGoesThroughWhole)
{
  const std::string longName(9000, 'M');
  WriteTextFile("Data.dat", "1\n1\ns\n2\n" + longName + " 0\nG4_WATER 20000\n");
  CtSlice slice = NumberedSlice(2, 3);
  WriteCtSlice("s.dcm", slice, DicomEncoding::ExplicitLittle);
  {
    OutputCapture silence;
    DicomHandler handler;
    handler.CheckFileFormat();
  }
  EXPECT_EQ(reports.Count(), 0u);

  const std::string binary = ReadFileText("s.tvoxb");
  ASSERT_GE(binary.size(), 84u);
  EXPECT_EQ(binary.substr(4, 40), std::string(40, 'M'));
  EXPECT_EQ(binary.substr(44, 40), "G4_WATER" + std::string(32, ' '));

  const G4Material longMaterial(longName, 1., 1.008 * g / mole, 1. * g / cm3);
  const G4Material water("G4_WATER", 1., 1.008 * g / mole, 1. * g / cm3);
  std::ifstream text("s.tvox");
  OutputCapture silence;
  const DicomPhantomZSliceHeader header(text);
  EXPECT_EQ(header.GetMaterialNames(), (std::vector<G4String>{longName, "G4_WATER"}));
  EXPECT_EQ(header.GetVoxelsX(), 3);
  EXPECT_EQ(reports.Count(), 0u);
}
}  // namespace
