// End-to-end runs of the command-line tools: dicom-sample writes a series
// into a fresh folder, dicom-convert converts it, and the tests look at the
// files, the exit statuses and the lines the host writes. The preview images
// of --preview are compared with what the preview library renders.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ConvertOutcome.hh"
#include "DicomVoxelPhantom.hh"
#include "DicomWriter.hh"
#include "PhantomFigures.hh"
#include "PhantomPreview.hh"
#include "ProgramRun.hh"
#include "SliceNames.hh"
#include "TempDir.hh"
#include "TerminalRun.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
const std::string kBinDir = DICOM_BIN_DIR;
const std::string kPrefix = "dicom-convert: ";

// The sample's materials, in index order, as its Data.dat lists them.
const std::vector<std::string> kSampleMaterials = {"G4_AIR",
                                                   "G4_LUNG_ICRP",
                                                   "G4_ADIPOSE_TISSUE_ICRP",
                                                   "G4_WATER",
                                                   "G4_MUSCLE_SKELETAL_ICRP",
                                                   "G4_B-100_BONE",
                                                   "G4_BONE_CORTICAL_ICRP"};

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start)
{
  std::vector<std::string> found;
  for (const std::string& line : Lines(text)) {
    if (line.rfind(start, 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// The default stream format of a double, as the phantom files write extents.
std::string Formatted(double value)
{
  std::ostringstream text;
  text << value;
  return text.str();
}

std::set<std::string> FilesWithExtension(const fs::path& directory, const std::string& extension)
{
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == extension) {
      names.insert(entry.path().filename().string());
    }
  }
  return names;
}

// The words of a text phantom file after its head of `headLines` lines.
std::vector<std::string> WordsAfterHead(const std::string& text, std::size_t headLines)
{
  std::istringstream stream(text);
  std::string line;
  for (std::size_t i = 0; i < headLines && std::getline(stream, line); ++i) {
  }
  return std::vector<std::string>(std::istream_iterator<std::string>(stream),
                                  std::istream_iterator<std::string>());
}

class ConvertHostTest : public ::testing::Test
{
 protected:
  // Runs a shell command line in the test's folder, without a merge setting
  // inherited from the environment unless the line sets one.
  ProgramRun Run(const std::string& commandLine) const
  {
    return RunCommandLine(root, "unset DICOM_MERGE_ZSLICES && " + commandLine);
  }

  ProgramRun Convert(const std::string& arguments) const
  {
    return Run(kBinDir + "/dicom-convert " + arguments);
  }

  void WriteSample(const std::string& options = "") const
  {
    const ProgramRun result =
        Run(kBinDir + "/dicom-sample " + options + " '" + series.string() + "'");
    ASSERT_EQ(result.status, 0) << result.err;
  }

  const TempDir tempDir{"dicom_convert_test_" + CurrentTestFolderName() + "_"};
  const fs::path& root = tempDir.Path();
  const fs::path series = root / "series";
};

TEST_F(ConvertHostTest, PerSliceRunWritesATextAndABinaryPhantomPerSlice)
{
  WriteSample();
  const ProgramRun result = Convert("'" + series.string() + "'");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << result.err;

  std::set<std::string> expectedText, expectedBinary;
  for (int slice = 1; slice <= 16; ++slice) {
    char name[16];
    std::snprintf(name, sizeof name, "slice%03d", slice);
    expectedText.insert(std::string(name) + ".tvox");
    expectedBinary.insert(std::string(name) + ".tvoxb");

    const std::vector<std::string> head = Lines(ReadText(series / (std::string(name) + ".tvox")));
    ASSERT_GE(head.size(), 12u) << name;
    EXPECT_EQ(head[0], "7");
    for (std::size_t i = 0; i < kSampleMaterials.size(); ++i) {
      EXPECT_EQ(head[1 + i], std::to_string(i) + " " + kSampleMaterials[i]);
    }
    EXPECT_EQ(head[8], "128 128 1 ");
    EXPECT_EQ(head[9], "-62.5 62.5");  // 128 pixels of 0.9765625 mm
    EXPECT_EQ(head[10], "-62.5 62.5");
    const double location = (slice - 1) * 2.5 - 18.75;  // 2.5 mm slices centred on 0
    EXPECT_EQ(head[11], Formatted(location - 1.25) + " " + Formatted(location + 1.25)) << name;
    // Head of 4 + 40 per material + 3 counts + 6 extents, then 8 bytes per voxel.
    EXPECT_EQ(fs::file_size(series / (std::string(name) + ".tvoxb")),
              4u + 40u * 7u + 12u + 24u + 8u * 128u * 128u)
        << name;
  }
  EXPECT_EQ(FilesWithExtension(series, ".tvox"), expectedText);
  EXPECT_EQ(FilesWithExtension(series, ".tvoxb"), expectedBinary);
  EXPECT_TRUE(fs::exists(series / "slice001.tvox"));

  const std::vector<std::string> hostLines = LinesStartingWith(result.out, kPrefix);
  ASSERT_EQ(hostLines.size(), 1u) << result.out;
  EXPECT_EQ(hostLines[0], kPrefix + "16 slices converted, 262144 voxels written, 32 files written");
  EXPECT_EQ(Lines(result.out).back(), hostLines[0]) << "the summary is the last line";
  EXPECT_TRUE(LinesStartingWith(result.err, kPrefix).empty()) << result.err;
}

// The sample is meant to exercise every material and the whole calibration:
// every index occurs, none is out of range, no density is outside the table.
TEST_F(ConvertHostTest, SampleUsesEveryMaterialInsideTheCalibration)
{
  WriteSample();
  const ProgramRun result = Convert("--merge '" + series.string() + "'");
  ASSERT_EQ(result.status, 0) << result.err;

  const std::vector<std::string> words = WordsAfterHead(ReadText(series / "ALL.tvox"), 12);
  const std::size_t voxels = 16u * 128u * 128u;
  ASSERT_EQ(words.size(), 2 * voxels);
  const std::set<std::string> indices(words.begin(), words.begin() + voxels);
  EXPECT_EQ(indices, (std::set<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
  const std::set<std::string> densities(words.begin() + voxels, words.end());
  EXPECT_EQ(densities.count("-1"), 0u);
  EXPECT_GT(densities.size(), 200u) << "the noise should give many distinct CT numbers";
}

struct MergeCase
{
  const char* name;
  std::string option;       // on the command line
  std::string environment;  // put before the command
};

void PrintTo(const MergeCase& c, std::ostream* os)
{
  *os << c.name;
}

class MergeModeTest : public ConvertHostTest, public ::testing::WithParamInterface<MergeCase>
{
};

TEST_P(MergeModeTest, WritesOneMergedPhantomAndNoSliceFiles)
{
  WriteSample();
  const ProgramRun result = Run(GetParam().environment + " " + kBinDir + "/dicom-convert " +
                                GetParam().option + " '" + series.string() + "'");
  ASSERT_EQ(result.status, 0) << result.err;

  EXPECT_EQ(FilesWithExtension(series, ".tvox"), std::set<std::string>{"ALL.tvox"});
  EXPECT_EQ(FilesWithExtension(series, ".tvoxb"), std::set<std::string>{"ALL.tvoxb"});
  const std::vector<std::string> head = Lines(ReadText(series / "ALL.tvox"));
  ASSERT_GE(head.size(), 12u);
  EXPECT_EQ(head[0], "7");
  EXPECT_EQ(head[8], "128 128 16");
  EXPECT_EQ(head[9], "-62.5 62.5");
  EXPECT_EQ(head[10], "-62.5 62.5");
  EXPECT_EQ(head[11], "-20 20");  // 16 slices of 2.5 mm centred on 0
  EXPECT_EQ(fs::file_size(series / "ALL.tvoxb"), 4u + 40u * 7u + 12u + 24u + 8u * 16u * 16384u);
  EXPECT_EQ(LinesStartingWith(result.out, kPrefix),
            std::vector<std::string>{
                kPrefix + "16 slices converted, 262144 voxels written, 2 files written"});
}

INSTANTIATE_TEST_SUITE_P(OptionOrEnvironment, MergeModeTest,
                         ::testing::Values(MergeCase{"Option", "--merge", ""},
                                           MergeCase{"Environment", "", "DICOM_MERGE_ZSLICES=1"}),
                         [](const ::testing::TestParamInfo<MergeCase>& info) {
                           return info.param.name;
                         });

// Every encoding of the same series gives the same phantom; the slices are
// not square, so rows and columns can't be mixed up unnoticed.
TEST_F(ConvertHostTest, EveryEncodingGivesTheSamePhantom)
{
  const std::string size = "--slices 2 --rows 24 --columns 40";
  std::string reference;
  for (const std::string encoding : {"explicit", "implicit", "big", "bare"}) {
    fs::remove_all(series);
    WriteSample(size + " --encoding " + encoding);
    const ProgramRun result = Convert("'" + series.string() + "'");
    ASSERT_EQ(result.status, 0) << encoding << ": " << result.err;
    const std::string phantom =
        ReadText(series / "slice002.tvox") + ReadText(series / "slice002.tvoxb");
    if (reference.empty()) {
      reference = phantom;
      EXPECT_EQ(Lines(phantom)[8], "40 24 1 ");
    }
    EXPECT_TRUE(phantom == reference) << encoding << " differs from explicit";
  }
}

TEST_F(ConvertHostTest, MissingDataDatEndsWithTheUsageMessage)
{
  WriteSample("--slices 1 --rows 8 --columns 8");
  fs::remove(series / "Data.dat");
  const ProgramRun result = Convert("'" + series.string() + "'");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("\nTomoxel needs Data.dat :\n\tFirst line: number of image pixel for "
                            "a voxel (G4Box)\n\tSecond line: number of images (CT slices) to "
                            "read\n\tEach following line contains the name of a Dicom image "
                            "except for the .dcm extension\n"),
            std::string::npos)
      << result.err;
  // Then the host's own lines: what the file holds, and what writes it.
  const std::string dir = series.string();
  EXPECT_EQ(
      LinesStartingWith(result.err, kPrefix),
      (std::vector<std::string>{
          kPrefix + dir + "/Data.dat can't be opened: the conversion is driven by it, and it holds",
          kPrefix + "  line 1: the compression factor (pixels per voxel side, 1 for none)",
          kPrefix + "  line 2: the number of slices N",
          kPrefix + "  lines 3 to N + 2: one slice name each (NAME for the DICOM file NAME.dcm)",
          kPrefix + "  then the material section: a count M, then M pairs of material name and "
                    "upper density bound (g/cm3)",
          kPrefix + "`dicom-index " + dir + "` or `dicom-convert --index " + dir +
              "` writes it from the DICOM files there (see --help)"}));
  EXPECT_TRUE(FilesWithExtension(series, ".tvox").empty());
}

// The library skips a slice whose file is missing and goes on; the host says
// so and does not end with the status of a success. (The last slice is the
// missing one: a gap in the middle would make a merged run refuse the stack.)
TEST_F(ConvertHostTest, MissingSliceIsSkippedWithItsOwnStatus)
{
  WriteSample("--slices 3 --rows 8 --columns 8");
  fs::remove(series / "slice003.dcm");
  for (const std::string mode : {"", "--merge "}) {
    const ProgramRun result = Convert(mode + "'" + series.string() + "'");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 5) << mode;
    EXPECT_EQ(LinesStartingWith(result.err, kPrefix),
              (std::vector<std::string>{
                  kPrefix + "JustWarning: DicomHandler::CheckFileFormat: Error opening file: "
                            "slice003.dcm can't be opened: No such file or directory; the slice "
                            "is skipped",
                  kPrefix + "1 of 3 slices listed in Data.dat not converted"}))
        << mode;
    EXPECT_EQ(
        LinesStartingWith(result.out, kPrefix + "2 slices converted, 128 voxels written, ").size(),
        1u)
        << mode << result.out;
  }
  EXPECT_EQ(FilesWithExtension(series, ".tvox"),
            (std::set<std::string>{"slice001.tvox", "slice002.tvox", "ALL.tvox"}));
}

struct FatalCase
{
  const char* name;
  void (*spoil)(const fs::path& series);
  std::string reportStart;
};

void PrintTo(const FatalCase& c, std::ostream* os)
{
  *os << c.name;
}

class FatalReportTest : public ConvertHostTest, public ::testing::WithParamInterface<FatalCase>
{
};

// A fatal report ends the program through exit, with one report line last on
// stderr, no summary and no phantom of the spoilt slice.
TEST_P(FatalReportTest, EndsWithOneReportLineAndTheFatalStatus)
{
  WriteSample("--slices 2 --rows 16 --columns 16");
  GetParam().spoil(series);
  const ProgramRun result = Convert("'" + series.string() + "'");
  ASSERT_TRUE(result.exited) << "ended by a signal";
  EXPECT_EQ(result.status, 4);
  const std::vector<std::string> errLines = Lines(result.err);
  ASSERT_FALSE(errLines.empty());
  EXPECT_EQ(errLines.back().rfind(kPrefix + GetParam().reportStart, 0), 0u) << result.err;
  EXPECT_EQ(LinesStartingWith(result.err, kPrefix).size(), 1u) << result.err;
  EXPECT_TRUE(LinesStartingWith(result.out, kPrefix).empty()) << "no summary after a fatal report";
  EXPECT_FALSE(fs::exists(series / "slice002.tvoxb"));
}

void SetCompressionZero(const fs::path& series)
{
  std::string text = ReadText(series / "Data.dat");
  text[0] = '0';  // the compression factor is the first line
  WriteText(series / "Data.dat", text);
}

void TruncateSecondSlice(const fs::path& series)
{
  fs::resize_file(series / "slice002.dcm", 600);
}

INSTANTIATE_TEST_SUITE_P(
    Spoilt, FatalReportTest,
    ::testing::Values(FatalCase{"CompressionZero", SetCompressionZero,
                                "FatalErrorInArgument: DicomHandler::CheckFileFormat: "},
                      FatalCase{"TruncatedSlice", TruncateSecondSlice,
                                "FatalException: DicomHandler::ReadFile: "}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return info.param.name; });

struct SeriesSliceCase
{
  const char* name;
  std::string options;
  void (*change)(CtSlice& slice);
  int status;
  std::string lastReport;  // the start of the last report line ("" = none)
  std::string mentions;
};

void PrintTo(const SeriesSliceCase& c, std::ostream* os)
{
  *os << c.name;
}

class SeriesSliceTest : public ConvertHostTest,
                        public ::testing::WithParamInterface<SeriesSliceCase>
{
};

// The second slice of a sample series is replaced by one of another kind:
// what the calibration can't serve (another modality, 32-bit pixels), what
// has no size, or what stacks into no box, ends the run with a report naming
// the file; the rest converts.
TEST_P(SeriesSliceTest, IsRefusedOrConvertedAsItsKindSays)
{
  const SeriesSliceCase& c = GetParam();
  WriteSample("--slices 2 --rows 8 --columns 8");
  CtSlice slice;
  slice.rows = 8;
  slice.columns = 8;
  slice.sliceLocation = "1";
  slice.pixels16.assign(64, 1000);
  c.change(slice);
  WriteCtSlice((series / "slice002.dcm").string(), slice, DicomEncoding::ExplicitLittle);
  const ProgramRun result = Convert(c.options + " '" + series.string() + "'");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, c.status) << result.err;
  const std::vector<std::string> reports = LinesStartingWith(result.err, kPrefix + "Fatal");
  const std::vector<std::string> warnings = LinesStartingWith(result.err, kPrefix + "JustWarning");
  const std::vector<std::string>& shown = c.status == 0 ? warnings : reports;
  if (c.lastReport.empty()) {
    EXPECT_TRUE(shown.empty()) << result.err;
    EXPECT_TRUE(fs::exists(series / "slice002.tvox"));
    return;
  }
  ASSERT_EQ(shown.size(), 1u) << result.err;
  EXPECT_EQ(shown[0].rfind(kPrefix + c.lastReport, 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find(c.mentions), std::string::npos) << shown[0];
  EXPECT_EQ(fs::exists(series / "slice002.tvox"), c.status == 0);
  EXPECT_FALSE(fs::exists(series / "ALL.tvox"));
}

INSTANTIATE_TEST_SUITE_P(
    Series, SeriesSliceTest,
    ::testing::Values(
        SeriesSliceCase{"Mr", "", [](CtSlice& s) { s.modality = "MR"; }, 4,
                        "FatalException: DicomHandler::ReadFile: Not a CT slice: ",
                        "slice002.dcm: its Modality (0008,0060) is MR, not CT"},
        SeriesSliceCase{"MrAnyModality", "--any-modality", [](CtSlice& s) { s.modality = "MR"; }, 0,
                        "", ""},
        SeriesSliceCase{"NoModality", "", [](CtSlice& s) { s.modality = ""; }, 0,
                        "JustWarning: DicomHandler::ReadFile: Missing attribute: ",
                        "slice002.dcm has no Modality (0008,0060)"},
        SeriesSliceCase{"DoseAnyModality", "--any-modality",
                        [](CtSlice& s) {
                          s.modality = "RTDOSE";
                          s.bitsAllocated = 32;
                        },
                        4, "FatalException: DicomHandler::ReadFile: Pixels wider than 16 bits: ",
                        "slice002.dcm: Bits Allocated (0028,0100) is 32"},
        SeriesSliceCase{"SlopeNotANumber", "", [](CtSlice& s) { s.rescaleSlope = "abc"; }, 4,
                        "FatalException: DicomHandler::ReadFile: Bad rescale: ",
                        "slice002.dcm: Rescale Slope (0028,1053) is \"abc\", not a finite"},
        SeriesSliceCase{"InterceptNaN", "", [](CtSlice& s) { s.rescaleIntercept = "NaN"; }, 4,
                        "FatalException: DicomHandler::ReadFile: Bad rescale: ",
                        "slice002.dcm: Rescale Intercept (0028,1052) is \"NaN\""},
        SeriesSliceCase{"SlopeZero", "", [](CtSlice& s) { s.rescaleSlope = "0"; }, 4,
                        "FatalException: DicomHandler::ReadFile: Bad rescale: ",
                        "slice002.dcm: Rescale Slope (0028,1053) is \"0\""},
        SeriesSliceCase{"NoPixelSpacing", "", [](CtSlice& s) { s.pixelSpacing = ""; }, 4,
                        "FatalException: DicomHandler::ReadFile: No pixel spacing: ",
                        "slice002.dcm has no Pixel Spacing"},
        SeriesSliceCase{"PixelSpacingZero", "", [](CtSlice& s) { s.pixelSpacing = "0\\0"; }, 4,
                        "FatalException: DicomHandler::ReadFile: Unusable geometry: ",
                        "slice002.dcm: its Pixel Spacing (0028,0030) is 0\\0"},
        SeriesSliceCase{"PixelSpacingNegative", "--merge",
                        [](CtSlice& s) { s.pixelSpacing = "-1\\-1"; }, 4,
                        "FatalException: DicomHandler::ReadFile: Unusable geometry: ",
                        "slice002.dcm: its Pixel Spacing (0028,0030) is -1\\-1"},
        SeriesSliceCase{"PixelSpacingTiny", "", [](CtSlice& s) { s.pixelSpacing = "1e-300"; }, 4,
                        "FatalException: DicomHandler::ReadFile: Unusable geometry: ",
                        "slice002.dcm: its Pixel Spacing (0028,0030) is 1e-300\\1e-300"},
        SeriesSliceCase{"ImagePositionFar", "--merge",
                        [](CtSlice& s) { s.imagePosition = "0\\0\\1e300"; }, 4,
                        "FatalException: DicomHandler::ReadFile: Unusable geometry: ",
                        "slice002.dcm: its Image Position (Patient) (0020,0032) is 0\\0\\1e+300"},
        SeriesSliceCase{"TiltedPerSlice", "", [](CtSlice& s) { s.gantryTilt = "20"; }, 0,
                        "JustWarning: DicomHandler::ReadFile: Slice not axial: ",
                        "slice002.dcm: its gantry is tilted by 20 degrees"},
        SeriesSliceCase{"TiltedMerged", "--merge", [](CtSlice& s) { s.gantryTilt = "20"; }, 4,
                        "FatalException: DicomHandler::CheckFileFormat: Slice not axial: ",
                        "slice slice002 can't be merged: its gantry is tilted by 20 degrees"}),
    [](const ::testing::TestParamInfo<SeriesSliceCase>& info) { return info.param.name; });

// With a last material bound of 1 g/cm3 every voxel of soft tissue or bone
// raises the density warning: five are shown, the rest counted in one line;
// --verbose shows them all. The counts must match the out-of-range indices
// written: each such voxel warns twice, for its text and its binary file.
// (Such a phantom is unusable: the run ends with the status of voxels past
// the material section.)
TEST_F(ConvertHostTest, DensityWarningsAreShownAFewTimesThenCounted)
{
  WriteSample("--slices 2 --rows 32 --columns 32");
  std::string data = ReadText(series / "Data.dat");
  data = data.substr(0, data.find("7\nG4_AIR")) + "2\nG4_AIR 0.207\nG4_WATER 1\n";
  WriteText(series / "Data.dat", data);

  const std::string warningStart =
      kPrefix +
      "JustWarning: DicomHandler::GetMaterialIndex: Density is bigger than maximum in "
      "density in 'Data.dat'file. It will result in too big material index: Density = ";
  const ProgramRun quiet = Convert("'" + series.string() + "'");
  ASSERT_EQ(quiet.status, 11) << quiet.err;

  std::size_t outOfRange = 0;
  for (const std::string slice : {"slice001", "slice002"}) {
    const std::vector<std::string> words = WordsAfterHead(ReadText(series / (slice + ".tvox")), 7);
    outOfRange += static_cast<std::size_t>(
        std::count(words.begin(), words.begin() + 32 * 32, std::string("2")));
  }
  ASSERT_GT(outOfRange, 50u);
  const std::size_t warnings = 2 * outOfRange;

  EXPECT_EQ(LinesStartingWith(quiet.err, warningStart).size(), 5u);
  const std::vector<std::string> countLines =
      LinesStartingWith(quiet.err, kPrefix + std::to_string(warnings - 5) + " further ");
  ASSERT_EQ(countLines.size(), 1u) << quiet.err;
  EXPECT_NE(countLines[0].find("DicomHandler::GetMaterialIndex"), std::string::npos);
  EXPECT_NE(countLines[0].find("--verbose"), std::string::npos);

  const ProgramRun verbose = Convert("--verbose '" + series.string() + "'");
  ASSERT_EQ(verbose.status, 11) << verbose.err;
  EXPECT_EQ(LinesStartingWith(verbose.err, warningStart).size(), warnings);
  EXPECT_EQ(verbose.err.find(" further "), std::string::npos);
}

struct UsageCase
{
  const char* name;
  std::string arguments;
  int status;
  std::string errStart;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
  *os << c.name;
}

class UsageErrorTest : public ConvertHostTest, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(UsageErrorTest, IsOneLineAndANamedStatus)
{
  const ProgramRun result = Convert(GetParam().arguments);
  EXPECT_EQ(result.status, GetParam().status);
  ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
  EXPECT_EQ(result.err.rfind(kPrefix + GetParam().errStart, 0), 0u) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrorTest,
    ::testing::Values(UsageCase{"UnknownOption", "--bogus", 2, "unknown option '--bogus'"},
                      UsageCase{"TwoDirectories", "a b", 2, "only one DIR can be given"},
                      UsageCase{"MissingDirectory", "no/such/folder", 3,
                                "can't work in directory 'no/such/folder'"},
                      UsageCase{"QuietAndVerbose", "--quiet --verbose", 2,
                                "--quiet and --verbose ask for less and for more"},
                      UsageCase{"ZSpacingNotANumber", "--merge --z-spacing 2mm", 2,
                                "--z-spacing needs a layer spacing in mm from 0.001 to 1000, "
                                "not '2mm'"},
                      UsageCase{"ZSpacingTooLarge", "--merge --z-spacing 1001", 2,
                                "--z-spacing needs a layer spacing"},
                      UsageCase{"ZSpacingWithoutValue", "--merge --z-spacing", 2,
                                "--z-spacing needs a layer spacing in mm from 0.001 to 1000\n"},
                      UsageCase{"ZSpacingWithoutMerge", "--z-spacing 2", 2,
                                "--z-spacing resamples the merged phantom: give --merge too"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// Voxels a Geant4 host can't use end the run with a status of their own and
// a line that counts them once each (not once per file) in both modes.
struct UnusableCase
{
  const char* name;
  void (*spoil)(const fs::path& series);
  int status;
  std::size_t headLines;  // of the text phantom files
  bool indexBlock;        // the word counted is in the material index block, else in the densities
  std::string word;       // the value of every such voxel in the text files
  std::string lineMiddle;
  std::string lineEnd;
};

void PrintTo(const UnusableCase& c, std::ostream* os)
{
  *os << c.name;
}

class UnusableVoxelsTest : public ConvertHostTest,
                           public ::testing::WithParamInterface<UnusableCase>
{
 protected:
  // The voxels of the text phantom files whose value in the block is `word`.
  std::size_t CountInTextFiles(bool merged) const
  {
    const UnusableCase& c = GetParam();
    std::size_t found = 0;
    const std::size_t voxels = 32u * 32u;
    for (const std::string& name : FilesWithExtension(series, ".tvox")) {
      const std::vector<std::string> words = WordsAfterHead(ReadText(series / name), c.headLines);
      const std::size_t blockSize = merged ? 2 * voxels : voxels;
      EXPECT_EQ(words.size(), 2 * blockSize) << name;
      const auto first = words.begin() + static_cast<std::ptrdiff_t>(c.indexBlock ? 0 : blockSize);
      found += static_cast<std::size_t>(
          std::count(first, first + static_cast<std::ptrdiff_t>(blockSize), c.word));
    }
    return found;
  }
};

TEST_P(UnusableVoxelsTest, EndWithTheirStatusAndACountingLine)
{
  const UnusableCase& c = GetParam();
  WriteSample("--slices 2 --rows 32 --columns 32");
  c.spoil(series);
  for (const bool merged : {false, true}) {
    SCOPED_TRACE(merged ? "merged" : "per slice");
    for (const std::string& name : FilesWithExtension(series, ".tvox")) {
      fs::remove(series / name);
    }
    const ProgramRun result = Convert((merged ? "--merge '" : "'") + series.string() + "'");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, c.status) << result.err;
    const std::size_t voxels = CountInTextFiles(merged);
    ASSERT_GT(voxels, 10u);
    const std::vector<std::string> lines =
        LinesStartingWith(result.err, kPrefix + std::to_string(voxels) + c.lineMiddle);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_GT(lines[0].size(), c.lineEnd.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - c.lineEnd.size()), c.lineEnd) << lines[0];
  }
}

// Air (about -1000) lies below the first calibration point.
void CalibrateFromMinus500(const fs::path& series)
{
  WriteText(series / "CT2Density.dat", "2\n-500 0.5\n3000 2\n");
}

// Soft tissue and bone lie at or above the last bound.
void TwoMaterialsUpTo1(const fs::path& series)
{
  std::string data = ReadText(series / "Data.dat");
  data = data.substr(0, data.find("7\nG4_AIR")) + "2\nG4_AIR 0.207\nG4_WATER 1\n";
  WriteText(series / "Data.dat", data);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusableVoxelsTest,
    ::testing::Values(UnusableCase{"OutsideTheCalibration", CalibrateFromMinus500, 10, 12, false,
                                   "-1", " voxels have density -1: CT numbers -",
                                   " lie outside the calibration of CT2Density.dat (--clamp gives "
                                   "them the density of its nearest end)"},
                      UnusableCase{"PastTheMaterials", TwoMaterialsUpTo1, 11, 7, true, "2",
                                   " voxels have density ",
                                   ", at or above the largest material bound 1 of Data.dat"}),
    [](const ::testing::TestParamInfo<UnusableCase>& info) { return info.param.name; });

// --clamp: the CT numbers below a user's calibration take its first point's
// density, 0.5, where they had -1; the summary counts them and the status is 0.
TEST_F(ConvertHostTest, ClampGivesTheEndsDensityAndCountsTheVoxels)
{
  WriteSample("--slices 2 --rows 32 --columns 32");
  CalibrateFromMinus500(series);
  const auto densities = [this](const std::string& word) {
    std::size_t found = 0;
    for (const std::string& name : FilesWithExtension(series, ".tvox")) {
      const std::vector<std::string> words = WordsAfterHead(ReadText(series / name), 12);
      found += static_cast<std::size_t>(std::count(
          words.begin() + static_cast<std::ptrdiff_t>(words.size() / 2), words.end(), word));
    }
    return found;
  };
  const ProgramRun unclamped = Convert("'" + series.string() + "'");
  ASSERT_EQ(unclamped.status, 10) << unclamped.err;
  const std::size_t outside = densities("-1");
  const std::size_t halfBefore = densities("0.5");
  ASSERT_GT(outside, 10u);

  const ProgramRun clamped = Convert("--clamp '" + series.string() + "'");
  EXPECT_EQ(clamped.status, 0) << clamped.err;
  EXPECT_EQ(densities("-1"), 0u);
  EXPECT_EQ(densities("0.5"), halfBefore + outside);
  EXPECT_EQ(clamped.err.find("density -1"), std::string::npos) << clamped.err;
  EXPECT_NE(clamped.out.find(", " + std::to_string(outside) +
                             " voxels clamped to the ends of CT2Density.dat (CT numbers -"),
            std::string::npos)
      << clamped.out;
}

// A calibration that is missing or can't be used spoils every density: the
// run ends with its status, whatever the voxels got, and says why.
struct CalibrationCase
{
  const char* name;
  void (*spoil)(const fs::path& series);
  std::string lineStart;
};

void PrintTo(const CalibrationCase& c, std::ostream* os)
{
  *os << c.name;
}

class CalibrationStatusTest : public ConvertHostTest,
                              public ::testing::WithParamInterface<CalibrationCase>
{
};

TEST_P(CalibrationStatusTest, EndsWithTheCalibrationStatus)
{
  WriteSample("--slices 2 --rows 8 --columns 8");
  GetParam().spoil(series);
  const ProgramRun result = Convert("'" + series.string() + "'");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 8) << result.err;
  const std::vector<std::string> lines = LinesStartingWith(result.err, kPrefix + "calibration ");
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(lines[0].rfind(kPrefix + GetParam().lineStart, 0), 0u) << lines[0];
}

void RemoveCalibration(const fs::path& series)
{
  fs::remove(series / "CT2Density.dat");
}

void CalibrationOutOfOrder(const fs::path& series)
{
  WriteText(series / "CT2Density.dat", "2\n100 1\n0 2\n");
}

INSTANTIATE_TEST_SUITE_P(
    Spoilt, CalibrationStatusTest,
    ::testing::Values(CalibrationCase{"Missing", RemoveCalibration,
                                      "calibration missing: CT2Density.dat"},
                      CalibrationCase{"OutOfOrder", CalibrationOutOfOrder,
                                      "calibration unusable: CT2Density.dat line 3"}),
    [](const ::testing::TestParamInfo<CalibrationCase>& info) { return info.param.name; });

// A phantom file that can't be created (a folder has its names) ends the
// run with the status of an output not written, and says which.
TEST_F(ConvertHostTest, OutputNotWrittenHasItsOwnStatus)
{
  WriteSample("--slices 2 --rows 8 --columns 8");
  for (const char* name : {"slice001.tvox", "slice001.tvoxb", "ALL.tvox", "ALL.tvoxb"}) {
    fs::create_directories(series / name);
  }
  for (const std::string mode : {"", "--merge "}) {
    const ProgramRun result = Convert(mode + "'" + series.string() + "'");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 9) << mode << result.err;
    const std::vector<std::string> lines = LinesStartingWith(result.err, kPrefix);
    const std::string named = mode.empty() ? "slice001" : "ALL.tvox";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&named](const std::string& line) {
                              return line.find(named) != std::string::npos &&
                                     line.find(" not written") != std::string::npos;
                            }))
        << mode << result.err;
  }
}

struct InterruptCase
{
  const char* name;
  int signal;
};

void PrintTo(const InterruptCase& c, std::ostream* os)
{
  *os << c.name;
}

class InterruptTest : public ConvertHostTest, public ::testing::WithParamInterface<InterruptCase>
{
 protected:
  // dicom-convert --merge on the series, started apart from the test (its
  // lines discarded), so that it can be interrupted while it writes.
  pid_t StartMergedConversion() const
  {
    const std::string program = kBinDir + "/dicom-convert";
    std::vector<std::string> words = {program, "--merge", series.string()};
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The run takes the signal's default action, not one this test inherited:
    // a test started in the background by a shell without job control has
    // SIGINT ignored, and the tool keeps an ignored signal ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, GetParam().signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int started =
        posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? child : -1;
  }

  // The names in the series folder that start with '.'.
  std::vector<std::string> HiddenFiles() const
  {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(series)) {
      const std::string name = entry.path().filename().string();
      if (name.front() == '.') {
        names.push_back(name);
      }
    }
    return names;
  }
};

// An interrupt while the merged files are written: the run ends by the
// signal, its temporaries are gone, and the earlier ALL.tvox and ALL.tvoxb
// keep their content.
TEST_P(InterruptTest, LeavesTheEarlierFilesAndNoTemporary)
{
  WriteSample("--slices 96 --rows 512 --columns 512");
  WriteText(series / "ALL.tvox", "earlier text phantom");
  WriteText(series / "ALL.tvoxb", "earlier binary phantom");
  unsetenv("DICOM_MERGE_ZSLICES");
  const pid_t child = StartMergedConversion();
  ASSERT_GT(child, 0);
  // The binary file is created after the text file, and both are complete
  // only once all voxels are written: the run is in the middle of them when
  // the binary file is there (under a temporary name, or under its own
  // name, cut to nothing, where a writer truncates it).
  const std::uintmax_t earlierSize = fs::file_size(series / "ALL.tvoxb");
  int status = 0;
  bool writing = false;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!writing && std::chrono::steady_clock::now() < giveUp &&
         waitpid(child, &status, WNOHANG) == 0) {
    std::error_code error;
    writing = fs::file_size(series / "ALL.tvoxb", error) != earlierSize;
    for (const std::string& name : HiddenFiles()) {
      writing = writing || name.rfind(".ALL.tvoxb.", 0) == 0;
    }
  }
  if (writing) {
    kill(child, GetParam().signal);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(writing) << "the run ended before it was seen writing";

  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  EXPECT_EQ(HiddenFiles(), std::vector<std::string>());
  EXPECT_EQ(ReadText(series / "ALL.tvox"), "earlier text phantom");
  EXPECT_EQ(ReadText(series / "ALL.tvoxb"), "earlier binary phantom");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         ::testing::Values(InterruptCase{"Term", SIGTERM},
                                           InterruptCase{"Int", SIGINT}),
                         [](const ::testing::TestParamInfo<InterruptCase>& info) {
                           return info.param.name;
                         });

TEST_F(ConvertHostTest, HelpSaysWhatIsReadAndWritten)
{
  const ProgramRun result = Convert("--help");
  EXPECT_EQ(result.status, 0);
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind(kPrefix, 0), 0u) << line;
  }
  for (const char* named : {"Data.dat", "CT2Density.dat", ".dcm", ".tvox", ".tvoxb", "ALL.tvox",
                            "--merge", "--verbose", "--quiet", "DICOM_MERGE_ZSLICES"}) {
    EXPECT_NE(result.out.find(named), std::string::npos) << named;
  }
  for (const int status : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 246}) {
    EXPECT_EQ(LinesStartingWith(result.out, kPrefix + "  " + std::to_string(status) + "  ").size(),
              1u)
        << "exit status " << status;
  }
  EXPECT_TRUE(FilesWithExtension(root, ".tvox").empty());
}

// The tools find their libraries beside themselves and in the system, never
// in the folder they are started from: a file there with a library's name
// (here a broken one) must not be loaded.
TEST_F(ConvertHostTest, LibraryNamedFileInTheCurrentFolderIsNotLoaded)
{
  WriteSample("--slices 1 --rows 8 --columns 8");
  for (const char* name : {"libCLHEP.so.2.1", "libstdc++.so.6", "libpng16.so.16"}) {
    WriteText(root / name, "not a library\n");
  }
  const ProgramRun result = Convert("'" + series.string() + "'");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(FilesWithExtension(series, ".tvox").size(), 1u);
}

TEST_F(ConvertHostTest, SampleIsTheSameOnEveryRun)
{
  WriteSample("--slices 3 --rows 20 --columns 30 --encoding big");
  const fs::path first = root / "first";
  fs::rename(series, first);
  WriteSample("--slices 3 --rows 20 --columns 30 --encoding big");
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(first)) {
    names.insert(entry.path().filename().string());
    EXPECT_TRUE(ReadText(entry.path()) == ReadText(series / entry.path().filename()))
        << entry.path().filename();
  }
  EXPECT_EQ(names, (std::set<std::string>{"CT2Density.dat", "Data.dat", "slice001.dcm",
                                          "slice002.dcm", "slice003.dcm", "structures.dcm"}));
}

TEST_F(ConvertHostTest, SampleRefusesBadSizes)
{
  for (const std::string options :
       {"--rows 0", "--columns 5000", "--slices x", "--encoding jpeg", "--slices", ""}) {
    const ProgramRun result =
        Run(kBinDir + "/dicom-sample " + options + (options.empty() ? "" : " out"));
    EXPECT_EQ(result.status, 2) << options;
    EXPECT_EQ(result.err.rfind("dicom-sample: ", 0), 0u) << options << ": " << result.err;
    EXPECT_FALSE(fs::exists(root / "out")) << options;
  }
}

// --- --index -------------------------------------------------------------------

// Renames the slices so that name order runs against Slice Location order:
// slice001 (the lowest location) becomes "x<count>", the last one "x1".
void RenameAgainstLocationOrder(const fs::path& series, int count)
{
  for (int slice = 1; slice <= count; ++slice) {
    char name[16];
    std::snprintf(name, sizeof name, "slice%03d.dcm", slice);
    fs::rename(series / name, series / ("x" + std::to_string(count + 1 - slice) + ".dcm"));
  }
}

TEST_F(ConvertHostTest, IndexListsTheSlicesByLocationThenConverts)
{
  WriteSample("--slices 4 --rows 16 --columns 16");
  ASSERT_EQ(Convert("--merge '" + series.string() + "'").status, 0);
  const std::string reference = ReadText(series / "ALL.tvox");
  fs::remove(series / "ALL.tvox");
  fs::remove(series / "Data.dat");
  RenameAgainstLocationOrder(series, 4);

  const ProgramRun result = Convert("--index --merge '" + series.string() + "'");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  EXPECT_EQ(LinesStartingWith(result.out, kPrefix),
            (std::vector<std::string>{
                kPrefix + "wrote " + (series / "Data.dat").string() +
                    ": 4 slices from Slice Location -3.75 to 3.75, compression 1, 7 materials "
                    "(default section); kept the existing " +
                    (series / "CT2Density.dat").string(),
                kPrefix + "4 slices converted, 1024 voxels written, 2 files written"}));
  const std::string driver = ReadText(series / "Data.dat");
  EXPECT_EQ(driver.substr(0, driver.find("\n7\n")), "1\n4\nx4\nx3\nx2\nx1");
  EXPECT_TRUE(ReadText(series / "ALL.tvox") == reference) << "the same stack as the sample's own";
}

// An existing Data.dat may be hand-made: --index leaves it alone and
// converts nothing unless --force is given. A folder without slices gets no
// Data.dat at all.
TEST_F(ConvertHostTest, IndexNeverReplacesDataDatWithoutForce)
{
  WriteSample("--slices 2 --rows 8 --columns 8");
  const std::string sampleDriver = ReadText(series / "Data.dat");
  const std::string handMade = "2" + sampleDriver.substr(1);  // compression 2
  WriteText(series / "Data.dat", handMade);

  const ProgramRun refused = Convert("--index '" + series.string() + "'");
  ASSERT_TRUE(refused.exited);
  EXPECT_EQ(refused.status, 6);
  EXPECT_EQ(
      LinesStartingWith(refused.err, kPrefix),
      (std::vector<std::string>{
          kPrefix + "FatalException: WriteSeriesIndex: Data.dat exists: " +
              (series / "Data.dat").string() + " exists already; it is replaced only with --force",
          kPrefix + "--index leaves the existing " + (series / "Data.dat").string() +
              " alone and converts nothing: give --force to rebuild it, or leave out "
              "--index to convert with it"}));
  EXPECT_TRUE(LinesStartingWith(refused.out, kPrefix).empty()) << refused.out;
  EXPECT_EQ(ReadText(series / "Data.dat"), handMade);
  EXPECT_TRUE(FilesWithExtension(series, ".tvox").empty());

  const ProgramRun forced = Convert("--index --force '" + series.string() + "'");
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(ReadText(series / "Data.dat"), sampleDriver);
  EXPECT_EQ(FilesWithExtension(series, ".tvox"),
            (std::set<std::string>{"slice001.tvox", "slice002.tvox"}));

  const fs::path empty = root / "empty";
  fs::create_directories(empty);
  const ProgramRun nothing = Convert("--index '" + empty.string() + "'");
  EXPECT_EQ(nothing.status, 6);
  EXPECT_NE(nothing.err.find(kPrefix + "FatalException: WriteSeriesIndex: No slices: "),
            std::string::npos)
      << nothing.err;
  EXPECT_FALSE(fs::exists(empty / "Data.dat"));
}

// The material file is named from where dicom-convert is started, like DIR.
TEST_F(ConvertHostTest, IndexTakesCompressionAndMaterialFileFromTheCommandLine)
{
  WriteSample("--slices 2 --rows 16 --columns 16");
  fs::remove(series / "Data.dat");
  WriteText(root / "materials.txt", "2\nG4_AIR 0.5\nG4_WATER 5\n");
  const ProgramRun result =
      Convert("--index --compression 2 --materials materials.txt '" + series.string() + "'");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadText(series / "Data.dat"), "2\n2\nslice001\nslice002\n2\nG4_AIR 0.5\nG4_WATER 5\n");
  EXPECT_NE(result.out.find(", compression 2, 2 materials from materials.txt;"), std::string::npos)
      << result.out;
  const std::vector<std::string> head = Lines(ReadText(series / "slice001.tvox"));
  ASSERT_GE(head.size(), 4u);
  EXPECT_EQ(head[3], "8 8 1 ") << "16 pixels, compressed by 2";
}

// --index writes the CT2Density.dat that --calibration names into a folder
// without one and converts with it; one it can't take stops the run before
// anything is written, with the status of an unusable calibration.
TEST_F(ConvertHostTest, IndexWritesTheCalibrationItIsGiven)
{
  WriteSample("--slices 2 --rows 16 --columns 16");
  fs::remove(series / "Data.dat");
  fs::remove(series / "CT2Density.dat");
  WriteText(root / "flat.dat", "2\n-2000 1\n4000 1\n");
  const ProgramRun result = Convert("--index --calibration flat.dat '" + series.string() + "'");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadText(series / "CT2Density.dat"), "2\n-2000 1\n4000 1\n");
  EXPECT_NE(
      result.out.find("; wrote " + (series / "CT2Density.dat").string() + ": file flat.dat\n"),
      std::string::npos)
      << result.out;
  const std::optional<DicomVoxelPhantom> phantom =
      ReadToolPhantom((series / "slice001.tvox").string());
  ASSERT_TRUE(phantom);
  EXPECT_EQ(std::set<float>(phantom->densities.begin(), phantom->densities.end()),
            std::set<float>{1.f});

  for (const char* choice : {"no-such-curve", "flat.dat"}) {
    SCOPED_TRACE(choice);
    WriteText(root / "flat.dat", "2\n-2000 1\n-3000 1\n");
    fs::remove(series / "Data.dat");
    fs::remove(series / "CT2Density.dat");
    const ProgramRun refused =
        Convert(std::string("--index --calibration ") + choice + " '" + series.string() + "'");
    EXPECT_EQ(refused.status, 8);
    EXPECT_NE(refused.err.find("WriteSeriesIndex: Bad calibration: "), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(series / "Data.dat"));
    EXPECT_FALSE(fs::exists(series / "CT2Density.dat"));
  }
}

// Slice files named as a PACS names them: --link lists them through
// NAME.dcm links and the stack is the sample's own; --series picks the
// series by UID, and one the folder doesn't hold is listed, not converted.
TEST_F(ConvertHostTest, IndexLinksUnnamedSlicesAndPicksTheSeries)
{
  WriteSample("--slices 3 --rows 16 --columns 16");
  ASSERT_EQ(Convert("--merge '" + series.string() + "'").status, 0);
  const std::string reference = ReadText(series / "ALL.tvox");
  fs::remove(series / "Data.dat");
  for (int slice = 1; slice <= 3; ++slice) {
    const std::string name = "slice00" + std::to_string(slice);
    fs::rename(series / (name + ".dcm"), series / ("IM" + std::to_string(4 - slice)));
  }
  const std::string sampleSeries = "1.2.826.0.1.3680043.9.7433.1.1.4";

  const ProgramRun unknown = Convert("--index --series 1.2.3 '" + series.string() + "'");
  EXPECT_EQ(unknown.status, 6);
  EXPECT_EQ(LinesStartingWith(unknown.out, kPrefix),
            std::vector<std::string>{kPrefix + "series " + sampleSeries + "  CT  3 slices"});
  EXPECT_FALSE(fs::exists(series / "Data.dat"));

  const ProgramRun linked =
      Convert("--index --link --series " + sampleSeries + " --merge '" + series.string() + "'");
  ASSERT_EQ(linked.status, 0) << linked.err;
  const std::string driver = ReadText(series / "Data.dat");
  EXPECT_EQ(driver.substr(0, driver.find("\n7\n")), "1\n3\nIM3\nIM2\nIM1");
  EXPECT_TRUE(fs::is_symlink(series / "IM1.dcm"));
  EXPECT_TRUE(ReadText(series / "ALL.tvox") == reference) << "the same stack as the sample's own";
}

INSTANTIATE_TEST_SUITE_P(
    IndexOptions, UsageErrorTest,
    ::testing::Values(
        UsageCase{"ForceWithoutIndex", "--force", 2, "--force only goes with --index"},
        UsageCase{"CompressionWithoutIndex", "--compression 2", 2,
                  "--compression only goes with --index"},
        UsageCase{"CompressionZero", "--index --compression 0", 2,
                  "--compression needs a whole number from 1 to 32767, not '0'"},
        UsageCase{"CompressionBeyond16Bits", "--index --compression 32768", 2,
                  "--compression 32768 is beyond 16 bits: Data.dat keeps the factor as a 16-bit "
                  "number, at most 32767"},
        UsageCase{"CompressionBeyond64Bits", "--index --compression 99999999999999999999", 2,
                  "--compression 99999999999999999999 is beyond 16 bits"},
        UsageCase{"MaterialsWithoutValue", "--index --materials", 2, "--materials needs a value"},
        UsageCase{"LinkWithoutIndex", "--link", 2, "--link only goes with --index"},
        UsageCase{"SeriesWithoutIndex", "--series 1.2.3", 2, "--series only goes with --index"},
        UsageCase{"SeriesEmpty", "--index --series ''", 2, "--series needs a Series Instance UID"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// --- --preview -----------------------------------------------------------------

// A PNG file's pixels as 8-bit RGB, decoded with libpng; empty when unreadable.
struct DecodedPng
{
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

DecodedPng ReadPng(const fs::path& path)
{
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  DecodedPng decoded;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    return decoded;
  }
  png.format = PNG_FORMAT_RGB;
  decoded.rgb.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, decoded.rgb.data(), 0, nullptr) == 0) {
    decoded.rgb.clear();
    return decoded;
  }
  decoded.width = static_cast<int>(png.width);
  decoded.height = static_cast<int>(png.height);
  return decoded;
}

// The image next to the phantom file must be what the preview library makes
// of it, its slices named from the sidecar beside it.
void ExpectPreviewOf(const fs::path& phantomFile, const fs::path& imageFile)
{
  SCOPED_TRACE(imageFile.filename().string());
  const std::optional<DicomVoxelPhantom> phantom = ReadToolPhantom(phantomFile.string());
  ASSERT_TRUE(phantom);
  const std::string name = phantomFile.filename().string();
  PreviewOptions options;
  TakeSidecarBeside(options, phantomFile.parent_path().string(), name, *phantom);
  const std::optional<Preview> expected = RenderPreview(*phantom, name, options);
  ASSERT_TRUE(expected);
  const DecodedPng image = ReadPng(imageFile);
  ASSERT_FALSE(image.rgb.empty()) << "no readable PNG";
  ASSERT_EQ(image.width, expected->image.Width());
  ASSERT_EQ(image.height, expected->image.Height());
  EXPECT_TRUE(std::equal(image.rgb.begin(), image.rgb.end(), expected->image.Data()));
}

// Phantom files of an earlier run that this run does not rewrite (here: the
// slice whose file has gone) get no preview.
TEST_F(ConvertHostTest, PreviewIsMadeForEveryPhantomFileTheRunWrote)
{
  WriteSample("--slices 3 --rows 24 --columns 40");
  ASSERT_EQ(Convert("'" + series.string() + "'").status, 0);
  const auto anHourAgo = fs::last_write_time(series / "slice003.tvox") - std::chrono::hours(1);
  for (const std::string name : {"slice001.tvox", "slice002.tvox", "slice003.tvox"}) {
    fs::last_write_time(series / name, anHourAgo);
  }
  fs::remove(series / "slice003.dcm");

  const ProgramRun result = Convert("--preview '" + series.string() + "'");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 5) << result.err;
  EXPECT_EQ(
      LinesStartingWith(result.out, kPrefix).back(),
      kPrefix + "2 slices converted, 1920 voxels written, 4 files written, 2 previews written");
  EXPECT_EQ(FilesWithExtension(series, ".png"),
            (std::set<std::string>{"slice001.png", "slice002.png"}));
  ExpectPreviewOf(series / "slice001.tvox", series / "slice001.png");
  ExpectPreviewOf(series / "slice002.tvox", series / "slice002.png");
}

TEST_F(ConvertHostTest, MergedPreviewIsOneImageOfTheMergedPhantom)
{
  WriteSample("--slices 3 --rows 24 --columns 40");
  const ProgramRun result = Convert("--merge --preview --verbose '" + series.string() + "'");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(FilesWithExtension(series, ".png"), std::set<std::string>{"ALL.png"});
  EXPECT_EQ(LinesStartingWith(result.out, kPrefix + "preview "),
            std::vector<std::string>{kPrefix + "preview ALL.png of ALL.tvox"});
  ExpectPreviewOf(series / "ALL.tvox", series / "ALL.png");
}

// A preview that can't be written is reported; the others are still made and
// the run ends with the status of a missing preview.
TEST_F(ConvertHostTest, PreviewThatCannotBeWrittenHasItsOwnStatus)
{
  WriteSample("--slices 2 --rows 8 --columns 8");
  fs::create_directories(series / "slice001.png");
  const ProgramRun result = Convert("--preview '" + series.string() + "'");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 7);
  const std::vector<std::string> reports = LinesStartingWith(result.err, kPrefix);
  ASSERT_EQ(reports.size(), 2u) << result.err;
  EXPECT_EQ(reports[0].rfind(kPrefix + "FatalException: WriteImageFile: Cannot write image: "
                                       "slice001.png: ",
                             0),
            0u)
      << reports[0];
  EXPECT_EQ(reports[1], kPrefix + "1 preview image(s) not written");
  EXPECT_EQ(
      LinesStartingWith(result.out, kPrefix).back(),
      kPrefix + "2 slices converted, 128 voxels written, 4 files written, 1 previews written");
  ExpectPreviewOf(series / "slice002.tvox", series / "slice002.png");
}
// --- The status of a finished run ----------------------------------------------

// A run of two slices, both converted.
DicomConversionReport GoodReport()
{
  DicomConversionReport report;
  report.slicesListed = 2;
  report.slicesConverted = 2;
  report.slices = {{"a", DicomSliceOutcome::Converted, ""},
                   {"b", DicomSliceOutcome::Converted, ""}};
  report.largestMaterialBound = 1.8f;
  return report;
}

void CalibrationMissing(DicomConversionReport& report)
{
  report.calibration = DicomCalibrationState::Missing;
  report.calibrationText = "CT2Density.dat can't be opened";
}

void CalibrationUnusable(DicomConversionReport& report)
{
  report.calibration = DicomCalibrationState::Unusable;
  report.calibrationText = "CT2Density.dat line 3: 'x' is not a CT number";
}

void SliceBNotWritten(DicomConversionReport& report)
{
  report.slices[1] = {"b", DicomSliceOutcome::NotWritten, "b.tvox could not be written"};
  report.slicesConverted = 1;
}

void FileNotWritten(DicomConversionReport& report)
{
  SliceBNotWritten(report);
  report.outputsNotWritten = {{"dir/b.tvox", "No space left on device"}};
}

void SliceBMissing(DicomConversionReport& report)
{
  report.slices[1] = {"b", DicomSliceOutcome::FileMissing, "b.dcm can't be opened"};
  report.slicesConverted = 1;
}

void OutsideCalibration(DicomConversionReport& report)
{
  report.outsideCalibration = {1234, -3024, -1001, -1., -1.};
}

void OneVoxelOutside(DicomConversionReport& report)
{
  report.outsideCalibration = {1, 5000, 5000, -1., -1.};
}

void PastMaterials(DicomConversionReport& report)
{
  report.pastMaterials = {20, 1500, 3071, 1.8, 2.9};
}

void PastWithoutMaterials(DicomConversionReport& report)
{
  report.pastMaterials = {1, 40, 40, 1.04, 1.04};
  report.largestMaterialBound.reset();
}

void OutsideAndPast(DicomConversionReport& report)
{
  OutsideCalibration(report);
  PastMaterials(report);
}

void SkippedAndOutside(DicomConversionReport& report)
{
  SliceBMissing(report);
  OutsideCalibration(report);
}

void Everything(DicomConversionReport& report)
{
  CalibrationMissing(report);
  FileNotWritten(report);
  OutsideAndPast(report);
}

const std::string kMissingLine = "calibration missing: CT2Density.dat can't be opened";
const std::string kSkippedLine = "1 of 2 slices listed in Data.dat not converted";
const std::string kFileLine = "b.tvox not written: No space left on device";
const std::string kOutsideLine =
    "1234 voxels have density -1: CT numbers -3024 to -1001 lie outside the calibration of "
    "CT2Density.dat (--clamp gives them the density of its nearest end)";
const std::string kPastLine =
    "20 voxels have density 1.8 to 2.9 (CT numbers 1500 to 3071), at or above the largest "
    "material bound 1.8 of Data.dat";

struct OutcomeCase
{
  const char* name;
  void (*spoil)(DicomConversionReport& report);
  DicomConvertExit status;
  std::vector<std::string> lines;
};

void PrintTo(const OutcomeCase& c, std::ostream* os)
{
  *os << c.name;
}

class RunOutcomeTest : public ::testing::TestWithParam<OutcomeCase>
{
};

// Each kind of problem has its status and line; when several apply, the
// lines come in the order of precedence and the first one's status is the
// run's.
TEST_P(RunOutcomeTest, GivesTheStatusAndTheLinesOfEveryProblem)
{
  DicomConversionReport report = GoodReport();
  if (GetParam().spoil != nullptr) {
    GetParam().spoil(report);
  }
  const std::vector<RunProblem> problems = ProblemsOf("dir", report);
  std::vector<std::string> lines;
  for (const RunProblem& problem : problems) {
    lines.push_back(problem.line);
  }
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_EQ(StatusOf(problems, false), GetParam().status);
  // A preview that failed never hides a problem of the phantom.
  const DicomConvertExit withPreview =
      problems.empty() ? DicomConvertExit::PreviewNotWritten : GetParam().status;
  EXPECT_EQ(StatusOf(problems, true), withPreview);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, RunOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Good", nullptr, DicomConvertExit::Success, {}},
        OutcomeCase{"CalibrationMissing",
                    CalibrationMissing,
                    DicomConvertExit::CalibrationUnusable,
                    {kMissingLine}},
        OutcomeCase{"CalibrationUnusable",
                    CalibrationUnusable,
                    DicomConvertExit::CalibrationUnusable,
                    {"calibration unusable: CT2Density.dat line 3: 'x' is not a CT number"}},
        OutcomeCase{"FileNotWritten",
                    FileNotWritten,
                    DicomConvertExit::OutputNotWritten,
                    {kFileLine, kSkippedLine}},
        OutcomeCase{"SliceNotWrittenWithoutAFile",
                    SliceBNotWritten,
                    DicomConvertExit::OutputNotWritten,
                    {"the phantom files of 1 slice not written (b: b.tvox could not be written)",
                     kSkippedLine}},
        OutcomeCase{"SliceSkipped", SliceBMissing, DicomConvertExit::SlicesSkipped, {kSkippedLine}},
        OutcomeCase{"OutsideCalibration",
                    OutsideCalibration,
                    DicomConvertExit::DensityOutsideCalibration,
                    {kOutsideLine}},
        OutcomeCase{"OneVoxelOutside",
                    OneVoxelOutside,
                    DicomConvertExit::DensityOutsideCalibration,
                    {"1 voxel has density -1: CT number 5000 lies outside the calibration of "
                     "CT2Density.dat (--clamp gives it the density of its nearest end)"}},
        OutcomeCase{
            "PastMaterials", PastMaterials, DicomConvertExit::MaterialPastSection, {kPastLine}},
        OutcomeCase{"PastWithoutMaterials",
                    PastWithoutMaterials,
                    DicomConvertExit::MaterialPastSection,
                    {"1 voxel has density 1.04 (CT number 40), and the material section of "
                     "Data.dat lists no material"}},
        OutcomeCase{"OutsideBeforePast",
                    OutsideAndPast,
                    DicomConvertExit::DensityOutsideCalibration,
                    {kOutsideLine, kPastLine}},
        OutcomeCase{"SkippedBeforeVoxels",
                    SkippedAndOutside,
                    DicomConvertExit::SlicesSkipped,
                    {kSkippedLine, kOutsideLine}},
        OutcomeCase{"CalibrationFirst",
                    Everything,
                    DicomConvertExit::CalibrationUnusable,
                    {kMissingLine, kFileLine, kSkippedLine, kOutsideLine, kPastLine}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// --- progress on a terminal, --quiet -----------------------------------------

const std::string kSampleSummary =
    kPrefix + "16 slices converted, 262144 voxels written, 32 files written";

// Screen lines that still show a progress text: it was not erased before
// other output came.
std::vector<std::string> ProgressLeftOn(const std::vector<std::string>& screen)
{
  std::vector<std::string> left;
  for (const std::string& line : screen) {
    if (line.find(kPrefix + "slice ") != std::string::npos ||
        line.find(kPrefix + "writing ") != std::string::npos) {
      left.push_back(line);
    }
  }
  return left;
}

struct TerminalCase
{
  const char* name;
  std::vector<std::string> options;
  bool outputOnTerminal;
  std::string firstDrawn;  // the start of the first progress text
  std::string alsoDrawn;   // a progress text drawn later ("" = none)
};

void PrintTo(const TerminalCase& c, std::ostream* os)
{
  *os << c.name;
}

class TerminalProgressTest : public ConvertHostTest,
                             public ::testing::WithParamInterface<TerminalCase>
{
};

// With standard error on a terminal the run draws its progress in place and
// erases it: the screen then holds what a run without a terminal prints,
// and standard output is byte for byte that run's.
TEST_P(TerminalProgressTest, IsDrawnInPlaceAndErased)
{
  WriteSample();
  const fs::path plainSeries = root / "plain";
  fs::copy(series, plainSeries);
  std::string plainOptions;
  for (const std::string& option : GetParam().options) {
    plainOptions += option + " ";
  }
  const ProgramRun plain = Convert(plainOptions + "'" + plainSeries.string() + "'");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "") << "nothing extra without a terminal";

  std::vector<std::string> arguments = GetParam().options;
  arguments.push_back(series.string());
  const TerminalRun run =
      RunOnTerminal(root, kBinDir + "/dicom-convert", arguments, GetParam().outputOnTerminal);
  ASSERT_TRUE(run.exited) << run.terminal;
  EXPECT_EQ(run.status, 0) << run.terminal;

  const std::vector<std::string> drawn = DrawnInPlace(run.terminal);
  ASSERT_FALSE(drawn.empty()) << run.terminal;
  EXPECT_EQ(drawn.front().rfind(GetParam().firstDrawn, 0), 0u) << drawn.front();
  if (!GetParam().alsoDrawn.empty()) {
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), GetParam().alsoDrawn), drawn.end())
        << run.terminal;
  }
  const std::vector<std::string> screen = ScreenLines(run.terminal);
  EXPECT_TRUE(ProgressLeftOn(screen).empty()) << run.terminal;
  std::vector<std::string> expected =
      GetParam().outputOnTerminal ? Lines(plain.out) : std::vector<std::string>{};
  expected.push_back("");  // the line the cursor is left on, erased
  EXPECT_EQ(screen, expected);
  if (!GetParam().outputOnTerminal) {
    EXPECT_EQ(run.out, plain.out);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TerminalProgressTest,
    ::testing::Values(
        TerminalCase{"PerSlice", {}, false, kPrefix + "slice 1 of 16, ", ""},
        TerminalCase{"Merged",
                     {"--merge"},
                     false,
                     kPrefix + "slice 1 of 16 read",
                     kPrefix + "writing ALL.tvox and ALL.tvoxb: 0 of 16 slices, 0 B written"},
        TerminalCase{"OutputOnTheTerminalToo", {}, true, kPrefix + "slice 1 of 16, ", ""}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) { return info.param.name; });

// A report made while the progress line is shown starts a line of its own.
TEST_F(ConvertHostTest, ReportWhileProgressIsShownIsNotGluedToIt)
{
  WriteSample("--slices 2 --rows 16 --columns 16");
  TruncateSecondSlice(series);
  const TerminalRun run = RunOnTerminal(root, kBinDir + "/dicom-convert", {series.string()}, false);
  ASSERT_TRUE(run.exited) << run.terminal;
  EXPECT_EQ(run.status, 4);
  const std::vector<std::string> drawn = DrawnInPlace(run.terminal);
  ASSERT_FALSE(drawn.empty()) << run.terminal;
  EXPECT_EQ(drawn.front().rfind(kPrefix + "slice 1 of 2, ", 0), 0u) << drawn.front();
  const std::vector<std::string> screen = ScreenLines(run.terminal);
  EXPECT_TRUE(ProgressLeftOn(screen).empty()) << run.terminal;
  const std::string reportStart = kPrefix + "FatalException: DicomHandler::ReadFile: ";
  EXPECT_EQ(std::count_if(screen.begin(), screen.end(),
                          [&](const std::string& line) { return line.rfind(reportStart, 0) == 0; }),
            1)
      << run.terminal;
}

void RemoveLastSlice(const fs::path& series)
{
  fs::remove(series / "slice016.dcm");
}

struct QuietCase
{
  const char* name;
  std::vector<std::string> options;       // besides --quiet
  void (*spoil)(const fs::path& series);  // nullptr: the sample as written
  bool onTerminal;                        // standard output and error
  int status;
  std::vector<std::string> err;
  std::string summary;
};

void PrintTo(const QuietCase& c, std::ostream* os)
{
  *os << c.name;
}

class QuietTest : public ConvertHostTest, public ::testing::WithParamInterface<QuietCase>
{
};

// --quiet: the reports and the summary, nothing else, on a terminal or not.
TEST_P(QuietTest, LeavesTheReportsAndTheSummary)
{
  WriteSample();
  if (GetParam().spoil != nullptr) {
    GetParam().spoil(series);
  }
  std::vector<std::string> arguments = GetParam().options;
  arguments.push_back("--quiet");
  if (GetParam().onTerminal) {
    arguments.push_back(series.string());
    const TerminalRun run = RunOnTerminal(root, kBinDir + "/dicom-convert", arguments, true);
    ASSERT_TRUE(run.exited) << run.terminal;
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_TRUE(DrawnInPlace(run.terminal).empty()) << run.terminal;
    std::vector<std::string> expected = GetParam().err;
    expected.push_back(GetParam().summary);
    expected.push_back("");
    EXPECT_EQ(ScreenLines(run.terminal), expected);
    return;
  }
  std::string commandLine;
  for (const std::string& argument : arguments) {
    commandLine += argument + " ";
  }
  const ProgramRun result = Convert(commandLine + "'" + series.string() + "'");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(Lines(result.err), GetParam().err);
  EXPECT_EQ(result.out, GetParam().summary + "\n");
}

const std::string kFifteenSummary =
    kPrefix + "15 slices converted, 245760 voxels written, 30 files written";
const std::string kLastSliceSkipped = kPrefix + "1 of 16 slices listed in Data.dat not converted";
const std::string kLastSliceUnopened =
    kPrefix +
    "JustWarning: DicomHandler::CheckFileFormat: Error opening file: slice016.dcm can't "
    "be opened: No such file or directory; the slice is skipped";

INSTANTIATE_TEST_SUITE_P(
    Runs, QuietTest,
    ::testing::Values(
        QuietCase{"Good", {}, nullptr, false, 0, {}, kSampleSummary},
        QuietCase{"GoodOnTerminal", {}, nullptr, true, 0, {}, kSampleSummary},
        QuietCase{"Merged",
                  {"--merge"},
                  nullptr,
                  true,
                  0,
                  {},
                  kPrefix + "16 slices converted, 262144 voxels written, 2 files written"},
        QuietCase{"WithIndex", {"--index", "--force"}, nullptr, false, 0, {}, kSampleSummary},
        QuietCase{"SliceMissing",
                  {},
                  RemoveLastSlice,
                  false,
                  5,
                  {kLastSliceUnopened, kLastSliceSkipped},
                  kFifteenSummary},
        QuietCase{"SliceMissingOnTerminal",
                  {},
                  RemoveLastSlice,
                  true,
                  5,
                  {kLastSliceUnopened, kLastSliceSkipped},
                  kFifteenSummary}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return info.param.name; });
}  // namespace
