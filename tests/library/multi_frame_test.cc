// Multi-frame images: each frame of a file that "Data.dat" lists once is a
// slice of the run (NAME_f0001, NAME_f0002, ...), placed by what the file
// says; frames that can't be placed are refused as a whole. Compressed
// frames (encoded here with GDCM) convert as the uncompressed ones do.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ConverterTestSupport.hh"
#include "GdcmEncode.hh"
#include "RecordingExceptionHandler.hh"

using namespace converter_test;
using Json = nlohmann::json;

namespace
{
constexpr uint32_t kSliceLocationVector = 0x00182005;
constexpr uint32_t kGridFrameOffsetVector = 0x3004000C;
constexpr uint32_t kFrameTime = 0x00181063;
// Large enough for the JPEG-LS encoder, which refuses very small images.
constexpr int16_t kRows = 16;
constexpr int16_t kColumns = 16;
const std::vector<std::string> kFrameNames = {"m_f0001", "m_f0002", "m_f0003"};

// Frame k of the series: pixels 10 k, 10 k + 1, ...
std::vector<int16_t> FramePixels(int frame)
{
  std::vector<int16_t> pixels;
  for (int i = 0; i < kRows * kColumns; ++i) {
    pixels.push_back(static_cast<int16_t>(10 * frame + i));
  }
  return pixels;
}

CtSlice ThreeFrames()
{
  CtSlice image = NumberedSlice(kRows, kColumns);
  image.numberOfFrames = "3";
  image.pixels16.clear();
  for (int frame = 0; frame < 3; ++frame) {
    const std::vector<int16_t> pixels = FramePixels(frame);
    image.pixels16.insert(image.pixels16.end(), pixels.begin(), pixels.end());
  }
  return image;
}

// --- Compressed frames -------------------------------------------------------

using Fragment = std::vector<uint8_t>;
const char* const kRleUid = "1.2.840.10008.1.2.5";
const char* const kJpegLsUid = "1.2.840.10008.1.2.4.80";

struct Compression
{
  gdcm::TransferSyntax::TSType syntax;
  const char* uid;
};
const Compression kRle{gdcm::TransferSyntax::RLELossless, kRleUid};
const Compression kJpegLs{gdcm::TransferSyntax::JPEGLSLossless, kJpegLsUid};

// Each frame of the series compressed on its own (split: its stream cut in
// two fragments), one list of fragments per frame.
std::vector<std::vector<Fragment>> CompressedFrames(const Compression& compression, bool split)
{
  std::vector<std::vector<Fragment>> frames;
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<Fragment> fragments =
        GdcmEncode(FramePixels(frame), kRows, kColumns, compression.syntax);
    if (split && fragments.size() == 1) {
      const Fragment whole = fragments.front();
      const auto half = static_cast<std::ptrdiff_t>(whole.size() / 4 * 2);
      fragments = {Fragment(whole.begin(), whole.begin() + half),
                   Fragment(whole.begin() + half, whole.end())};
    }
    frames.push_back(fragments);
  }
  return frames;
}

void PutLittle32(std::vector<uint8_t>& bytes, uint32_t value)
{
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// The image's pixels as those frames; withTable: a Basic Offset Table that
// puts each frame at its first item (counted from the first item's tag, as
// the writer pads each fragment to even length).
void Compress(CtSlice& image, const Compression& compression, bool withTable, bool split = false)
{
  image.transferSyntaxUID = compression.uid;
  image.fragments.clear();
  image.offsetTable.clear();
  uint32_t offset = 0;
  for (const std::vector<Fragment>& frame : CompressedFrames(compression, split)) {
    if (withTable) {
      PutLittle32(image.offsetTable, offset);
    }
    for (const Fragment& fragment : frame) {
      offset += static_cast<uint32_t>(8 + fragment.size() + fragment.size() % 2);
      image.fragments.push_back(fragment);
    }
  }
}

class MultiFrameTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    WriteIdentityCalibration();
  }

  static void WriteDriver(const std::string& folder, const std::vector<std::string>& slices)
  {
    std::string text = "1\n" + std::to_string(slices.size()) + "\n";
    for (const std::string& slice : slices) {
      text += slice + "\n";
    }
    WriteTextFile(folder + "/Data.dat", text + "2\nLow 3\nHigh 100000\n");
    fs::copy_file("CT2Density.dat", folder + "/CT2Density.dat");
  }

  // The three frames as single-frame files, named as the frames' outputs
  // are: at Z 10, 12 and 14 unless `place` says otherwise.
  static void WriteSingleFrames(const std::string& folder,
                                const std::function<void(int, CtSlice&)>& place = {})
  {
    fs::create_directory(folder);
    for (int frame = 0; frame < 3; ++frame) {
      CtSlice slice = NumberedSlice(kRows, kColumns);
      slice.pixels16 = FramePixels(frame);
      slice.sliceLocation = std::to_string(10 + 2 * frame);
      if (place) {
        place(frame, slice);
      }
      WriteCtSlice(folder + "/" + kFrameNames[frame] + ".dcm", slice,
                   DicomEncoding::ExplicitLittle);
    }
    WriteDriver(folder, kFrameNames);
  }

  // Converts both folders: the frames of "multi" must give the phantom
  // files and sidecars of the single-frame files of "single".
  void ExpectFramesConvertAsSingles(bool merge)
  {
    const DicomConversionReport single = Run("single", merge);
    const DicomConversionReport multi = Run("multi", merge);
    ASSERT_EQ(single.slicesConverted, 3);
    EXPECT_EQ(multi.slicesConverted, 3);
    EXPECT_EQ(multi.slicesListed, 3);
    ASSERT_EQ(multi.slices.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(multi.slices[k].name, kFrameNames[k]);
      EXPECT_EQ(multi.slices[k].outcome, DicomSliceOutcome::Converted) << multi.slices[k].reason;
    }
    EXPECT_EQ(multi.failure, DicomConversionFailure::None) << multi.failureText;
    const std::vector<std::string> stems = merge ? std::vector<std::string>{"ALL"} : kFrameNames;
    for (const std::string& stem : stems) {
      for (const char* extension : {".tvox", ".tvoxb"}) {
        EXPECT_EQ(ReadFileText("multi/" + stem + extension),
                  ReadFileText("single/" + stem + extension))
            << stem << extension;
      }
      EXPECT_EQ(ReadFileText("multi/" + stem + ".json"),
                WithFrameFileNames(ReadFileText("single/" + stem + ".json")))
          << stem;
    }
    EXPECT_EQ(reports.Count(), 0u) << reports.Reports().front().description;
  }

  // A sidecar of a frame names the multi-frame file, that of the single
  // frames their own files; all else must be the same.
  static std::string WithFrameFileNames(std::string text)
  {
    for (const std::string& name : kFrameNames) {
      const std::string file = "\"" + name + ".dcm\"";
      for (std::size_t at = text.find(file); at != std::string::npos; at = text.find(file)) {
        text.replace(at, file.size(), "\"m.dcm\"");
      }
    }
    return text;
  }

  static void WriteMultiFrame(const std::string& folder, const CtSlice& image,
                              DicomEncoding encoding = DicomEncoding::ExplicitLittle)
  {
    fs::create_directory(folder);
    WriteCtSlice(folder + "/m.dcm", image, encoding);
    WriteDriver(folder, {"m"});
  }

  static DicomConversionReport Run(const std::string& folder, bool merge)
  {
    DicomConversionOptions options;
    options.folder = folder;
    options.merge = merge;
    std::ostringstream log;
    options.log = &log;
    return DicomHandler::Convert(options);
  }

  RecordingExceptionHandler reports;
};

// --- Frames that can be placed -------------------------------------------------

struct PlacementCase
{
  const char* name;
  std::function<void(CtSlice&)> place;  // frames at Z 10, 12 and 14
  bool merge;
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
  *os << c.name << (c.merge ? " merged" : " per slice");
}

class FramePlacementTest : public MultiFrameTest,
                           public ::testing::WithParamInterface<PlacementCase>
{
};

// The phantom files and sidecars of the frames are byte for byte those of
// three single-frame files of the same pixels and places.
TEST_P(FramePlacementTest, FramesConvertAsSingleFrameSlices)
{
  WriteSingleFrames("single");
  CtSlice image = ThreeFrames();
  GetParam().place(image);
  WriteMultiFrame("multi", image);
  ExpectFramesConvertAsSingles(GetParam().merge);
}

const PlacementCase kPlacements[] = {
    {"SliceLocationVector",
     [](CtSlice& image) {
       image.frameIncrementPointer = kSliceLocationVector;
       image.sliceLocationVector = "10\\12\\14";
       image.sliceLocation = "10";
     },
     false},
    {"GridFrameOffsetsFromImagePosition",
     [](CtSlice& image) {
       image.frameIncrementPointer = kGridFrameOffsetVector;
       image.gridFrameOffsetVector = "0\\2\\4";
       image.sliceLocation = "10";
     },
     false},
    {"AbsoluteGridFrameOffsets",
     [](CtSlice& image) {
       image.frameIncrementPointer = kGridFrameOffsetVector;
       image.gridFrameOffsetVector = "10\\12\\14";
       image.imagePosition = "0\\0\\10";
       image.withSliceLocation = false;
     },
     true},
    {"SpacingBetweenSlicesWithoutPointer",
     [](CtSlice& image) {
       image.spacingBetweenSlices = "2";
       image.sliceLocation = "10";
     },
     false},
    {"SpacingFromImagePosition",
     [](CtSlice& image) {
       image.frameIncrementPointer = 0x00180088;
       image.spacingBetweenSlices = "2";
       image.imagePosition = "0\\0\\10";
       image.withSliceLocation = false;
     },
     true},
};

std::vector<PlacementCase> InBothModes()
{
  std::vector<PlacementCase> cases;
  for (const PlacementCase& placement : kPlacements) {
    for (const bool merge : {false, true}) {
      cases.push_back({placement.name, placement.place, merge});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Placements, FramePlacementTest, ::testing::ValuesIn(InBothModes()),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                           return std::string(info.param.name) +
                                  (info.param.merge ? "Merged" : "PerSlice");
                         });

// Frames step along the slice normal, not along Z: a coronal image (rows
// along +X, columns along -Z, normal +Y) with Image Position (5, 20, 7) and
// 2 mm spacing has its frames at Y 20, 22 and 24 (each converted on its own:
// a merge takes axial slices only).
TEST_F(MultiFrameTest, FramesStepAlongTheSliceNormal)
{
  CtSlice image = ThreeFrames();
  image.imageOrientation = "1\\0\\0\\0\\0\\-1";
  image.imagePosition = "5\\20\\7";
  image.withSliceLocation = false;
  image.spacingBetweenSlices = "2";
  WriteMultiFrame("multi", image);

  const DicomConversionReport report = Run("multi", false);

  ASSERT_EQ(report.slicesConverted, 3);
  for (std::size_t k = 0; k < 3; ++k) {
    const Json sidecar = Json::parse(ReadFileText("multi/" + kFrameNames[k] + ".json"));
    const Json& slice = sidecar["slices"][0];
    const double y = 20. + 2. * static_cast<double>(k);
    EXPECT_EQ(slice["imagePosition"], Json({5., y, 7.})) << slice.dump();
    EXPECT_DOUBLE_EQ(slice["z"].get<double>(), y);
  }
}

// --- Enhanced images -------------------------------------------------------------

// Merged or not; the encoding of the Enhanced file (in implicit VR its
// sequences are known by their tags only).
using EnhancedCase = std::tuple<bool, DicomEncoding>;

class EnhancedImageTest : public MultiFrameTest, public ::testing::WithParamInterface<EnhancedCase>
{
};

// Each frame is placed and rescaled by its own functional group, the pixel
// spacing comes from the shared one (over the top-level value), and no
// top-level Image Position or Slice Location is needed. The frames are
// listed at Z 14, 12 and 10: per slice they keep their frame order, merged
// they stack by Z.
TEST_P(EnhancedImageTest, FramesConvertAsSingleFrameSlices)
{
  const char* const locations[] = {"14", "12", "10"};
  const char* const positions[] = {"0\\0\\14", "0\\0\\12", "0\\0\\10"};
  const char* const intercepts[] = {"0", "100", "-5"};
  const char* const slopes[] = {"1", "1", "2"};
  WriteSingleFrames("single", [&](int frame, CtSlice& slice) {
    slice.imagePosition = positions[frame];
    slice.sliceLocation = locations[frame];
    slice.rescaleIntercept = intercepts[frame];
    slice.rescaleSlope = slopes[frame];
  });
  CtSlice image = ThreeFrames();
  image.sopClassUID = "1.2.840.10008.5.1.4.1.1.2.1";
  image.imagePosition = "";
  image.imageOrientation = "";
  image.withSliceLocation = false;
  image.pixelSpacing = "9\\9";
  image.rescaleIntercept = "";
  image.rescaleSlope = "";
  CtFrameGroup shared;
  shared.imageOrientation = "1\\0\\0\\0\\1\\0";
  shared.pixelSpacing = "0.5\\0.5";
  shared.sliceThickness = "2";
  image.sharedGroup = shared;
  for (int frame = 0; frame < 3; ++frame) {
    CtFrameGroup own;
    own.imagePosition = positions[frame];
    own.rescaleIntercept = intercepts[frame];
    own.rescaleSlope = slopes[frame];
    image.perFrameGroups.push_back(own);
  }
  WriteMultiFrame("multi", image, std::get<1>(GetParam()));
  ExpectFramesConvertAsSingles(std::get<0>(GetParam()));
}

std::string EnhancedCaseName(const ::testing::TestParamInfo<EnhancedCase>& info)
{
  const char* const encodings[] = {"Implicit", "Explicit", "Big", "Bare"};
  return std::string(std::get<0>(info.param) ? "Merged" : "PerSlice") +
         encodings[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Modes, EnhancedImageTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(DicomEncoding::ExplicitLittle,
                                                              DicomEncoding::ImplicitLittle,
                                                              DicomEncoding::ExplicitBig)),
                         EnhancedCaseName);

// --- Compressed frames convert as uncompressed ones ----------------------------

struct CompressedCase
{
  const char* name;
  Compression compression;
  bool withTable;
  bool split;  // two fragments per frame
};

void PrintTo(const CompressedCase& c, std::ostream* os)
{
  *os << c.name;
}

class CompressedFramesTest : public MultiFrameTest,
                             public ::testing::WithParamInterface<std::tuple<CompressedCase, bool>>
{
};

// Each frame is found among the fragments and decoded on its own: the files
// are those of the single-frame uncompressed slices, per slice and merged.
TEST_P(CompressedFramesTest, ConvertAsSingleFrameSlices)
{
  const auto& [compressed, merge] = GetParam();
  WriteSingleFrames("single");
  CtSlice image = ThreeFrames();
  image.frameIncrementPointer = kSliceLocationVector;
  image.sliceLocationVector = "10\\12\\14";
  image.sliceLocation = "10";
  Compress(image, compressed.compression, compressed.withTable, compressed.split);
  WriteMultiFrame("multi", image);
  ExpectFramesConvertAsSingles(merge);
}

std::string CompressedCaseName(
    const ::testing::TestParamInfo<std::tuple<CompressedCase, bool>>& info)
{
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) ? "Merged" : "PerSlice");
}

INSTANTIATE_TEST_SUITE_P(
    Syntaxes, CompressedFramesTest,
    ::testing::Combine(
        ::testing::Values(
            CompressedCase{"RleWithOffsetTable", kRle, true, false},
            CompressedCase{"RleOneFragmentPerFrame", kRle, false, false},
            CompressedCase{"JpegLsWithOffsetTable", kJpegLs, true, false},
            CompressedCase{"JpegLsOneFragmentPerFrame", kJpegLs, false, false},
            CompressedCase{"JpegLsTwoFragmentsPerFrameWithTable", kJpegLs, true, true},
            CompressedCase{"JpegLsTwoFragmentsPerFrameSplitAtSoi", kJpegLs, false, true}),
        ::testing::Bool()),
    CompressedCaseName);

// --- Frames that can't be placed -----------------------------------------------

struct RefusalCase
{
  const char* name;
  std::function<void(CtSlice&)> tweak;
  std::string code;
  std::string mention;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
  *os << c.name;
}

class FrameRefusalTest : public MultiFrameTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// The whole file is skipped with one report naming it; no frame is written
// (the first frame alone would look like the series).
TEST_P(FrameRefusalTest, IsReportedAndNothingIsWritten)
{
  CtSlice image = ThreeFrames();
  GetParam().tweak(image);
  WriteMultiFrame("multi", image);

  const DicomConversionReport report = Run("multi", false);

  ASSERT_EQ(report.slices.size(), 1u);
  EXPECT_EQ(report.slices[0].name, "m");
  EXPECT_EQ(report.slices[0].outcome, DicomSliceOutcome::Unreadable);
  EXPECT_EQ(report.slicesConverted, 0);
  EXPECT_TRUE(report.filesWritten.empty());
  ASSERT_EQ(reports.Count(), 1u);
  const ExceptionReport& issued = reports.Reports().front();
  EXPECT_EQ(issued.code, GetParam().code);
  EXPECT_EQ(issued.severity, FatalException);
  EXPECT_NE(issued.description.find("m.dcm"), std::string::npos) << issued.description;
  EXPECT_NE(issued.description.find(GetParam().mention), std::string::npos) << issued.description;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, FrameRefusalTest,
    ::testing::Values(
        RefusalCase{"NothingPlacesTheFrames", [](CtSlice&) {}, "Multi-frame pixel data",
                    "neither a Frame Increment Pointer (0028,0009)"},
        RefusalCase{"PointerToFrameTime",
                    [](CtSlice& image) {
                      image.frameIncrementPointer = kFrameTime;
                      image.spacingBetweenSlices = "2";
                    },
                    "Multi-frame pixel data", "names (0018,1063), which does not place frames"},
        RefusalCase{"VectorShorterThanTheFrames",
                    [](CtSlice& image) {
                      image.frameIncrementPointer = kSliceLocationVector;
                      image.sliceLocationVector = "10\\12";
                    },
                    "Multi-frame pixel data", "holds 2 values for 3 frames"},
        RefusalCase{"VectorNamedButMissing",
                    [](CtSlice& image) { image.frameIncrementPointer = kSliceLocationVector; },
                    "Multi-frame pixel data", "does not hold as numbers"},
        RefusalCase{"OffsetsWithNothingToCountFrom",
                    [](CtSlice& image) {
                      image.frameIncrementPointer = kGridFrameOffsetVector;
                      image.gridFrameOffsetVector = "0\\2\\4";
                      image.imagePosition = "";
                      image.withSliceLocation = false;
                    },
                    "Multi-frame pixel data", "to count the frames' offsets from"},
        RefusalCase{"EnhancedWithoutPerFrameGroups",
                    [](CtSlice& image) {
                      CtFrameGroup shared;
                      shared.imagePosition = "0\\0\\10";
                      image.sharedGroup = shared;
                    },
                    "Multi-frame pixel data",
                    "Per-frame Functional Groups Sequence (5200,9230) holds 0 items for 3 frames"},
        RefusalCase{"EnhancedFrameWithoutPosition",
                    [](CtSlice& image) {
                      image.imagePosition = "";
                      image.perFrameGroups.resize(3);
                      image.perFrameGroups[0].imagePosition = "0\\0\\10";
                      image.perFrameGroups[1].rescaleSlope = "1";
                      image.perFrameGroups[2].imagePosition = "0\\0\\14";
                    },
                    "Multi-frame pixel data",
                    "give frame 2 no Image Position (Patient) (0020,0032)"},
        // Frames stepped out of any patient, or given an unusable spacing of their own.
        RefusalCase{"SpacingStepsFramesOutOfThePatient",
                    [](CtSlice& image) { image.spacingBetweenSlices = "1e299"; },
                    "Multi-frame pixel data",
                    "frame 2 is unusable: its Slice Location (0020,1041) is 1e+299"},
        RefusalCase{
            "EnhancedFrameOfZeroSpacing",
            [](CtSlice& image) {
              image.perFrameGroups.resize(3);
              for (std::size_t k = 0; k < 3; ++k) {
                image.perFrameGroups[k].imagePosition = "0\\0\\" + std::to_string(10 + 2 * k);
              }
              image.perFrameGroups[2].pixelSpacing = "0\\0";
            },
            "Multi-frame pixel data", "frame 3 is unusable: its Pixel Spacing (0028,0030) is 0\\0"},
        RefusalCase{"EnhancedFrameRescaledByNoNumber",
                    [](CtSlice& image) {
                      image.perFrameGroups.resize(3);
                      for (int frame = 0; frame < 3; ++frame) {
                        image.perFrameGroups[frame].imagePosition =
                            "0\\0\\" + std::to_string(10 + 2 * frame);
                      }
                      image.perFrameGroups[2].rescaleSlope = "abc";
                    },
                    "Bad rescale", "Rescale Slope (0028,1053) is \"abc\""},
        RefusalCase{"PixelsOfTwoFramesOnly",
                    [](CtSlice& image) {
                      image.spacingBetweenSlices = "2";
                      image.pixels16.resize(2 * kRows * kColumns);
                    },
                    "Truncated pixel data",
                    "3 frames of 16 rows x 16 columns need 1536 bytes, but its Pixel Data"},
        // Read whole: the leading number of a text is no count or spacing.
        RefusalCase{"FramesCountedByText",
                    [](CtSlice& image) {
                      image.numberOfFrames = "3abc";
                      image.spacingBetweenSlices = "2";
                    },
                    "Unusable geometry", "its Number of Frames (0028,0008) is \"3abc\""},
        RefusalCase{"SpacedByText", [](CtSlice& image) { image.spacingBetweenSlices = "2abc"; },
                    "Unusable geometry", "its Spacing Between Slices (0018,0088) is \"2abc\""},
        // Pixels beyond the frames counted: the attributes misdescribe them.
        RefusalCase{"PixelsOfFourFrames",
                    [](CtSlice& image) {
                      image.spacingBetweenSlices = "2";
                      image.pixels16.resize(4 * kRows * kColumns);
                    },
                    "Bad image size",
                    "its Pixel Data (7FE0,0010) holds 2048 bytes, where Rows x Columns x bytes "
                    "per pixel x Number of Frames (16 x 16 x 2 x 3) give 1536"},
        // Compressed frames whose fragments can't be told apart.
        RefusalCase{"OffsetTableOfTwoFrames",
                    [](CtSlice& image) {
                      image.spacingBetweenSlices = "2";
                      Compress(image, kJpegLs, true);
                      image.offsetTable.resize(8);
                    },
                    "Multi-frame pixel data", "holds 8 bytes, not 3 offsets"},
        RefusalCase{"OffsetPastTheEnd",
                    [](CtSlice& image) {
                      image.spacingBetweenSlices = "2";
                      Compress(image, kRle, true);
                      image.offsetTable[6] = 0xFF;
                      image.offsetTable[7] = 0xFF;
                    },
                    "Multi-frame pixel data", "puts frame 2 at byte"},
        RefusalCase{"OffsetsOfOneFragment",
                    [](CtSlice& image) {
                      image.spacingBetweenSlices = "2";
                      Compress(image, kRle, true);
                      image.offsetTable.assign(12, 0);
                    },
                    "Multi-frame pixel data", "where no fragment of its own starts"},
        RefusalCase{"FewerFragmentsThanFrames",
                    [](CtSlice& image) {
                      image.spacingBetweenSlices = "2";
                      Compress(image, kJpegLs, false);
                      image.fragments.pop_back();
                    },
                    "Multi-frame pixel data", "2 fragments for 3 frames"},
        RefusalCase{"RleFramesInTwoFragmentsWithoutTable",
                    [](CtSlice& image) {
                      image.spacingBetweenSlices = "2";
                      Compress(image, kRle, false, true);
                    },
                    "Multi-frame pixel data", "6 fragments for 3 frames"},
        RefusalCase{"JpegLsFragmentsWithoutCodestreamStart",
                    [](CtSlice& image) {
                      image.spacingBetweenSlices = "2";
                      Compress(image, kJpegLs, false, true);
                      image.fragments.erase(image.fragments.begin() + 2);
                    },
                    "Multi-frame pixel data", "don't tell its 3 frames apart"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });
}  // namespace
