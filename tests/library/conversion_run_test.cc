// The conversion run: "Data.dat" in both passes, the output mode, slices
// that can't be read, and merged output (ALL.tvox, ALL.tvoxb) byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ConverterTestSupport.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

using namespace converter_test;

namespace
{
const char* const kMaterials = "2\nLow 3\nHigh 100000\n";
const char* const kMaterialLog = "0 ReadMaterialIndices Low 3\n1 ReadMaterialIndices High 100000\n";

class ConversionRunTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    unsetenv("DICOM_MERGE_ZSLICES");
    WriteIdentityCalibration();
    converter = std::make_unique<DicomHandler>();
  }
  void TearDown() override
  {
    unsetenv("DICOM_MERGE_ZSLICES");
    WorkDirTest::TearDown();
  }

  static void WriteDriver(int compression, const std::vector<std::string>& slices)
  {
    std::string text = std::to_string(compression) + "\n" + std::to_string(slices.size()) + "\n";
    for (const std::string& slice : slices) {
      text += slice + "\n";
    }
    WriteTextFile("Data.dat", text + kMaterials);
  }

  // A slice of rows x columns pixels first, first + 1, ... at the location.
  static void WriteSlice(const std::string& name, int16_t rows, int16_t columns,
                         const std::string& location, int16_t first)
  {
    CtSlice slice = NumberedSlice(rows, columns);
    for (int16_t& pixel : slice.pixels16) {
      pixel = static_cast<int16_t>(pixel + first);
    }
    slice.sliceLocation = location;
    WriteCtSlice(name + ".dcm", slice, DicomEncoding::ExplicitLittle);
  }

  void Convert()
  {
    OutputCapture capture;
    handler().CheckFileFormat();
    log = capture.Out();
  }

  // The run of DicomHandler::Convert in the folder, its log kept.
  DicomConversionReport ConvertReport(const std::string& folder = "",
                                      std::optional<double> zSpacing = std::nullopt)
  {
    DicomConversionOptions options;
    options.folder = folder;
    options.zSpacing = zSpacing;
    std::ostringstream runLog;
    options.log = &runLog;
    DicomConversionReport report = DicomHandler::Convert(options);
    log = runLog.str();
    return report;
  }

  // The phantom files of the folder, and any temporary one left beside them
  // (".ALL.tvox.XXXXXX").
  static std::vector<std::string> OutputFiles()
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      const std::string extension = entry.path().extension().string();
      if (extension == ".tvox" || extension == ".tvoxb" ||
          (name.front() == '.' && name.find(".tvox") != std::string::npos)) {
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  DicomHandler& handler() { return *converter; }

  RecordingExceptionHandler reports;
  std::unique_ptr<DicomHandler> converter;
  std::string log;
};

// The usage text, then exit status 1: a missing driver file is a failure.
TEST_F(ConversionRunTest, MissingDriverFileEndsTheProcess)
{
  const std::string usage =
      "\nTomoxel needs Data.dat :\n\tFirst line: number of image pixel for a voxel (G4Box)\n\t"
      "Second line: number of images (CT slices) to read\n\tEach following line contains the "
      "name of a Dicom image except for the .dcm extension\n";
  EXPECT_EXIT(handler().CheckFileFormat(), ::testing::ExitedWithCode(1),
              "^" + LiteralRegex(usage) + "$");
  EXPECT_TRUE(OutputFiles().empty());
}

// A run of no slices would write no phantom: Data.dat is refused once its
// material section is read and logged.
TEST_F(ConversionRunTest, NoSlicesIsRefusedAfterTheMaterials)
{
  WriteDriver(1, {});
  Convert();
  EXPECT_EQ(log, kMaterialLog);
  EXPECT_EQ(handler().GetMaterialBounds().size(), 2u);
  EXPECT_TRUE(OutputFiles().empty());
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].severity, FatalErrorInArgument);
  EXPECT_EQ(reports.Reports()[0].description,
            "line 2 of Data.dat announces 0 slices: a run needs at least one");
}

// Written on another system: the carriage returns before the line ends
// are white space, and not part of the 99 characters a slice line may hold.
TEST_F(ConversionRunTest, CarriageReturnsAtLineEndsAreAccepted)
{
  const std::string name(99, 's');
  WriteSlice(name, 2, 3, "10", 0);
  WriteTextFile("Data.dat", "1\r\n1\r\n" + name + "\r\n2\r\nLow 3\r\nHigh 100000\r\n");
  Convert();
  EXPECT_EQ(reports.Count(), 0u);
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{name + ".tvox", name + ".tvoxb"}));
  EXPECT_EQ(handler().GetMaterialBounds().size(), 2u);
}

// A slice named with its extension is looked for as NAME.dcm.dcm: the
// run says so, and goes on with the next slice.
TEST_F(ConversionRunTest, SliceNamedWithDcmGetsAHint)
{
  WriteSlice("a", 2, 3, "10", 0);
  WriteSlice("b", 2, 3, "12", 0);
  WriteDriver(1, {"a.dcm", "b"});
  const DicomConversionReport report = ConvertReport();
  const std::string hint = "a.dcm.dcm not found: write slice names without .dcm";
  ASSERT_EQ(report.slices.size(), 2u);
  EXPECT_EQ(report.slices[0].outcome, DicomSliceOutcome::FileMissing);
  EXPECT_EQ(report.slices[0].reason, hint);
  EXPECT_EQ(report.slices[1].outcome, DicomSliceOutcome::Converted);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].severity, JustWarning);
  EXPECT_EQ(reports.Reports()[0].description, hint);
  EXPECT_NE(log.find(" ReadFile a.dcm\n ReadFile b\n"), std::string::npos) << log;
}

// A slice name is a path inside the run's folder. One that leads out of it
// would have its phantom files written beside the file it names: Data.dat
// is refused before anything is read. A name in a sub-folder converts there.
TEST_F(ConversionRunTest, SliceNamesStayInsideTheFolder)
{
  fs::create_directories("series/sub");
  WriteTextFile("series/CT2Density.dat", "2\n-10000 -10000\n10000 10000\n");
  WriteSlice("victim", 2, 3, "10", 0);
  WriteSlice("series/sub/s", 2, 3, "10", 0);
  for (const std::string& name :
       {std::string("../victim"), (fs::current_path() / "victim").string(),
        std::string("sub/../../victim")}) {
    SCOPED_TRACE(name);
    reports.Clear();
    WriteTextFile("series/Data.dat", "1\n1\n" + name + "\n" + kMaterials);
    const DicomConversionReport run = ConvertReport("series");
    EXPECT_EQ(run.failure, DicomConversionFailure::DriverFileUnusable);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].description,
              "line 3 of Data.dat names the slice \"" + name +
                  "\", which leads out of the folder: a slice name is a path inside it (no "
                  "leading \"/\", no \"..\" component)");
    EXPECT_EQ(log.find(" ReadFile "), std::string::npos);
    EXPECT_TRUE(OutputFiles().empty());
  }
  reports.Clear();
  WriteTextFile("series/Data.dat", std::string("1\n1\nsub/s\n") + kMaterials);
  const DicomConversionReport run = ConvertReport("series");
  EXPECT_EQ(run.failure, DicomConversionFailure::None);
  EXPECT_EQ(run.slicesConverted, 1);
  EXPECT_TRUE(fs::exists("series/sub/s.tvox"));
  EXPECT_EQ(reports.Count(), 0u);
}

// A slice that can't be opened is reported with the system's reason (a
// warning) and skipped; the others convert.
TEST_F(ConversionRunTest, MissingSliceIsSkipped)
{
  WriteSlice("a", 2, 3, "10", 0);
  WriteSlice("c", 2, 3, "14", 0);
  WriteDriver(1, {"a", "b", "c"});
  Convert();
  EXPECT_EQ(log, std::string(kMaterialLog) +
                     " ReadFile a\n### Writing of a.tvox ### \n ReadFile b\n ReadFile c\n### "
                     "Writing of c.tvox ### \n");
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"a.tvox", "a.tvoxb", "c.tvox", "c.tvoxb"}));
  EXPECT_EQ(handler().GetSlicesConverted(), 2);
  EXPECT_EQ(handler().GetFilesWritten(), 4);
  EXPECT_EQ(handler().GetVoxelsWritten(), 12);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].origin, "DicomHandler::CheckFileFormat");
  EXPECT_EQ(reports.Reports()[0].code, "Error opening file");
  EXPECT_EQ(reports.Reports()[0].severity, JustWarning);
  EXPECT_EQ(reports.Reports()[0].description,
            "b.dcm can't be opened: No such file or directory; the slice is skipped");
}

struct ModeCase
{
  const char* name;
  const char* value;  // nullptr: unset
  bool merged;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
  *os << c.name;
}

class OutputModeTest : public ConversionRunTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(OutputModeTest, OnlyExactlyOneMerges)
{
  if (GetParam().value != nullptr) {
    setenv("DICOM_MERGE_ZSLICES", GetParam().value, 1);
  }
  WriteSlice("s", 2, 3, "10", 0);
  WriteDriver(1, {"s"});
  Convert();
  EXPECT_EQ(handler().IsMergeZSlices(), GetParam().merged);
  const std::vector<std::string> expected = GetParam().merged
                                                ? std::vector<std::string>{"ALL.tvox", "ALL.tvoxb"}
                                                : std::vector<std::string>{"s.tvox", "s.tvoxb"};
  EXPECT_EQ(OutputFiles(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OutputModeTest,
    ::testing::Values(ModeCase{"Unset", nullptr, false}, ModeCase{"Zero", "0", false},
                      ModeCase{"True", "true", false}, ModeCase{"OneAndBlank", "1 ", false},
                      ModeCase{"LeadingZero", "01", false}, ModeCase{"One", "1", true}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

struct DriverCase
{
  const char* name;
  std::string text;
  std::string mentions;
  const char* origin = "DicomHandler::CheckFileFormat";
};

void PrintTo(const DriverCase& c, std::ostream* os)
{
  *os << c.name;
}

class BadDriverTest : public ConversionRunTest, public ::testing::WithParamInterface<DriverCase>
{
};

// Refused with a report that says what is wrong, which the run's report
// gives as its failure; nothing is read or written.
TEST_P(BadDriverTest, IsRefused)
{
  WriteSlice("s", 2, 3, "10", 0);
  WriteSlice("t", 2, 3, "12", 0);
  WriteTextFile("Data.dat", GetParam().text);
  const DicomConversionReport run = ConvertReport();
  ASSERT_EQ(reports.Count(), 1u);
  const ExceptionReport& report = reports.Reports()[0];
  EXPECT_EQ(report.origin, GetParam().origin);
  EXPECT_EQ(report.severity, FatalErrorInArgument);
  EXPECT_NE(report.description.find(GetParam().mentions), std::string::npos) << report.description;
  EXPECT_EQ(run.failure, DicomConversionFailure::DriverFileUnusable);
  EXPECT_EQ(run.failureText, report.description);
  EXPECT_EQ(log.find(" ReadFile "), std::string::npos);
  EXPECT_TRUE(OutputFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, BadDriverTest,
    ::testing::Values(
        DriverCase{"CompressionZero", "0\n1\ns\n1\nLow 3\n", "compression factor in Data.dat is 0"},
        DriverCase{"CompressionNegative", "-2\n1\ns\n", "is -2"},
        DriverCase{"CompressionBeyond16Bits", "32768\n1\ns\n",
                   "compression factor in Data.dat is 32768: it is beyond 16 bits"},
        DriverCase{"CompressionBeyond64Bits", "99999999999999999999\n1\ns\n",
                   "it is beyond 16 bits"},
        DriverCase{"NotNumbers", "one\n1\ns\n", "must begin with"},
        DriverCase{"SliceLineTooLong", "1\n2\ns\n" + std::string(100, 'x') + "\n",
                   "line 4 of Data.dat is longer than 99 characters"},
        DriverCase{"FewerNamesThanCount", "1\n3\ns\ns\n", "line 5 of Data.dat holds no slice name"},
        DriverCase{"BlankLineAmongNames", "1\n2\ns\n\ns\n", "line 4 of Data.dat holds no slice"},
        DriverCase{"TextAfterSliceCount", "1\n1 slices\ns\n", "line 2 of Data.dat holds more"},
        DriverCase{"HugeSliceCount", "1\n2147483647\ns\n", "line 4 of Data.dat holds no"},
        DriverCase{"CarriageReturnAfterTooLongLine", "1\r\n1\r\n" + std::string(100, 'x') + "\r\n",
                   "line 3 of Data.dat is longer than 99 characters"},
        DriverCase{"SliceCountNegative", "1\n-2\ns\n", "line 2 of Data.dat announces -2 slices"},
        // Lines and words disagree: the second pass would read other slice
        // names than the lines hold, or a name would be taken for the count
        // of materials.
        DriverCase{"TwoNamesOnOneLine", "1\n2\ns t\ns\n" + std::string(kMaterials),
                   "line 3 of Data.dat holds 2 words, \"s\" and \"t\""},
        DriverCase{"SliceCountLower", "1\n1\ns\nt\n" + std::string(kMaterials),
                   "line 4 of Data.dat holds \"t\"", "DicomHandler::ReadMaterialIndices"},
        DriverCase{"SliceCountLowerNumberNames", "1\n1\n1001\n1002\n" + std::string(kMaterials),
                   "line 6 of Data.dat holds \"Low\" where the upper density bound of material "
                   "\"2\" (pair 1 of 1002) stands",
                   "DicomHandler::ReadMaterialIndices"},
        DriverCase{"SliceCountHigher", "1\n3\ns\nt\n" + std::string(kMaterials),
                   "line 6 of Data.dat holds \"Low\"", "DicomHandler::ReadMaterialIndices"},
        DriverCase{"SliceCountHigherByTwo", "1\n4\ns\nt\n" + std::string(kMaterials),
                   "line 6 of Data.dat holds 2 words, \"Low\" and \"3\""},
        DriverCase{"SameBoundTwice", "1\n1\ns\n2\nLow 3\nHigh 3\n",
                   "\"Low\" (line 5) and \"High\" (line 6) the same upper density bound 3",
                   "DicomHandler::ReadMaterialIndices"}),
    [](const ::testing::TestParamInfo<DriverCase>& info) { return info.param.name; });

// A factor at least as large as the image's Rows or Columns leaves at most
// one voxel across it: the run stops at the slice, before writing anything
// of it, and says which side is too small. Earlier slices keep their files.
struct ImageFitCase
{
  const char* name;
  int compression;
  int16_t rows;
  int16_t columns;
  bool merge;
  std::string mentions;
};

void PrintTo(const ImageFitCase& c, std::ostream* os)
{
  *os << c.name;
}

class CompressionImageFitTest : public ConversionRunTest,
                                public ::testing::WithParamInterface<ImageFitCase>
{
};

TEST_P(CompressionImageFitTest, TooLargeAFactorStopsTheRun)
{
  const ImageFitCase& c = GetParam();
  if (c.merge) {
    setenv("DICOM_MERGE_ZSLICES", "1", 1);
  }
  WriteSlice("fits", 8, 8, "10", 0);
  WriteSlice("s", c.rows, c.columns, "12", 0);
  WriteSlice("after", 8, 8, "14", 0);
  WriteDriver(c.compression, {"fits", "s", "after"});
  Convert();
  ASSERT_EQ(reports.Count(), 1u);
  const ExceptionReport& report = reports.Reports()[0];
  EXPECT_EQ(report.origin, "DicomHandler::CheckFileFormat");
  EXPECT_EQ(report.code, "Bad compression factor");
  EXPECT_EQ(report.severity, FatalErrorInArgument);
  EXPECT_NE(report.description.find(c.mentions), std::string::npos) << report.description;
  EXPECT_EQ(log.find(" ReadFile after"), std::string::npos);
  const std::vector<std::string> written =
      c.merge ? std::vector<std::string>{} : std::vector<std::string>{"fits.tvox", "fits.tvoxb"};
  EXPECT_EQ(OutputFiles(), written);
}

INSTANTIATE_TEST_SUITE_P(
    Factors, CompressionImageFitTest,
    ::testing::Values(
        ImageFitCase{"EqualToRows", 3, 3, 5, false,
                     "factor in Data.dat is 3 and slice s has 3 rows and 5 columns: it is not "
                     "smaller than the 3 rows:"},
        ImageFitCase{"BeyondColumns", 5, 6, 4, false, "it is not smaller than the 4 columns:"},
        ImageFitCase{"BothSides", 2, 2, 2, false, "not smaller than the 2 rows and the 2 columns"},
        ImageFitCase{"Merged", 4, 4, 6, true, "not smaller than the 4 rows:"}),
    [](const ::testing::TestParamInfo<ImageFitCase>& info) { return info.param.name; });

// --- Merged output -------------------------------------------------------------

class MergedRunTest : public ConversionRunTest
{
 protected:
  void SetUp() override
  {
    ConversionRunTest::SetUp();
    setenv("DICOM_MERGE_ZSLICES", "1", 1);
  }
};

std::string MergedText(const std::string& counts, const std::string& zRange,
                       const std::string& blocks)
{
  return "2\n0 Low\n1 High\n" + counts + "\n-0.75 0.75\n-0.5 0.5\n" + zRange + "\n" + blocks;
}

// Three slices at 10, 12 and 14, 2 x 3 pixels: material blocks of all
// slices, then density blocks that run on from one another; the binary file
// gives X first and is centred on zero in Z.
TEST_F(MergedRunTest, StacksSlicesIntoOnePhantom)
{
  WriteSlice("a", 2, 3, "10", 0);
  WriteSlice("b", 2, 3, "12", 10);
  WriteSlice("c", 2, 3, "14", 20);
  WriteDriver(1, {"a", "b", "c"});
  Convert();

  EXPECT_EQ(ReadFileText("ALL.tvox"),
            MergedText("3 2 3", "9 15",
                       "0 0 0 \n1 1 1 \n1 1 1 \n1 1 1 \n1 1 1 \n1 1 1 \n"
                       "0 1 2 3 4 5 10 11 12 13 14 15 20 21 22 23 24 25 "));
  BinaryImage binary;
  binary.Int(2).Name("Low").Name("High").Int(3).Int(2).Int(3);
  binary.Float(-0.75f).Float(0.75f).Float(-0.5f).Float(0.5f).Float(-3).Float(3);
  for (const int index : {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}) {
    binary.Int(index);
  }
  for (const int density : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25}) {
    binary.Float(static_cast<float>(density));
  }
  EXPECT_EQ(ReadFileText("ALL.tvoxb"), binary.Bytes());
  EXPECT_EQ(log, std::string(kMaterialLog) +
                     " ReadFile a\n ReadFile b\n ReadFile c\n### Writing of ALL.tvox ### \n");
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"ALL.tvox", "ALL.tvoxb"}));
  EXPECT_EQ(handler().GetSlicesConverted(), 3);
  EXPECT_EQ(handler().GetVoxelsWritten(), 18);
  EXPECT_EQ(handler().GetFilesWritten(), 2);
  EXPECT_EQ(reports.Count(), 0u);
}

// With compression the counts are divided and the extents are those the
// voxels cover: from where the image starts, over the pixels of whole blocks
// (here 2 x 1 blocks of a 3 x 5 image: X -1.25 to 0.75, Y -0.75 to 0.25),
// so that every voxel is 2 pixels wide. The slice below the first one
// extends Z downwards.
TEST_F(MergedRunTest, CompressedStack)
{
  WriteSlice("a", 3, 5, "12", 0);
  WriteSlice("b", 3, 5, "10", 0);
  WriteDriver(2, {"a", "b"});
  Convert();
  EXPECT_EQ(ReadFileText("ALL.tvox"),
            "2\n0 Low\n1 High\n2 1 2\n-1.25 0.75\n-0.75 0.25\n9 13\n1 1 \n\n1 1 \n\n3 5 3 5 ");
  const std::string binary = ReadFileText("ALL.tvoxb");
  BinaryImage head;
  head.Int(2).Name("Low").Name("High").Int(2).Int(1).Int(2);
  head.Float(-1).Float(1).Float(-0.5f).Float(0.5f).Float(-2).Float(2);
  EXPECT_EQ(binary.substr(0, head.Bytes().size()), head.Bytes());
  EXPECT_EQ(binary.size(), head.Bytes().size() + 8 * 4);
}

// Many scanners list head first: whatever the listing order, layer k of the
// merged phantom is the slice at zMin + k dz, and the files are those of the
// ascending listing byte for byte. Each slice's blocks are written as it is
// read, so a listing that grows the stack at both ends (b, c, a, d) puts
// blocks written later before those written earlier.
TEST_F(MergedRunTest, StacksInAscendingZWhateverTheListingOrder)
{
  WriteSlice("a", 2, 3, "10", 0);
  WriteSlice("b", 2, 3, "12", 10);
  WriteSlice("c", 2, 3, "14", 20);
  WriteSlice("d", 2, 3, "16", 30);
  WriteDriver(1, {"a", "b", "c", "d"});
  Convert();
  const std::string ascendingText = ReadFileText("ALL.tvox");
  const std::string ascendingBinary = ReadFileText("ALL.tvoxb");
  // The density blocks: slice a (at 10), then b, c and d.
  ASSERT_EQ(AfterLines(ascendingText, 15),
            "0 1 2 3 4 5 10 11 12 13 14 15 20 21 22 23 24 25 30 31 32 33 34 35 ");

  for (const std::vector<std::string>& listing :
       {std::vector<std::string>{"d", "c", "b", "a"}, {"b", "c", "a", "d"}, {"c", "b", "d", "a"}}) {
    SCOPED_TRACE(listing.front() + listing[1] + listing[2] + listing[3]);
    WriteDriver(1, listing);
    converter = std::make_unique<DicomHandler>();
    Convert();
    EXPECT_EQ(ReadFileText("ALL.tvox"), ascendingText);
    EXPECT_EQ(ReadFileText("ALL.tvoxb"), ascendingBinary);
    EXPECT_EQ(handler().GetSlicesConverted(), 4);
  }
  EXPECT_EQ(reports.Count(), 0u);
}

// Slices listed in ascending Z go straight to their places in the files,
// after a head as long as the one the listed slices give if each is as thick
// as the first; a head of another length (a first slice thicker than the
// spacing guesses the bounds to more digits) has the blocks copied instead,
// as the descending listing always has them. Either way the files are the
// same, and the layers those of the slices' positions.
TEST_F(MergedRunTest, BlocksInPlaceOrCopiedGiveTheSameFiles)
{
  struct Case
  {
    const char* name;
    const char* firstThickness;
    const char* lastThickness;
  };
  for (const Case& c :
       {Case{"as thick as the first", "2", "2"}, Case{"a head of the same length", "2", "3"},
        Case{"a head of another length", "2.125", "2"}}) {
    SCOPED_TRACE(c.name);
    CtSlice first = NumberedSlice(2, 3);
    first.sliceLocation = "10";
    first.sliceThickness = c.firstThickness;
    WriteCtSlice("a.dcm", first, DicomEncoding::ExplicitLittle);
    WriteSlice("b", 2, 3, "12", 10);
    CtSlice last = NumberedSlice(2, 3);
    last.sliceLocation = "14";
    last.sliceThickness = c.lastThickness;
    WriteCtSlice("c.dcm", last, DicomEncoding::ExplicitLittle);
    std::vector<std::string> texts;
    std::vector<std::string> binaries;
    for (const std::vector<std::string>& listing :
         {std::vector<std::string>{"a", "b", "c"}, {"c", "b", "a"}}) {
      WriteDriver(1, listing);
      converter = std::make_unique<DicomHandler>();
      Convert();
      EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"ALL.tvox", "ALL.tvoxb"}));
      texts.push_back(ReadFileText("ALL.tvox"));
      binaries.push_back(ReadFileText("ALL.tvoxb"));
    }
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(binaries[0], binaries[1]);
    EXPECT_NE(texts[0].find("\n9 15\n"), std::string::npos) << texts[0];
  }
  EXPECT_EQ(reports.Count(), 0u);
}

// Slices that can't be opened or read, or whose size differs, are left out;
// the first slice read supplies the merged header.
TEST_F(MergedRunTest, LeavesOutSlicesThatDoNotFit)
{
  WriteSlice("b", 2, 3, "10", 0);
  WriteTextFile("broken.dcm", "not a DICOM file");
  WriteSlice("c", 2, 3, "12", 10);
  WriteSlice("big", 3, 3, "14", 0);
  WriteDriver(1, {"missing", "b", "broken", "c", "big"});
  Convert();

  EXPECT_NE(log.find(" ReadFile missing\n ReadFile b\n"), std::string::npos) << log;
  EXPECT_EQ(ReadFileText("ALL.tvox"),
            MergedText("3 2 2", "9 13",
                       "0 0 0 \n1 1 1 \n1 1 1 \n1 1 1 \n0 1 2 3 4 5 10 11 12 13 14 15 "));
  std::vector<std::string> origins;
  for (const ExceptionReport& report : reports.Reports()) {
    origins.push_back(report.origin + " " + report.code);
  }
  EXPECT_EQ(origins, (std::vector<std::string>{
                         "DicomHandler::CheckFileFormat Error opening file",
                         "DicomHandler::ReadFile Not a DICOM file",
                         "DicomPhantomZSliceHeader::operator+ Error",  // voxel counts
                         "DicomPhantomZSliceHeader::operator+ Error",  // Y extent
                         "DicomHandler::CheckFileFormat Slice left out of the merge"}));
  EXPECT_NE(reports.Reports().back().description.find("big"), std::string::npos);
  EXPECT_EQ(reports.Reports().back().severity, JustWarning);
  EXPECT_EQ(handler().GetSlicesConverted(), 2);
}

// A series without Slice Location (many scanners leave it out) is placed by
// Image Position: the phantom is the one of the same slices with Slice
// Location, byte for byte, listed head first or feet first.
TEST_F(MergedRunTest, SeriesWithoutSliceLocationIsPlacedByImagePosition)
{
  WriteSlice("a", 2, 3, "10", 0);
  WriteSlice("b", 2, 3, "12", 10);
  WriteSlice("c", 2, 3, "14", 20);
  WriteDriver(1, {"a", "b", "c"});
  Convert();
  const std::string withLocation = ReadFileText("ALL.tvox");
  const std::string withLocationBinary = ReadFileText("ALL.tvoxb");

  for (const auto& [name, z, first] :
       {std::tuple{"a", "10", 0}, {"b", "12", 10}, {"c", "14", 20}}) {
    CtSlice slice = NumberedSlice(2, 3);
    for (int16_t& pixel : slice.pixels16) {
      pixel = static_cast<int16_t>(pixel + first);
    }
    slice.withSliceLocation = false;
    slice.imagePosition = std::string("-120\\-80\\") + z;
    WriteCtSlice(std::string(name) + ".dcm", slice, DicomEncoding::ExplicitLittle);
  }
  WriteDriver(1, {"c", "b", "a"});
  converter = std::make_unique<DicomHandler>();
  Convert();
  EXPECT_EQ(ReadFileText("ALL.tvox"), withLocation);
  EXPECT_EQ(ReadFileText("ALL.tvoxb"), withLocationBinary);
  EXPECT_EQ(reports.Count(), 0u);
}

// A series with a gap (10, 12, 16) is refused as it is and resampled with a
// Z spacing: layers every 1.5 mm from the first slice to the last, each the
// linear interpolation of the CT numbers of the slices around it, rounded
// (at 13: 0.75 of b and 0.25 of c, 150.25 + i gives 150 + i; at 14.5: 0.375
// of b and 0.625 of c, 225.625 + i gives 226 + i). Listed the other way the
// layers run down from the top, here onto the same grid: the same files.
TEST_F(MergedRunTest, GappedSeriesIsResampledByLinearInterpolation)
{
  WriteSlice("a", 2, 3, "10", 0);
  WriteSlice("b", 2, 3, "12", 100);
  WriteSlice("c", 2, 3, "16", 301);
  WriteDriver(1, {"a", "b", "c"});
  EXPECT_EQ(ConvertReport().failure, DicomConversionFailure::MergeRefused);
  EXPECT_TRUE(OutputFiles().empty());

  reports.Clear();
  const DicomConversionReport report = ConvertReport("", 1.5);
  EXPECT_EQ(report.failure, DicomConversionFailure::None) << report.failureText;
  EXPECT_EQ(report.slicesConverted, 3);
  EXPECT_EQ(reports.Count(), 0u);
  const std::string text = ReadFileText("ALL.tvox");
  EXPECT_EQ(text, MergedText("3 2 5", "9.25 16.75",
                             "0 0 0 \n1 1 1 \n1 1 1 \n1 1 1 \n1 1 1 \n1 1 1 \n1 1 1 \n1 1 1 \n"
                             "1 1 1 \n1 1 1 \n"
                             "0 1 2 3 4 5 75 76 77 78 79 80 150 151 152 153 154 155 "
                             "226 227 228 229 230 231 301 302 303 304 305 306 "));
  EXPECT_NE(log.find(" ReadFile b\n Layer at Z 11.5: 0.25 of slice a (Z 10) and 0.75 of slice b "
                     "(Z 12)\n ReadFile c\n Layer at Z 13: 0.75 of slice b (Z 12) and 0.25 of "
                     "slice c (Z 16)\n"),
            std::string::npos)
      << log;
  const std::string binary = ReadFileText("ALL.tvoxb");

  WriteDriver(1, {"c", "b", "a"});
  converter = std::make_unique<DicomHandler>();
  EXPECT_EQ(ConvertReport("", 1.5).slicesConverted, 3);
  EXPECT_EQ(ReadFileText("ALL.tvox"), text);
  EXPECT_EQ(ReadFileText("ALL.tvoxb"), binary);
}

// A pixel outside the field of view in either slice takes the nearer
// slice's pixel: padding is neither averaged into a CT number nor spread
// past the middle between the slices (layers every 0.5 mm from 10 to 12,
// pixel 0 padding at 10).
TEST_F(MergedRunTest, ResampledPaddingTakesTheNearerSlice)
{
  CtSlice padded = NumberedSlice(2, 3);
  padded.sliceLocation = "10";
  padded.pixelPaddingValue = -2000;
  padded.pixels16[0] = -2000;
  WriteCtSlice("a.dcm", padded, DicomEncoding::ExplicitLittle);
  WriteSlice("b", 2, 3, "12", 100);
  WriteDriver(1, {"a", "b"});
  const DicomConversionReport report = ConvertReport("", 0.5);
  ASSERT_EQ(report.failure, DicomConversionFailure::None) << report.failureText;
  EXPECT_EQ(report.outsideFieldOfView.voxels, 2);
  const std::string densities =
      "-10000 1 2 3 4 5 -10000 26 27 28 29 30 100 51 52 53 54 55 100 76 77 78 79 80 "
      "100 101 102 103 104 105 ";
  const std::string text = ReadFileText("ALL.tvox");
  ASSERT_GE(text.size(), densities.size());
  EXPECT_EQ(text.substr(text.size() - densities.size()), densities) << text;
}

// A steep rescale takes CT numbers below the mark of padding (-32768 x 3):
// such a slice with padding is written from its values as they are, the
// padding neither read past the per-value tables nor averaged into a block
// (3 x 4 pixels, padding at pixel 0, -98304 at pixel 2).
TEST_F(MergedRunTest, PaddingBesideCTNumbersBelowItsMark)
{
  CtSlice padded = NumberedSlice(3, 4);
  padded.rescaleSlope = "3";
  padded.pixelPaddingValue = -2000;
  padded.pixels16[0] = -2000;
  padded.pixels16[2] = -32768;
  WriteCtSlice("a.dcm", padded, DicomEncoding::ExplicitLittle);
  const struct
  {
    int compression;
    G4long outsideFieldOfView;
    std::string densities;
  } cases[] = {{1, 1, "-10000 3 -1 9 \n12 15 18 21 \n24 27 30 33 \n"}, {2, 0, "10 -1 "}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.compression);
    WriteDriver(each.compression, {"a"});
    const DicomConversionReport report = ConvertReport();
    ASSERT_EQ(report.failure, DicomConversionFailure::None) << report.failureText;
    EXPECT_EQ(report.outsideFieldOfView.voxels, each.outsideFieldOfView);
    EXPECT_EQ(report.outsideCalibration.voxels, 1);
    const std::string text = ReadFileText("ALL.tvox");
    ASSERT_GE(text.size(), each.densities.size());
    EXPECT_EQ(text.substr(text.size() - each.densities.size()), each.densities) << text;
  }
}

// Resampling takes the slices in their listed order: a listing that turns
// back in Z is refused, naming the slices; without merging the option is
// refused before anything is read, and so is a spacing no slice can have.
TEST_F(MergedRunTest, ResamplingRefusesWhatItCannotDo)
{
  WriteSlice("a", 2, 3, "10", 0);
  WriteSlice("b", 2, 3, "12", 100);
  WriteSlice("c", 2, 3, "16", 301);
  WriteDriver(1, {"a", "c", "b"});
  const DicomConversionReport turned = ConvertReport("", 1.5);
  EXPECT_EQ(turned.failure, DicomConversionFailure::MergeRefused);
  EXPECT_EQ(turned.failureText.rfind("slice b (Z 12) is listed after slice c (Z 16) in a listing "
                                     "that runs up in Z",
                                     0),
            0u)
      << turned.failureText;
  EXPECT_TRUE(OutputFiles().empty());
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].code, "Slices not in Z order");

  for (const double spacing : {0., -1., 1e9}) {
    const DicomConversionReport bad = ConvertReport("", spacing);
    EXPECT_EQ(bad.failure, DicomConversionFailure::BadOption);
    EXPECT_NE(bad.failureText.find("must lie between 0.001 and 1000 mm"), std::string::npos);
  }
  unsetenv("DICOM_MERGE_ZSLICES");
  const DicomConversionReport perSlice = ConvertReport("", 1.5);
  EXPECT_EQ(perSlice.failure, DicomConversionFailure::BadOption);
  EXPECT_TRUE(perSlice.slices.empty());
  EXPECT_TRUE(OutputFiles().empty());
}

// A feet-first series gives Slice Locations that run against its slice
// normal (-Z): the slices are placed by Image Position, and that is said
// once per series, not for every slice.
TEST_F(MergedRunTest, ReversedSliceLocationIsSaidOncePerSeries)
{
  const struct
  {
    const char* name;
    const char* z;
    const char* series;
  } slices[] = {{"a", "10", "1.2.3.1"},
                {"b", "12", "1.2.3.1"},
                {"c", "14", "1.2.3.1"},
                {"d", "16", "1.2.3.2"},
                {"e", "18", "1.2.3.2"}};
  std::vector<std::string> names;
  for (const auto& slice : slices) {
    CtSlice feetFirst = NumberedSlice(2, 3);
    feetFirst.imageOrientation = "-1\\0\\0\\0\\1\\0";
    feetFirst.imagePosition = std::string("0\\0\\") + slice.z;
    feetFirst.sliceLocation = slice.z;
    feetFirst.seriesInstanceUID = slice.series;
    WriteCtSlice(std::string(slice.name) + ".dcm", feetFirst, DicomEncoding::ExplicitLittle);
    names.push_back(slice.name);
  }
  WriteDriver(1, names);
  const DicomConversionReport report = ConvertReport();
  EXPECT_EQ(report.slicesConverted, 5) << report.failureText;
  EXPECT_NE(ReadFileText("ALL.tvox").find("\n-19 -9\n"), std::string::npos);
  std::vector<std::string> told;
  for (const ExceptionReport& warning : reports.Reports()) {
    EXPECT_EQ(warning.code, "Slice Location disagrees");
    told.push_back(warning.description.substr(0, warning.description.find(':')));
  }
  EXPECT_EQ(told, (std::vector<std::string>{"a.dcm", "d.dcm"}));
  EXPECT_NE(reports.Reports()[0].description.find("runs against the slice normal"),
            std::string::npos);
}

// A stack whose Image Positions drift within the image plane is sheared (a
// tilt the files need not give) and is refused; the drift of rounded
// decimal strings is not.
TEST_F(MergedRunTest, ShearedStackIsRefused)
{
  const struct
  {
    std::string position;  // slice b's, above slice a at 0\0\10
    bool merged;
  } cases[] = {{"0.04\\0\\12", true}, {"0\\2.5\\12", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    reports.Clear();
    std::remove("ALL.tvox");
    std::remove("ALL.tvoxb");
    WriteSlice("a", 2, 3, "10", 0);
    CtSlice slice = NumberedSlice(2, 3);
    slice.sliceLocation = "12";
    slice.imagePosition = c.position;
    WriteCtSlice("b.dcm", slice, DicomEncoding::ExplicitLittle);
    WriteDriver(1, {"a", "b"});
    converter = std::make_unique<DicomHandler>();
    const DicomConversionReport report = ConvertReport();
    if (c.merged) {
      EXPECT_EQ(report.slicesConverted, 2);
      EXPECT_EQ(reports.Count(), 0u);
      continue;
    }
    EXPECT_EQ(report.failure, DicomConversionFailure::MergeRefused);
    EXPECT_NE(report.failureText.find("lies 0 mm along the rows and 2.5 mm along the columns"),
              std::string::npos)
        << report.failureText;
    EXPECT_TRUE(OutputFiles().empty());
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].code, "Slice not axial");
  }
}

// Per slice, a file without Slice Thickness takes the distance to its
// neighbours in Data.dat (the mean of both where it has two), and says so;
// a file with one keeps its own.
TEST_F(ConversionRunTest, SliceWithoutThicknessTakesTheDistanceToItsNeighbours)
{
  for (const auto& [name, location, thickness] :
       {std::tuple{"a", "10", ""}, {"b", "12", ""}, {"c", "16", "2"}}) {
    CtSlice slice = NumberedSlice(2, 3);
    slice.sliceLocation = location;
    slice.sliceThickness = thickness;
    WriteCtSlice(std::string(name) + ".dcm", slice, DicomEncoding::ExplicitLittle);
  }
  WriteDriver(1, {"a", "b", "c"});
  const DicomConversionReport report = ConvertReport();
  EXPECT_EQ(report.slicesConverted, 3);
  for (const auto& [file, z] :
       {std::pair{"a.tvox", "9 11"}, {"b.tvox", "10.5 13.5"}, {"c.tvox", "15 17"}}) {
    EXPECT_EQ(AfterLines(ReadFileText(file), 6).rfind(std::string(z) + "\n", 0), 0u) << file;
  }
  std::vector<std::string> said;
  for (const ExceptionReport& warning : reports.Reports()) {
    EXPECT_EQ(warning.code, "Missing attribute");
    said.push_back(warning.description);
  }
  EXPECT_EQ(said, (std::vector<std::string>{
                      "a.dcm has no Slice Thickness (0018,0050): its phantom is 2 mm thick, the "
                      "distance to its neighbour in Data.dat (b.dcm at Z 12)",
                      "b.dcm has no Slice Thickness (0018,0050): its phantom is 3 mm thick, the "
                      "mean distance to its neighbours in Data.dat (a.dcm at Z 10, c.dcm at Z "
                      "16)"}));
}

// Slices without Pixel Spacing can't be given a size: they are skipped,
// and no phantom of zero extent is written for them.
TEST_F(ConversionRunTest, SliceWithoutPixelSpacingWritesNoPhantom)
{
  WriteSlice("a", 2, 3, "10", 0);
  CtSlice unsized = NumberedSlice(2, 3);
  unsized.pixelSpacing = "";
  WriteCtSlice("b.dcm", unsized, DicomEncoding::ExplicitLittle);
  WriteDriver(1, {"b", "a"});
  const DicomConversionReport report = ConvertReport();
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"a.tvox", "a.tvoxb"}));
  ASSERT_EQ(report.slices.size(), 2u);
  EXPECT_EQ(report.slices[0].outcome, DicomSliceOutcome::Unreadable);
  EXPECT_NE(report.slices[0].reason.find("b.dcm has no Pixel Spacing"), std::string::npos);
  EXPECT_EQ(report.slicesConverted, 1);
}

struct NotAxialCase
{
  const char* name;
  std::string orientation;
  std::string tilt;
  std::string mentions;
};

void PrintTo(const NotAxialCase& c, std::ostream* os)
{
  *os << c.name;
}

class NotAxialRunTest : public ConversionRunTest, public ::testing::WithParamInterface<NotAxialCase>
{
 protected:
  // Slice a is axial, b is not.
  void WriteSeries() const
  {
    WriteSlice("a", 2, 3, "10", 0);
    CtSlice slice = NumberedSlice(2, 3);
    slice.sliceLocation = "12";
    slice.imagePosition = std::string();  // Slice Location alone places it
    slice.imageOrientation = GetParam().orientation;
    slice.gantryTilt = GetParam().tilt;
    WriteCtSlice("b.dcm", slice, DicomEncoding::ExplicitLittle);
    WriteDriver(1, {"a", "b"});
  }
};

// An oblique or tilted slice is converted on its own, with a warning; merged,
// the stack is no box of voxels and is refused: nothing is written.
TEST_P(NotAxialRunTest, IsWarnedPerSliceAndRefusedMerged)
{
  WriteSeries();
  const DicomConversionReport perSlice = ConvertReport();
  EXPECT_EQ(perSlice.failure, DicomConversionFailure::None);
  EXPECT_EQ(perSlice.slicesConverted, 2);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].code, "Slice not axial");
  EXPECT_EQ(reports.Reports()[0].severity, JustWarning);
  EXPECT_EQ(reports.Reports()[0].description.rfind("b.dcm: ", 0), 0u);
  EXPECT_NE(reports.Reports()[0].description.find(GetParam().mentions), std::string::npos)
      << reports.Reports()[0].description;

  for (const char* file : {"a.tvox", "a.tvoxb", "b.tvox", "b.tvoxb"}) {
    std::remove(file);
  }
  reports.Clear();
  setenv("DICOM_MERGE_ZSLICES", "1", 1);
  converter = std::make_unique<DicomHandler>();
  const DicomConversionReport merged = ConvertReport();
  EXPECT_EQ(merged.failure, DicomConversionFailure::MergeRefused);
  EXPECT_NE(merged.failureText.find("slice b can't be merged"), std::string::npos)
      << merged.failureText;
  EXPECT_NE(merged.failureText.find(GetParam().mentions), std::string::npos);
  // What can be done instead.
  EXPECT_NE(merged.failureText.find("without --merge"), std::string::npos);
  EXPECT_NE(merged.failureText.find("plastimatch resample"), std::string::npos);
  ASSERT_EQ(merged.slices.size(), 2u);
  EXPECT_EQ(merged.slices[1].outcome, DicomSliceOutcome::LeftOutOfMerge);
  EXPECT_TRUE(OutputFiles().empty());
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].code, "Slice not axial");
  EXPECT_EQ(reports.Reports()[0].severity, FatalException);
}

INSTANTIATE_TEST_SUITE_P(
    Series, NotAxialRunTest,
    ::testing::Values(NotAxialCase{"Oblique", "1\\0\\0\\0\\0.8660254\\-0.5", "", "is not axial"},
                      NotAxialCase{"Tilted", "1\\0\\0\\0\\1\\0", "-12.5",
                                   "gantry is tilted by -12.5 degrees"}),
    [](const ::testing::TestParamInfo<NotAxialCase>& info) { return info.param.name; });

TEST_F(MergedRunTest, NoSliceReadWritesNothing)
{
  WriteDriver(1, {"missing"});
  Convert();
  ASSERT_EQ(reports.Count(), 2u);
  EXPECT_EQ(reports.Reports()[0].code, "Error opening file");
  EXPECT_EQ(reports.Reports()[1].severity, JustWarning);
  EXPECT_NE(reports.Reports()[1].description.find("no slice could be read"), std::string::npos);
  EXPECT_TRUE(OutputFiles().empty());
}
}  // namespace

namespace
{
// Everything a run wrote in the current directory, by file name.
std::map<std::string, std::string> FolderFiles()
{
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != "Data.dat" && name != "CT2Density.dat" && entry.path().extension() != ".dcm") {
      files[name] = ReadFileText(name);
    }
  }
  return files;
}

class ReusedHandlerTest : public ConversionRunTest, public ::testing::WithParamInterface<bool>
{
 protected:
  // Folder A: five materials, a calibration that doubles, a slice with a
  // rescale, Slice Thickness 5 and its own size, and a step-API read of a
  // slice with still other attributes. Folder B: three materials, the
  // identity calibration, slices without a rescale, so
  // that anything kept from A would show in B's files.
  static void WriteFolderA()
  {
    fs::create_directory("A");
    const CurrentDirectory in("A");
    WriteTextFile("CT2Density.dat", "2\n-10000 -20000\n10000 20000\n");
    CtSlice slice = NumberedSlice(4, 4);
    slice.rescaleIntercept = "-7";
    slice.rescaleSlope = "3";
    slice.sliceThickness = "5";
    slice.sliceLocation = "40";
    WriteCtSlice("a.dcm", slice, DicomEncoding::ExplicitBig);
    WriteTextFile("Data.dat", "1\n1\na\n5\nV 1\nW 2\nX 3\nY 4\nZ 100000\n");
  }
  static void WriteFolderB()
  {
    fs::create_directory("B");
    const CurrentDirectory in("B");
    WriteIdentityCalibration();
    for (const auto& [name, location] : {std::pair{"b1", "10"}, std::pair{"b2", "12"}}) {
      CtSlice slice = NumberedSlice(2, 3);
      slice.rescaleIntercept = "";
      slice.rescaleSlope = "";
      slice.sliceLocation = location;
      WriteCtSlice(std::string(name) + ".dcm", slice, DicomEncoding::ImplicitLittle);
    }
    WriteTextFile("Data.dat", "1\n2\nb1\nb2\n3\nLow 3\nMid 10\nHigh 100000\n");
  }
};

// A handler kept for several runs writes, in its second folder, exactly
// what a new handler writes there: no material section, calibration or
// slice attribute of the first folder (or of the steps before it) survives.
TEST_P(ReusedHandlerTest, WritesWhatANewHandlerWrites)
{
  if (GetParam()) {
    setenv("DICOM_MERGE_ZSLICES", "1", 1);
  }
  WriteFolderA();
  WriteFolderB();
  std::map<std::string, std::string> fresh;
  {
    const CurrentDirectory in("B");
    OutputCapture capture;
    DicomHandler().CheckFileFormat();
    fresh = FolderFiles();
    for (const auto& [name, bytes] : fresh) {
      fs::remove(name);
    }
  }
  ASSERT_FALSE(fresh.empty());
  DicomHandler reused;
  {
    const CurrentDirectory in("A");
    OutputCapture capture;
    std::istringstream extra("1\nExtra 7\n");
    reused.ReadMaterialIndices(extra);
    reused.CheckFileFormat();
    ASSERT_TRUE(ReadSliceBytes(reused, [] {
      CtSlice other = NumberedSlice(8, 8);
      other.rescaleIntercept = "100";
      return MakeCtSliceBytes(other, DicomEncoding::ExplicitBig);
    }()));
  }
  {
    const CurrentDirectory in("B");
    OutputCapture capture;
    reused.CheckFileFormat();
    EXPECT_EQ(FolderFiles(), fresh);
  }
  EXPECT_EQ(reused.GetMaterialBounds().size(), 3u);
  EXPECT_EQ(reused.GetSlicesConverted(), 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReusedHandlerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Merged" : "PerSlice";
                         });
}  // namespace
