// The patient-frame sidecars beside the phantom files ("NAME.json" per
// slice, "ALL.json" merged), read back with a JSON parser: the figures
// come from each slice's own attributes, in stacking order, shifted to the
// centre of a compressed voxel, and are null where a file holds none.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ConverterTestSupport.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

using namespace converter_test;
using Json = nlohmann::json;

namespace
{
class SidecarTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    WriteIdentityCalibration();
  }

  // A 4 x 6 slice at `location`, of its own SOP Instance UID.
  static CtSlice Slice(const std::string& location, const std::string& uid)
  {
    CtSlice slice = NumberedSlice(4, 6);
    slice.pixelSpacing = "0.5\\0.8";
    slice.sliceThickness = "2";
    slice.sliceLocation = location;
    slice.imagePosition = "-100.5\\-80.25\\" + location;
    slice.sopInstanceUID = "1.2.3.4." + uid;
    slice.seriesInstanceUID = "1.2.3.9";
    slice.studyInstanceUID = "1.2.3.7";
    slice.frameOfReferenceUID = "1.2.3.8";
    slice.modality = "CT";
    return slice;
  }

  static void WriteDriver(const std::vector<std::string>& names, int compression = 1)
  {
    std::string text = std::to_string(compression) + "\n" + std::to_string(names.size()) + "\n";
    for (const std::string& name : names) {
      text += name + "\n";
    }
    WriteTextFile("Data.dat", text + "2\nLow 3\nHigh 100000\n");
  }

  static DicomConversionReport Convert(bool merge, bool clamp = false,
                                       std::optional<double> zSpacing = std::nullopt)
  {
    DicomConversionOptions options;
    options.merge = merge;
    options.clampCalibration = clamp;
    options.zSpacing = zSpacing;
    std::ostringstream log;
    options.log = &log;
    OutputCapture quiet;
    return DicomHandler::Convert(options);
  }

  static Json Read(const std::string& path) { return Json::parse(ReadFileText(path)); }
};

void ExpectNear3(const Json& actual, const std::array<double, 3>& expected)
{
  ASSERT_TRUE(actual.is_array()) << actual;
  ASSERT_EQ(actual.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(actual[i].get<double>(), expected[i], 1e-9) << "component " << i;
  }
}

// Per slice: each phantom pair gets its own sidecar with the slice's own
// figures; with no compression the first voxel's centre is the first
// pixel's (Image Position).
TEST_F(SidecarTest, PerSliceSidecarDescribesItsSlice)
{
  WriteCtSlice("a.dcm", Slice("10", "1"), DicomEncoding::ExplicitLittle);
  WriteCtSlice("b.dcm", Slice("12", "2"), DicomEncoding::ImplicitLittle);
  WriteDriver({"a", "b"});
  const DicomConversionReport report = Convert(false);

  ASSERT_EQ(report.slicesConverted, 2);
  EXPECT_EQ(report.sidecarsWritten, (std::vector<std::string>{"a.json", "b.json"}));
  EXPECT_EQ(report.filesWritten.size(), 4u);
  const Json b = Read("b.json");
  EXPECT_EQ(b["format"], "dicomphantom-sidecar");
  EXPECT_EQ(b["version"], 1);
  EXPECT_EQ(b["phantomFiles"], Json::array({"b.tvox", "b.tvoxb"}));
  EXPECT_EQ(b["seriesInstanceUID"], "1.2.3.9");
  EXPECT_EQ(b["studyInstanceUID"], "1.2.3.7");
  EXPECT_EQ(b["frameOfReferenceUID"], "1.2.3.8");
  EXPECT_EQ(b["modality"], "CT");
  EXPECT_EQ(b["calibration"],
            (Json{{"file", "CT2Density.dat"}, {"state", "usable"}, {"clamped", false}}));
  // Padding is given the first material at the calibration's lowest density.
  EXPECT_EQ(b["outsideFieldOfView"], (Json{{"material", "Low"}, {"density", -10000.}}));
  EXPECT_TRUE(b["sliceSpacing"].is_null());
  EXPECT_TRUE(b["zResampling"].is_null());
  EXPECT_EQ(b["compression"], 1);
  EXPECT_EQ(b["voxels"], Json::array({6, 4, 1}));
  ExpectNear3(b["voxelSize"], {0.8, 0.5, 2});  // X the column spacing, Y the row spacing
  EXPECT_EQ(b["pixelSpacing"], Json::array({0.5, 0.8}));
  ExpectNear3(b["firstVoxelCentre"], {-100.5, -80.25, 12});
  ExpectNear3(b["rowDirection"], {1, 0, 0});
  ExpectNear3(b["columnDirection"], {0, 1, 0});
  ASSERT_EQ(b["slices"].size(), 1u);
  const Json& slice = b["slices"][0];
  EXPECT_EQ(slice["file"], "b.dcm");
  EXPECT_EQ(slice["sopInstanceUID"], "1.2.3.4.2");
  ExpectNear3(slice["imagePosition"], {-100.5, -80.25, 12});
  EXPECT_EQ(slice["z"], 12.);
  EXPECT_EQ(slice["thickness"], 2.);
  ASSERT_EQ(Convert(false, true).slicesConverted, 2);
  EXPECT_EQ(Read("b.json")["calibration"]["clamped"], true);
}

// Text attributes are bytes of the file's character set, not UTF-8: Latin-1
// bytes in the UIDs still give a sidecar that parses, with the bytes
// replaced.
TEST_F(SidecarTest, TextThatIsNotUtf8StillGivesAValidSidecar)
{
  CtSlice slice = Slice("10", "1");
  slice.sopInstanceUID = "1.2.\xAE";
  slice.seriesInstanceUID = "1.2.\xE9";
  WriteCtSlice("a.dcm", slice, DicomEncoding::ExplicitLittle);
  WriteDriver({"a"});
  const DicomConversionReport report = Convert(false);

  ASSERT_EQ(report.sidecarsWritten, (std::vector<std::string>{"a.json"}));
  const Json a = Read("a.json");
  EXPECT_EQ(a["seriesInstanceUID"], "1.2.\xEF\xBF\xBD");
  EXPECT_EQ(a["slices"][0]["sopInstanceUID"], "1.2.\xEF\xBF\xBD");
}

// Merged, listed head first and compressed by 2 in a frame turned in the
// axial plane (rows along +Y, columns along -X; a merged stack must be
// axial): the slices are in stacking order (ascending Z, as ALL.tvox layers them), and
// the first voxel's centre is half a pixel short of a block past the lowest
// slice's first pixel: along the row direction by the column spacing (Pixel
// Spacing's second value), down the columns by the row spacing (its first).
TEST_F(SidecarTest, MergedSidecarStacksSlicesAndCentresCompressedVoxel)
{
  for (const auto& [name, location] : {std::pair{"top", "14"}, {"middle", "12"}, {"low", "10"}}) {
    CtSlice slice = Slice(location, name);
    slice.imageOrientation = "0\\1\\0\\-1\\0\\0";
    WriteCtSlice(std::string(name) + ".dcm", slice, DicomEncoding::ExplicitLittle);
  }
  WriteDriver({"top", "middle", "low"}, 2);
  const DicomConversionReport report = Convert(true);

  ASSERT_EQ(report.slicesConverted, 3);
  EXPECT_EQ(report.sidecarsWritten, (std::vector<std::string>{"ALL.json"}));
  const Json all = Read("ALL.json");
  EXPECT_EQ(all["phantomFiles"], Json::array({"ALL.tvox", "ALL.tvoxb"}));
  EXPECT_EQ(all["compression"], 2);
  EXPECT_EQ(all["voxels"], Json::array({3, 2, 3}));
  ExpectNear3(all["voxelSize"], {1.6, 1.0, 2});
  ExpectNear3(all["firstVoxelCentre"], {-100.5 - 0.5 * 0.5, -80.25 + 0.5 * 0.8, 10});
  ExpectNear3(all["rowDirection"], {0, 1, 0});
  ExpectNear3(all["columnDirection"], {-1, 0, 0});
  std::vector<std::string> files;
  std::vector<std::string> uids;
  for (const Json& slice : all["slices"]) {
    files.push_back(slice["file"]);
    uids.push_back(slice["sopInstanceUID"]);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"low.dcm", "middle.dcm", "top.dcm"}));
  EXPECT_EQ(uids, (std::vector<std::string>{"1.2.3.4.low", "1.2.3.4.middle", "1.2.3.4.top"}));
  EXPECT_EQ(all["slices"][2]["z"], 14.);
}

// A merged phantom's layers come from the slices' positions: overlapping
// slices (3 mm every 2 mm), thin ones (1 mm every 2 mm) and slices without
// Slice Thickness make the phantom of slices as thick as their spacing, byte
// for byte, in any listing order. The sidecar keeps each file's thickness
// and the spacing.
TEST_F(SidecarTest, MergedLayersAreTheSliceSpacingWhateverTheThickness)
{
  auto convert = [](const std::string& thickness) {
    for (const auto& [name, location] : {std::pair{"a", "10"}, {"b", "12"}, {"c", "14"}}) {
      CtSlice slice = Slice(location, name);
      slice.sliceThickness = thickness;
      WriteCtSlice(std::string(name) + ".dcm", slice, DicomEncoding::ExplicitLittle);
    }
    WriteDriver({"b", "c", "a"});
    return Convert(true);
  };
  ASSERT_EQ(convert("2").slicesConverted, 3);
  const std::string text = ReadFileText("ALL.tvox");
  const std::string binary = ReadFileText("ALL.tvoxb");
  ASSERT_NE(text.find("6 4 3\n-2.4 2.4\n-1 1\n9 15\n"), std::string::npos) << text;

  for (const std::string thickness : {"3", "1", ""}) {
    SCOPED_TRACE("thickness '" + thickness + "'");
    RecordingExceptionHandler reports;
    const DicomConversionReport report = convert(thickness);
    EXPECT_EQ(report.failure, DicomConversionFailure::None) << report.failureText;
    EXPECT_EQ(ReadFileText("ALL.tvox"), text);
    EXPECT_EQ(ReadFileText("ALL.tvoxb"), binary);
    EXPECT_EQ(reports.Count(), 0u);
    const Json all = Read("ALL.json");
    EXPECT_EQ(all["sliceSpacing"], 2.);
    ExpectNear3(all["voxelSize"], {0.8, 0.5, 2});
    for (const Json& slice : all["slices"]) {
      EXPECT_EQ(slice["thickness"], thickness.empty() ? Json(nullptr) : Json(std::stod(thickness)));
    }
  }
}

// A resampled stack's sidecar gives the spacing it was resampled to and
// no slice spacing; listed downwards from 16 every 2.5 mm the layers are 16,
// 13.5 and 11, so that the first voxel's centre lies 1 mm along the normal
// above the lowest slice's first pixel.
TEST_F(SidecarTest, ResampledStackRecordsItsSpacing)
{
  for (const auto& [name, location] : {std::pair{"a", "10"}, {"b", "12"}, {"c", "16"}}) {
    WriteCtSlice(std::string(name) + ".dcm", Slice(location, name), DicomEncoding::ExplicitLittle);
  }
  WriteDriver({"c", "b", "a"});
  const DicomConversionReport report = Convert(true, false, 2.5);
  ASSERT_EQ(report.slicesConverted, 3) << report.failureText;
  const Json all = Read("ALL.json");
  EXPECT_TRUE(all["sliceSpacing"].is_null());
  EXPECT_EQ(all["zResampling"]["spacing"], 2.5);
  EXPECT_EQ(all["voxels"], Json::array({6, 4, 3}));
  ExpectNear3(all["voxelSize"], {0.8, 0.5, 2.5});
  ExpectNear3(all["firstVoxelCentre"], {-100.5, -80.25, 11});
  EXPECT_EQ(all["slices"].size(), 3u);
  EXPECT_EQ(all["slices"][0]["file"], "a.dcm");
}

// A single slice is as thick as its Slice Thickness; without one it has no
// height and is refused, naming the attribute.
TEST_F(SidecarTest, SingleMergedSliceNeedsItsThickness)
{
  CtSlice slice = Slice("10", "a");
  slice.sliceThickness = "";
  WriteCtSlice("a.dcm", slice, DicomEncoding::ExplicitLittle);
  WriteDriver({"a"});
  RecordingExceptionHandler reports;
  const DicomConversionReport report = Convert(true);
  EXPECT_EQ(report.failure, DicomConversionFailure::MergeRefused);
  EXPECT_EQ(report.failureText.rfind("slice a is the only slice and has no Slice Thickness "
                                     "(0018,0050): its layer has no height",
                                     0),
            0u)
      << report.failureText;
  EXPECT_FALSE(fs::exists("ALL.tvox"));
}

struct AbsentCase
{
  const char* name;
  bool position;
  bool orientation;
  int compression;
  bool centreKnown;
};

void PrintTo(const AbsentCase& c, std::ostream* os)
{
  *os << c.name;
}

class AbsentAttributeTest : public SidecarTest, public ::testing::WithParamInterface<AbsentCase>
{
};

// A first slice without Image Position, Orientation, UIDs or Modality gives
// nulls, not an earlier slice's values or zeros. Without the orientation
// the centre of an uncompressed voxel is still the first pixel's; that of a
// compressed one is unknown.
TEST_P(AbsentAttributeTest, GivesNullNotAnotherSlicesValue)
{
  const AbsentCase& c = GetParam();
  CtSlice bare = Slice("10", "1");
  bare.imagePosition = c.position ? bare.imagePosition : "";
  bare.imageOrientation = c.orientation ? bare.imageOrientation : "";
  bare.sopInstanceUID = "";
  bare.seriesInstanceUID = "";
  bare.studyInstanceUID = "";
  bare.frameOfReferenceUID = "";
  bare.modality = "";
  // Read first, so that its values would be at hand if they stood in.
  WriteCtSlice("full.dcm", Slice("12", "2"), DicomEncoding::ExplicitLittle);
  WriteCtSlice("bare.dcm", bare, DicomEncoding::ExplicitLittle);
  WriteDriver({"full", "bare"}, c.compression);
  ASSERT_EQ(Convert(true).slicesConverted, 2);

  const Json all = Read("ALL.json");
  for (const char* key :
       {"seriesInstanceUID", "studyInstanceUID", "frameOfReferenceUID", "modality"}) {
    EXPECT_TRUE(all[key].is_null()) << key;
  }
  const Json& first = all["slices"][0];
  EXPECT_EQ(first["file"], "bare.dcm");
  EXPECT_TRUE(first["sopInstanceUID"].is_null());
  EXPECT_EQ(first["imagePosition"].is_null(), !c.position);
  EXPECT_EQ(all["rowDirection"].is_null(), !c.orientation);
  EXPECT_EQ(all["columnDirection"].is_null(), !c.orientation);
  EXPECT_EQ(all["firstVoxelCentre"].is_null(), !c.centreKnown) << all["firstVoxelCentre"];
  if (c.centreKnown && c.compression == 1) {
    ExpectNear3(all["firstVoxelCentre"], {-100.5, -80.25, 10});
  }
  EXPECT_EQ(all["slices"][1]["sopInstanceUID"], "1.2.3.4.2");
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, AbsentAttributeTest,
    ::testing::Values(AbsentCase{"NoPositionNoOrientation", false, false, 1, false},
                      AbsentCase{"NoOrientationUncompressed", true, false, 1, true},
                      AbsentCase{"NoOrientationCompressed", true, false, 2, false},
                      AbsentCase{"NoPositionCompressed", false, true, 2, false}),
    [](const ::testing::TestParamInfo<AbsentCase>& info) { return info.param.name; });
}  // namespace
