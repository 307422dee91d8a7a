// Hostile and broken input that the other reader tests leave out: lengths
// that run past the end of a slice, odd lengths, items never delimited, a
// slice without Pixel Data, pixel widths other than 8 and 16 bits, slice
// geometry without a usable extent, calibration tables whose interpolation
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
                      // would give phantom files of no usable extent without a word.
                      SliceCase{"PixelSpacingZero",
                                [] {
                                  return With(16, {"2", "4", "0.5\\0"});
                                },
                                true, JustWarning, "Unusable geometry", "along X, from -0 to 0"},
                      SliceCase{"PixelSpacingOverflows",
                                [] {
                                  return With(16, {"2", "4", "1e308\\1"});
                                },
                                true, JustWarning, "Unusable geometry",
                                "along Y, from -inf to inf"},
                      SliceCase{"SliceThicknessNotANumber",
                                [] {
                                  return With(16, {"nan", "4", "1.5\\2.5"});
                                },
                                true, JustWarning, "Unusable geometry", "along Z, from nan to nan"},
                      SliceCase{"SliceLocationInfinite",
                                [] {
                                  return With(16, {"2", "-inf", "1\\0.5"});
                                },
                                true, JustWarning, "Unusable geometry",
                                "along Z, from -inf to -inf"}),
    [](const ::testing::TestParamInfo<SliceCase>& info) { return info.param.name; });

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
