// DicomHandler::Convert: a run in a folder given as an option, its report
// (slices converted and skipped with the reason, voxels, the files written,
// the reports by kind, the failure that stopped it) and the process left
// running where CheckFileFormat ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConverterTestSupport.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"
#include "TextFiles.hh"

using namespace converter_test;

namespace
{
const char* const kMaterials = "2\nLow 3\nHigh 100000\n";
const char* const kMaterialLog = "0 ReadMaterialIndices Low 3\n1 ReadMaterialIndices High 100000\n";
const char* const kIdentityCalibration = "2\n-10000 -10000\n10000 10000\n";

// A series folder apart from the working directory, which holds a
// calibration of its own that no run of the folder may use.
class ConversionReportTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    unsetenv("DICOM_MERGE_ZSLICES");
    WriteTextFile("CT2Density.dat", "2\n-10000 1\n10000 1\n");
  }
  void TearDown() override
  {
    unsetenv("DICOM_MERGE_ZSLICES");
    WorkDirTest::TearDown();
  }

  std::string In(const std::string& name) const { return (series.Path() / name).string(); }

  void WriteSeries(int compression, const std::vector<std::string>& slices,
                   const std::string& materials = kMaterials) const
  {
    std::string text = std::to_string(compression) + "\n" + std::to_string(slices.size()) + "\n";
    for (const std::string& slice : slices) {
      text += slice + "\n";
    }
    WriteTextFile(In("Data.dat"), text + materials);
    WriteTextFile(In("CT2Density.dat"), kIdentityCalibration);
  }

  // A slice of rows x columns pixels 0, 1, 2, ... at the location.
  void WriteSlice(const std::string& name, const std::string& location, int16_t rows = 2,
                  int16_t columns = 3) const
  {
    CtSlice slice = NumberedSlice(rows, columns);
    slice.sliceLocation = location;
    WriteCtSlice(In(name + ".dcm"), slice, DicomEncoding::ExplicitLittle);
  }

  // A slice whose elements can't be framed: a sequence of defined length
  // holding an element that is not an item.
  void WriteUnframeableSlice(const std::string& name) const
  {
    DicomWriter writer(DicomEncoding::ExplicitLittle);
    AddConverterAttributes(writer, NumberedSlice(2, 3));
    writer
        .AddBinary(0x0029, 0x1010, "SQ", {0x08, 0x00, 0x60, 0x00, 0x02, 0x00, 0x00, 0x00, 'C', 'T'})
        .AddPixelData16(NumberedSlice(2, 3).pixels16);
    writer.WriteTo(In(name + ".dcm"));
  }

  DicomConversionReport Convert(DicomConversionOptions options = {})
  {
    options.folder = series.Path().string();
    options.log = &log;
    OutputCapture capture;
    DicomConversionReport report = DicomHandler::Convert(options);
    out = capture.Out();
    err = capture.Err();
    return report;
  }

  std::vector<std::string> InSeries(const std::vector<std::string>& names) const
  {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      paths.push_back(In(name));
    }
    return paths;
  }

  static std::vector<std::string> PhantomFilesIn(const fs::path& folder)
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".tvox" || extension == ".tvoxb") {
        names.push_back(entry.path().filename().string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The same series converted by CheckFileFormat in a copy of the folder
  // made the working directory; the log it wrote to G4cout.
  std::string CheckFileFormatInCopy(const TempDir& copy) const
  {
    fs::copy(series.Path(), copy.Path(), fs::copy_options::recursive);
    for (const std::string& name : PhantomFilesIn(copy.Path())) {
      fs::remove(copy.Path() / name);
    }
    const CurrentDirectory inCopy(copy.Path());
    OutputCapture capture;
    DicomHandler handler;
    handler.CheckFileFormat();
    return capture.Out();
  }

  void ExpectSameFilesAs(const TempDir& copy) const
  {
    const std::vector<std::string> names = PhantomFilesIn(series.Path());
    ASSERT_EQ(PhantomFilesIn(copy.Path()), names);
    for (const std::string& name : names) {
      EXPECT_EQ(ReadFileText(In(name)), ReadFileText((copy.Path() / name).string())) << name;
    }
  }

  RecordingExceptionHandler reports;
  const TempDir series{"dicomphantom-series-"};
  std::ostringstream log;
  std::string out;
  std::string err;
};

struct SliceSummary
{
  std::string name;
  DicomSliceOutcome outcome;
  bool operator==(const SliceSummary& other) const
  {
    return name == other.name && outcome == other.outcome;
  }
};

void PrintTo(const SliceSummary& slice, std::ostream* os)
{
  *os << slice.name << ":" << static_cast<int>(slice.outcome);
}

std::vector<SliceSummary> Summary(const DicomConversionReport& report)
{
  std::vector<SliceSummary> slices;
  for (const DicomSliceResult& slice : report.slices) {
    slices.push_back({slice.name, slice.outcome});
  }
  return slices;
}

using Outcome = DicomSliceOutcome;

// The report of a good series, its log on the stream given and nothing on
// G4cout or in the working directory; the files are those that
// CheckFileFormat writes when the folder is the working directory.
TEST_F(ConversionReportTest, GoodSeriesIsReportedAndMatchesCheckFileFormat)
{
  WriteSlice("a", "10");
  WriteSlice("b", "12");
  WriteSeries(1, {"a", "b"});
  const DicomConversionReport report = Convert();

  EXPECT_EQ(report.failure, DicomConversionFailure::None);
  EXPECT_TRUE(report.failureText.empty());
  EXPECT_EQ(report.slicesListed, 2);
  EXPECT_EQ(Summary(report),
            (std::vector<SliceSummary>{{"a", Outcome::Converted}, {"b", Outcome::Converted}}));
  for (const DicomSliceResult& slice : report.slices) {
    EXPECT_TRUE(slice.reason.empty()) << slice.name;
  }
  EXPECT_EQ(report.slicesConverted, 2);
  EXPECT_EQ(report.voxelsWritten, 12);
  EXPECT_EQ(report.filesWritten, InSeries({"a.tvox", "a.tvoxb", "b.tvox", "b.tvoxb"}));
  EXPECT_FALSE(report.merged);
  EXPECT_TRUE(report.reportsByKind.empty());
  EXPECT_EQ(reports.Count(), 0u);

  const std::string expectedLog = std::string(kMaterialLog) +
                                  " ReadFile a\n### Writing of a.tvox ### \n"
                                  " ReadFile b\n### Writing of b.tvox ### \n";
  EXPECT_EQ(log.str(), expectedLog);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(PhantomFilesIn(".").empty());

  const TempDir copy("dicomphantom-copy-");
  EXPECT_EQ(CheckFileFormatInCopy(copy), expectedLog);
  ExpectSameFilesAs(copy);
}

// Without a log stream the progress lines go to G4cout.
TEST_F(ConversionReportTest, LogDefaultsToG4cout)
{
  WriteSlice("a", "10");
  WriteSeries(1, {"a"});
  DicomConversionOptions options;
  options.folder = series.Path().string();
  OutputCapture capture;
  const DicomConversionReport report = DicomHandler::Convert(options);
  EXPECT_EQ(report.failure, DicomConversionFailure::None);
  EXPECT_EQ(capture.Out(), std::string(kMaterialLog) + " ReadFile a\n### Writing of a.tvox ### \n");
}

// A slice file that is missing and one whose pixels are cut short are
// skipped with their reasons; the slices around them are converted.
TEST_F(ConversionReportTest, SkippedSlicesHaveTheirReasons)
{
  WriteSlice("a", "10");
  std::vector<uint8_t> bytes = MakeCtSliceBytes(NumberedSlice(2, 3), DicomEncoding::ExplicitLittle);
  bytes.resize(bytes.size() - 4);
  WriteBytesFile(In("c.dcm"), bytes);
  WriteSlice("d", "16");
  WriteSeries(1, {"a", "b", "c", "d"});
  const DicomConversionReport report = Convert();

  EXPECT_EQ(report.failure, DicomConversionFailure::None);
  EXPECT_EQ(Summary(report), (std::vector<SliceSummary>{{"a", Outcome::Converted},
                                                        {"b", Outcome::FileMissing},
                                                        {"c", Outcome::Unreadable},
                                                        {"d", Outcome::Converted}}));
  EXPECT_EQ(report.slices[1].reason, "b.dcm can't be opened: No such file or directory");
  ASSERT_EQ(reports.Count(), 2u);
  EXPECT_EQ(reports.Reports()[0].code, "Error opening file");
  EXPECT_EQ(reports.Reports()[1].code, "Truncated pixel data");
  EXPECT_EQ(report.slices[2].reason, reports.Reports()[1].description);
  EXPECT_NE(report.slices[2].reason.find("c.dcm"), std::string::npos);
  EXPECT_EQ(report.slicesListed, 4);
  EXPECT_EQ(report.slicesConverted, 2);
  EXPECT_EQ(report.voxelsWritten, 12);
  EXPECT_EQ(report.filesWritten, InSeries({"a.tvox", "a.tvoxb", "d.tvox", "d.tvoxb"}));
  EXPECT_NE(log.str().find(" ReadFile b\n ReadFile c\n"), std::string::npos) << log.str();
}

// Unblocks a run that opens the FIFO for reading (an open that waits for a
// writer) if it has not ended within the time given, so that such a fault
// fails the test instead of holding it forever.
class FifoWatchdog
{
 public:
  FifoWatchdog(std::string fifoPath, std::chrono::seconds patience)
      : path(std::move(fifoPath)), thread([this, patience] { Watch(patience); })
  {
  }
  ~FifoWatchdog()
  {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    ended.notify_one();
    thread.join();
  }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;
  bool Fired() const { return fired; }

 private:
  void Watch(std::chrono::seconds patience)
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (ended.wait_for(lock, patience, [this] { return done; })) {
      return;
    }
    fired = true;
    // Opening the writing end lets a waiting reader's open return; closing
    // it gives that reader the end of the file.
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
      close(writer);
    }
  }

  std::string path;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::atomic<bool> fired{false};
  std::thread thread;
};

// A slice path that names a FIFO or a folder is refused without being
// opened (a FIFO's open would wait for a writer), with the file's name and
// what it is; the slices around it are converted.
TEST_F(ConversionReportTest, SlicesThatAreNoRegularFilesAreNotOpened)
{
  WriteSlice("a", "10");
  ASSERT_EQ(mkfifo(In("b.dcm").c_str(), 0600), 0);
  fs::create_directory(In("c.dcm"));
  WriteSlice("d", "16");
  WriteSeries(1, {"a", "b", "c", "d"});
  DicomConversionReport report;
  {
    const FifoWatchdog watchdog(In("b.dcm"), std::chrono::seconds(20));
    report = Convert();
    EXPECT_FALSE(watchdog.Fired()) << "the run waited on the FIFO";
  }
  EXPECT_EQ(Summary(report), (std::vector<SliceSummary>{{"a", Outcome::Converted},
                                                        {"b", Outcome::FileMissing},
                                                        {"c", Outcome::FileMissing},
                                                        {"d", Outcome::Converted}}));
  ASSERT_EQ(reports.Count(), 2u);
  const char* const kinds[] = {"b.dcm is a FIFO", "c.dcm is a folder"};
  for (std::size_t i = 0; i < 2; ++i) {
    const ExceptionReport& refusal = reports.Reports()[i];
    EXPECT_EQ(refusal.origin, "DicomHandler::ReadFile");
    EXPECT_EQ(refusal.code, "Not a regular file");
    EXPECT_EQ(refusal.severity, FatalException);
    EXPECT_EQ(refusal.description.rfind(kinds[i], 0), 0u) << refusal.description;
    EXPECT_EQ(report.slices[i + 1].reason, refusal.description);
  }
  EXPECT_EQ(report.filesWritten, InSeries({"a.tvox", "a.tvoxb", "d.tvox", "d.tvoxb"}));
  EXPECT_NE(log.str().find(" ReadFile c\n ReadFile d\n"), std::string::npos) << log.str();
}

struct MergeCase
{
  const char* name;
  const char* variable;  // nullptr: unset
  std::optional<bool> option;
  bool merged;
};

void PrintTo(const MergeCase& c, std::ostream* os)
{
  *os << c.name;
}

class MergeOptionTest : public ConversionReportTest, public ::testing::WithParamInterface<MergeCase>
{
};

// The option decides over the environment; unset, the environment decides.
TEST_P(MergeOptionTest, ChoosesTheOutput)
{
  if (GetParam().variable != nullptr) {
    setenv("DICOM_MERGE_ZSLICES", GetParam().variable, 1);
  }
  WriteSlice("a", "10");
  WriteSlice("b", "12");
  WriteSlice("c", "14");
  WriteSeries(1, {"a", "b", "c"});
  DicomConversionOptions options;
  options.merge = GetParam().option;
  const DicomConversionReport report = Convert(options);

  EXPECT_EQ(report.failure, DicomConversionFailure::None);
  EXPECT_EQ(report.merged, GetParam().merged);
  EXPECT_EQ(report.slicesConverted, 3);
  EXPECT_EQ(report.voxelsWritten, 18);
  EXPECT_EQ(Summary(report),
            (std::vector<SliceSummary>{
                {"a", Outcome::Converted}, {"b", Outcome::Converted}, {"c", Outcome::Converted}}));
  const std::vector<std::string> expected =
      GetParam().merged ? InSeries({"ALL.tvox", "ALL.tvoxb"})
                        : InSeries({"a.tvox", "a.tvoxb", "b.tvox", "b.tvoxb", "c.tvox", "c.tvoxb"});
  EXPECT_EQ(report.filesWritten, expected);
  EXPECT_EQ(reports.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MergeOptionTest,
    ::testing::Values(MergeCase{"OptionWithoutVariable", nullptr, true, true},
                      MergeCase{"OptionOffOverVariable", "1", false, false},
                      MergeCase{"VariableWhenNoOption", "1", std::nullopt, true},
                      MergeCase{"NeitherOption", nullptr, std::nullopt, false}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

// Merged files are the bytes CheckFileFormat writes with the variable set.
TEST_F(ConversionReportTest, MergedByOptionMatchesTheVariable)
{
  WriteSlice("a", "10");
  WriteSlice("b", "12");
  WriteSeries(1, {"a", "b"});
  DicomConversionOptions options;
  options.merge = true;
  Convert(options);
  const TempDir copy("dicomphantom-copy-");
  setenv("DICOM_MERGE_ZSLICES", "1", 1);
  CheckFileFormatInCopy(copy);
  ExpectSameFilesAs(copy);
}

// The compression option stands for the factor of Data.dat: the files are
// those of a Data.dat that gives it.
TEST_F(ConversionReportTest, CompressionOverridesDataDat)
{
  WriteSlice("a", "10", 4, 6);
  WriteSeries(2, {"a"});
  const TempDir copy("dicomphantom-copy-");
  CheckFileFormatInCopy(copy);
  WriteSeries(1, {"a"});
  DicomConversionOptions options;
  options.compression = 2;
  const DicomConversionReport report = Convert(options);
  EXPECT_EQ(report.failure, DicomConversionFailure::None);
  EXPECT_EQ(report.voxelsWritten, 6);
  ExpectSameFilesAs(copy);
}

// A compression the files can't hold is refused before anything is read.
TEST_F(ConversionReportTest, CompressionOutOfRangeIsRefused)
{
  WriteSlice("a", "10");
  WriteSeries(1, {"a"});
  const std::vector<std::pair<G4int, std::string>> cases = {
      {0, "the compression option is 0: it must be at least 1"},
      {-3, "the compression option is -3: it must be at least 1"},
      {32768, "the compression option is 32768: it is beyond 16 bits"}};
  for (const auto& [compression, mentions] : cases) {
    DicomConversionOptions options;
    options.compression = compression;
    const DicomConversionReport report = Convert(options);
    EXPECT_EQ(report.failure, DicomConversionFailure::BadOption) << compression;
    EXPECT_NE(report.failureText.find(mentions), std::string::npos) << report.failureText;
    EXPECT_TRUE(report.slices.empty());
    EXPECT_EQ(log.str(), "");
  }
  EXPECT_TRUE(PhantomFilesIn(series.Path()).empty());
  EXPECT_EQ(reports.Count(), 0u);
}

// An option that does not fit a slice's image stops the run at that slice.
TEST_F(ConversionReportTest, CompressionOptionLargerThanTheImageIsAFailure)
{
  WriteSlice("a", "10", 4, 6);
  WriteSeries(1, {"a"});
  DicomConversionOptions options;
  options.compression = 4;
  const DicomConversionReport report = Convert(options);
  EXPECT_EQ(report.failure, DicomConversionFailure::BadOption);
  EXPECT_NE(report.failureText.find("the compression option is 4 and slice a has 4 rows and 6 "
                                    "columns: it is not smaller than the 4 rows"),
            std::string::npos)
      << report.failureText;
  EXPECT_EQ(Summary(report), (std::vector<SliceSummary>{{"a", Outcome::NotWritten}}));
  EXPECT_TRUE(PhantomFilesIn(series.Path()).empty());
}

// A stack with a gap (slices at 10, 12 and 16, listed 10, 16, 12) stops the
// run once every slice is read: nothing is written, and the failure names
// the two slices, their distance and what the user can do.
TEST_F(ConversionReportTest, RefusedMergeIsAFailureNamingTheSlices)
{
  WriteSlice("a", "10");
  WriteSlice("c", "16");
  WriteSlice("b", "12");
  WriteSeries(1, {"a", "c", "b"});
  DicomConversionOptions options;
  options.merge = true;
  const DicomConversionReport report = Convert(options);
  EXPECT_EQ(report.failure, DicomConversionFailure::MergeRefused);
  const std::string why =
      "slices b (Z 12) and c (Z 16) are 4 mm apart where the series' slices are 2 mm apart (1 "
      "slice is missing)";
  EXPECT_EQ(report.failureText.rfind(why, 0), 0u) << report.failureText;
  EXPECT_NE(report.failureText.find("--z-spacing"), std::string::npos) << report.failureText;
  EXPECT_EQ(Summary(report), (std::vector<SliceSummary>{{"a", Outcome::NotWritten},
                                                        {"c", Outcome::NotWritten},
                                                        {"b", Outcome::NotWritten}}));
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].code, "Slices unevenly spaced");
  EXPECT_EQ(reports.Reports()[0].description, report.failureText);
  EXPECT_EQ(report.slicesConverted, 0);
  EXPECT_TRUE(PhantomFilesIn(series.Path()).empty());
}

// Other stacks of no even spacing: what the refusal names. A slice may lie
// 1 % of the spacing (0.02 mm here) off its layer's centre, so that
// distances may be off by twice that, but not add up to more.
TEST_F(ConversionReportTest, UnevenStacksAreRefusedNamingWhy)
{
  struct Case
  {
    std::vector<std::string> locations;
    std::string why;  // how the failure begins
  };
  const Case cases[] = {
      {{"10", "12", "14.5", "16.5"},
       "slices s1 (Z 12) and s2 (Z 14.5) are 2.5 mm apart where the series' slices are 2 mm "
       "apart:"},
      {{"10", "10.005", "12"}, "slices s0 and s1 lie at one Z, 10 and 10.005:"},
      {{"10", "12", "14", "16", "18.019", "20.038", "22.057", "24.076"},
       "slice s2 (Z 14) lies 0.0217143 mm off its layer's centre 14.0217 in the even "
       "spacing of 2.01086 mm from slice s0 (Z 10) to slice s7 (Z 24.076):"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    reports.Clear();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.locations.size(); ++i) {
      names.push_back("s" + std::to_string(i));
      WriteSlice(names.back(), c.locations[i]);
    }
    WriteSeries(1, names);
    DicomConversionOptions options;
    options.merge = true;
    const DicomConversionReport report = Convert(options);
    EXPECT_EQ(report.failure, DicomConversionFailure::MergeRefused);
    EXPECT_EQ(report.failureText.rfind(c.why, 0), 0u) << report.failureText;
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_TRUE(PhantomFilesIn(series.Path()).empty());
  }
  // Within the tolerance the stack is even: 10, 12.015, 14.
  WriteSlice("s1", "12.015");
  WriteSeries(1, {"s0", "s1", "s2"});
  DicomConversionOptions options;
  options.merge = true;
  EXPECT_EQ(Convert(options).slicesConverted, 3);
}

// No Data.dat: the usage text as CheckFileFormat writes it, the failure in
// the report, and the process goes on.
TEST_F(ConversionReportTest, MissingDataDatIsAFailureNotAnEnd)
{
  WriteTextFile(In("CT2Density.dat"), kIdentityCalibration);
  const DicomConversionReport report = Convert();
  EXPECT_EQ(report.failure, DicomConversionFailure::DriverFileMissing);
  EXPECT_FALSE(report.failureText.empty());
  EXPECT_EQ(
      err,
      "\nTomoxel needs Data.dat :\n\tFirst line: number of image pixel for a voxel (G4Box)\n\t"
      "Second line: number of images (CT slices) to read\n\tEach following line contains the "
      "name of a Dicom image except for the .dcm extension\n");
  EXPECT_EQ(report.slicesListed, 0);
  EXPECT_TRUE(report.slices.empty());
  EXPECT_TRUE(report.filesWritten.empty());
  EXPECT_EQ(log.str(), "");
}

// A Data.dat that does not begin with its two numbers: the report's
// description is the failure's text.
TEST_F(ConversionReportTest, UnusableDataDatIsAFailure)
{
  WriteTextFile(In("Data.dat"), "1\nmany\n");
  WriteTextFile(In("CT2Density.dat"), kIdentityCalibration);
  const DicomConversionReport report = Convert();
  EXPECT_EQ(report.failure, DicomConversionFailure::DriverFileUnusable);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(report.failureText, reports.Reports()[0].description);
  ASSERT_EQ(report.reportsByKind.size(), 1u);
  EXPECT_EQ(report.reportsByKind[0].code, "Bad Data.dat");
  EXPECT_EQ(report.reportsByKind[0].severity, FatalErrorInArgument);
  EXPECT_EQ(report.reportsByKind[0].count, 1);
}

struct FramingCase
{
  const char* name;
  bool merge;
};

void PrintTo(const FramingCase& c, std::ostream* os)
{
  *os << c.name;
}

class FramingFailureTest : public ConversionReportTest,
                           public ::testing::WithParamInterface<FramingCase>
{
};

// A slice that can't be framed stops the run there, with the message the
// process used to end with; nothing after it is read, no merged file is
// written, and the process goes on.
TEST_P(FramingFailureTest, StopsTheRunAndReportsIt)
{
  WriteSlice("a", "10");
  WriteUnframeableSlice("b");
  WriteSlice("c", "14");
  WriteSeries(1, {"a", "b", "c"});
  DicomConversionOptions options;
  options.merge = GetParam().merge;
  const DicomConversionReport report = Convert(options);

  EXPECT_EQ(report.failure, DicomConversionFailure::DicomFraming);
  EXPECT_NE(report.failureText.find("b.dcm"), std::string::npos);
  // The converter's line, naming the slice and where its framing broke.
  EXPECT_EQ(err.rfind("Function read_defined_nested() failed! b.dcm: ", 0), 0u) << err;
  EXPECT_NE(err.find("(at byte "), std::string::npos) << err;
  EXPECT_EQ(Lines(err).size(), 1u) << err;
  const Outcome first = GetParam().merge ? Outcome::NotWritten : Outcome::Converted;
  EXPECT_EQ(Summary(report), (std::vector<SliceSummary>{{"a", first}, {"b", Outcome::Unreadable}}));
  EXPECT_EQ(log.str().find(" ReadFile c"), std::string::npos);
  const std::vector<std::string> expected =
      GetParam().merge ? std::vector<std::string>{} : InSeries({"a.tvox", "a.tvoxb"});
  EXPECT_EQ(report.filesWritten, expected);
  EXPECT_EQ(report.slicesConverted, GetParam().merge ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, FramingFailureTest,
                         ::testing::Values(FramingCase{"PerSlice", false},
                                           FramingCase{"Merged", true}),
                         [](const ::testing::TestParamInfo<FramingCase>& info) {
                           return info.param.name;
                         });

// CheckFileFormat still ends the process at the slice that can't be
// framed, after the files of the slices before it.
TEST_F(ConversionReportTest, CheckFileFormatStillEndsAtAFramingFailure)
{
  WriteSlice("a", "10");
  WriteUnframeableSlice("b");
  WriteSlice("c", "14");
  WriteSeries(1, {"a", "b", "c"});
  const CurrentDirectory inSeries(series.Path());
  EXPECT_EXIT(
      {
        DicomHandler handler;
        handler.CheckFileFormat();
      },
      ::testing::ExitedWithCode(246), LiteralRegex("Function read_defined_nested() failed!"));
  EXPECT_EQ(PhantomFilesIn("."), (std::vector<std::string>{"a.tvox", "a.tvoxb"}));
}

// The kinds and counts of a report, as (code, severity) -> count.
using Kinds = std::map<std::pair<std::string, G4ExceptionSeverity>, G4int>;

Kinds KindsOf(const DicomConversionReport& report)
{
  Kinds counted;
  for (const DicomReportCount& kind : report.reportsByKind) {
    EXPECT_EQ(counted.count({kind.code, kind.severity}), 0u) << kind.code << " listed twice";
    counted[{kind.code, kind.severity}] = kind.count;
  }
  return counted;
}

Kinds KindsReceived(const RecordingExceptionHandler& handler)
{
  Kinds received;
  for (const ExceptionReport& report : handler.Reports()) {
    ++received[{report.code, report.severity}];
  }
  return received;
}

// Every report of a run is counted by kind, as the exception handler
// received them: here a slice without Modality and Slice Location, and
// densities above the last bound.
TEST_F(ConversionReportTest, ReportsAreCountedByKind)
{
  WriteSlice("a", "10");
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.AddText(0x0018, 0x0050, "DS", "2")
      .AddUS(0x0028, 0x0010, 2)
      .AddUS(0x0028, 0x0011, 3)
      .AddText(0x0028, 0x0030, "DS", "0.5")
      .AddPixelData16(NumberedSlice(2, 3).pixels16);
  writer.WriteTo(In("b.dcm"));
  WriteSeries(1, {"a", "b"}, "1\nLow 3\n");
  const DicomConversionReport report = Convert();

  EXPECT_EQ(report.failure, DicomConversionFailure::None);
  const Kinds counted = KindsOf(report);
  EXPECT_EQ(counted, KindsReceived(reports));
  EXPECT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted.at({"Missing attribute", JustWarning}), 2);
  const std::string above =
      "Density is bigger than maximum in density in 'Data.dat'file. It will result in too big "
      "material index";
  EXPECT_GT(counted.count({above, JustWarning}), 0u);
}

// The calibration is the folder's, loaded within the run: its absence is
// the run's first report.
TEST_F(ConversionReportTest, MissingCalibrationOfTheFolderIsCounted)
{
  WriteSlice("a", "10");
  WriteSeries(1, {"a"});
  fs::remove(In("CT2Density.dat"));
  const DicomConversionReport report = Convert();
  EXPECT_EQ(KindsOf(report), KindsReceived(reports));
  ASSERT_FALSE(report.reportsByKind.empty());
  EXPECT_EQ(report.reportsByKind[0].code, "Calibration file missing");
  EXPECT_EQ(report.reportsByKind[0].count, 1);
}

// A calibration the run can't trust is the report's to tell: the run goes
// on with the table read (here, none: every density -1), as it always has,
// and the report says what was wrong and where; a usable one says nothing.
TEST_F(ConversionReportTest, CalibrationStateIsReported)
{
  WriteSlice("a", "10");
  WriteSeries(1, {"a"});
  const DicomConversionReport usable = Convert();
  EXPECT_EQ(usable.calibration, DicomCalibrationState::Usable);
  EXPECT_EQ(usable.calibrationText, "");

  WriteTextFile(In("CT2Density.dat"), "2\n-10000;-10000\n10000;10000\n");
  const DicomConversionReport unusable = Convert();
  EXPECT_EQ(unusable.calibration, DicomCalibrationState::Unusable);
  EXPECT_NE(unusable.calibrationText.find("line 2 holds \"-10000;-10000\" where the CT number of "
                                          "point 1 stands"),
            std::string::npos)
      << unusable.calibrationText;
  EXPECT_EQ(unusable.slicesConverted, 1);
  EXPECT_NE(ReadFileText(In("a.tvox")).find("-1 -1 -1 "), std::string::npos);
}

// Another run's counts do not leak into a report: each Convert counts its own.
TEST_F(ConversionReportTest, EachRunCountsItsOwnReports)
{
  WriteSlice("a", "10");
  WriteSeries(1, {"a"}, "1\nLow 3\n");
  const DicomConversionReport first = Convert();
  const DicomConversionReport second = Convert();
  ASSERT_FALSE(first.reportsByKind.empty());
  ASSERT_EQ(second.reportsByKind.size(), first.reportsByKind.size());
  for (std::size_t i = 0; i < first.reportsByKind.size(); ++i) {
    EXPECT_EQ(second.reportsByKind[i].count, first.reportsByKind[i].count);
  }
}
// Voxels a Geant4 host can't use. The calibration covers CT numbers 0 to 99
// (density CT / 100; 100 itself lies outside), the last material bound is
// 0.75: CT numbers 75 to 99 are past the materials. Slice "b" holds densities
// -1 only (its tables can be written in one pass), "a" both kinds (block
// after block), "c" a CT number of 90000, beyond what the per-value tables
// hold (formed voxel by voxel). Every voxel counts once, not once per file.
const char* const kUnusableCalibration = "2\n0 0\n100 1\n";
const char* const kUnusableMaterials = "2\nLow 0.5\nHigh 0.75\n";

struct UnusableCase
{
  const char* name;
  int compression;
  bool merge;
  // The binary files can't be created (a folder has their names): the text
  // files' blocks are then written on their own.
  bool binaryBlocked;
  DicomUnusableVoxels outside;
  DicomUnusableVoxels past;
};

void PrintTo(const UnusableCase& c, std::ostream* os)
{
  *os << c.name;
}

class UnusableVoxelsTest : public ConversionReportTest,
                           public ::testing::WithParamInterface<UnusableCase>
{
 protected:
  // A 4 x 4 slice of the raw pixels, row 0 first.
  void WriteSquareSlice(const std::string& name, const std::string& location,
                        const std::vector<int16_t>& raw, const std::string& slope = "1") const
  {
    CtSlice slice;
    slice.rows = 4;
    slice.columns = 4;
    slice.rescaleIntercept = "0";
    slice.rescaleSlope = slope;
    slice.sliceLocation = location;
    slice.pixels16 = raw;
    WriteCtSlice(In(name + ".dcm"), slice, DicomEncoding::ExplicitLittle);
  }
};

void ExpectUnusable(const DicomUnusableVoxels& counted, const DicomUnusableVoxels& expected)
{
  EXPECT_EQ(counted.voxels, expected.voxels);
  EXPECT_EQ(counted.lowestCTNumber, expected.lowestCTNumber);
  EXPECT_EQ(counted.highestCTNumber, expected.highestCTNumber);
  EXPECT_FLOAT_EQ(static_cast<float>(counted.lowestDensity),
                  static_cast<float>(expected.lowestDensity));
  EXPECT_FLOAT_EQ(static_cast<float>(counted.highestDensity),
                  static_cast<float>(expected.highestDensity));
}

TEST_P(UnusableVoxelsTest, AreCountedOnceEachWithTheirRanges)
{
  const UnusableCase& c = GetParam();
  // Block averages of 2 x 2 (truncated): 0 40 30 -12.
  WriteSquareSlice("b", "10", {0, 10, 20, 30, -50, 40, 50, 60, 70, 10, 10, 10, 20, 20, 20, -90});
  // Block averages: 23 56 80 -42.
  WriteSquareSlice("a", "12",
                   {-5, 10, 20, 30, 40, 50, 85, 90, 100, 200, 60, 70, 10, 10, -100, -200});
  // Slope 3: CT numbers 90000 and 30; block averages 22522 30 30 30.
  std::vector<int16_t> far(16, 10);
  far[0] = 30000;
  WriteSquareSlice("c", "14", far, "3");
  WriteSeries(c.compression, {"b", "a", "c"}, kUnusableMaterials);
  WriteTextFile(In("CT2Density.dat"), kUnusableCalibration);
  if (c.binaryBlocked) {
    for (const char* name : {"a.tvoxb", "b.tvoxb", "c.tvoxb", "ALL.tvoxb"}) {
      fs::create_directory(In(name));
    }
  }
  DicomConversionOptions options;
  options.merge = c.merge;
  const DicomConversionReport report = Convert(options);

  ASSERT_EQ(report.failure, DicomConversionFailure::None) << report.failureText;
  // Every text file is written: three slices of 16 pixels.
  ASSERT_EQ(report.voxelsWritten, 48 / (c.compression * c.compression));
  {
    SCOPED_TRACE("density -1");
    ExpectUnusable(report.outsideCalibration, c.outside);
  }
  {
    SCOPED_TRACE("past the materials");
    ExpectUnusable(report.pastMaterials, c.past);
  }
  ASSERT_TRUE(report.largestMaterialBound.has_value());
  EXPECT_FLOAT_EQ(*report.largestMaterialBound, 0.75f);
}

// CT numbers of density -1: b -50 -90, a -5 100 200 -100 -200, c 90000;
// past the materials: a 85 90. Compressed: b -12, a -42, c 22522; a 80.
const DicomUnusableVoxels kOutsideUncompressed{8, -200, 90000, -1., -1.};
const DicomUnusableVoxels kPastUncompressed{2, 85, 90, 0.85, 0.9};
const DicomUnusableVoxels kOutsideCompressed{3, -42, 22522, -1., -1.};
const DicomUnusableVoxels kPastCompressed{1, 80, 80, 0.8, 0.8};

INSTANTIATE_TEST_SUITE_P(
    Runs, UnusableVoxelsTest,
    ::testing::Values(
        UnusableCase{"PerSlice", 1, false, false, kOutsideUncompressed, kPastUncompressed},
        UnusableCase{"Merged", 1, true, false, kOutsideUncompressed, kPastUncompressed},
        UnusableCase{"PerSliceCompressed", 2, false, false, kOutsideCompressed, kPastCompressed},
        UnusableCase{"MergedCompressed", 2, true, false, kOutsideCompressed, kPastCompressed},
        UnusableCase{"TextFilesAlone", 1, false, true, kOutsideUncompressed, kPastUncompressed},
        UnusableCase{"MergedTextFileAlone", 1, true, true, kOutsideUncompressed,
                     kPastUncompressed}),
    [](const ::testing::TestParamInfo<UnusableCase>& info) { return info.param.name; });

// Pixels outside the field of view (Pixel Padding Value -2000) are the first
// material at the calibration's lowest density, counted apart and never
// density -1; a compressed block averages its other pixels.
TEST_F(ConversionReportTest, PaddingIsTheFirstMaterialAtTheLowestDensity)
{
  constexpr int16_t P = -2000;
  CtSlice slice;
  slice.rows = 4;
  slice.columns = 4;
  slice.rescaleIntercept = "0";
  slice.pixelPaddingValue = P;
  slice.pixels16 = {P, P, 10, 20, P, 40, 30, P, P, P, P, P, P, P, 50, P};
  constexpr int32_t kPad = DicomPixelTable::kOutsideFieldOfView;
  const struct
  {
    int compression;
    bool merge;
    std::vector<int> indices;
    std::vector<float> densities;
    DicomUnusableVoxels padding;
  } cases[] = {
      {1,
       false,
       {0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0},
       {.25f, .25f, 1.26f, 1.27f, .25f, 1.29f, 1.28f, .25f, .25f, .25f, .25f, .25f, .25f, .25f,
        1.3f, .25f},
       {11, kPad, kPad, .25, .25}},
      // Blocks: 40 alone, (10 + 20 + 30) / 3, all padding, 50 alone.
      {2, true, {1, 1, 0, 1}, {1.29f, 1.27f, .25f, 1.3f}, {1, kPad, kPad, .25, .25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compression);
    WriteCtSlice(In("a.dcm"), slice, DicomEncoding::ExplicitLittle);
    // The first material's bound lies below the lowest density, 0.25.
    WriteSeries(c.compression, {"a"}, "2\nLow 0.1\nHigh 100\n");
    WriteTextFile(In("CT2Density.dat"), "2\n-1000 0.25\n1000 2.25\n");
    DicomConversionOptions options;
    options.merge = c.merge;
    const DicomConversionReport report = Convert(options);
    ASSERT_EQ(report.failure, DicomConversionFailure::None) << report.failureText;
    ExpectUnusable(report.outsideFieldOfView, c.padding);
    EXPECT_EQ(report.outsideCalibration.voxels, 0);
    EXPECT_EQ(report.pastMaterials.voxels, 0);
    std::istringstream text(ReadFileText(In(c.merge ? "ALL.tvox" : "a.tvox")));
    std::vector<std::string> words;
    for (std::string word; text >> word;) {
      words.push_back(word);
    }
    const std::size_t n = c.indices.size();
    ASSERT_GE(words.size(), 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(std::stoi(words[words.size() - 2 * n + i]), c.indices[i]) << i;
      EXPECT_FLOAT_EQ(std::stof(words[words.size() - n + i]), c.densities[i]) << i;
    }
  }
}

// Without a material section every voxel is past it, and no bound is given.
TEST_F(ConversionReportTest, WithoutMaterialsEveryVoxelIsPastThem)
{
  WriteSlice("a", "10");
  WriteSeries(1, {"a"}, "0\n");
  const DicomConversionReport report = Convert();
  ASSERT_EQ(report.failure, DicomConversionFailure::None) << report.failureText;
  ExpectUnusable(report.pastMaterials, {6, 0, 5, 0., 5.});
  EXPECT_EQ(report.outsideCalibration.voxels, 0);
  EXPECT_FALSE(report.largestMaterialBound.has_value());
}

using Stage = DicomConversionProgress::Stage;

std::uintmax_t SizesOf(const std::vector<std::string>& paths)
{
  std::uintmax_t bytes = 0;
  for (const std::string& path : paths) {
    bytes += fs::file_size(path);
  }
  return bytes;
}

class ProgressTest : public ConversionReportTest
{
 protected:
  // Converts with a callback that keeps every call.
  DicomConversionReport ConvertTelling(bool merged)
  {
    DicomConversionOptions options;
    options.merge = merged;
    options.progress = [this](const DicomConversionProgress& point) { calls.push_back(point); };
    return Convert(options);
  }

  std::vector<DicomConversionProgress> calls;
};

// Per slice, one call for every slice the run comes to, a missing one too,
// with the bytes of every file written so far (phantom files and sidecars).
TEST_F(ProgressTest, PerSliceRunTellsEverySliceWithTheBytesOfItsFiles)
{
  WriteSlice("a", "10");
  WriteSlice("b", "12");
  WriteSeries(1, {"a", "gone", "b"});
  const DicomConversionReport report = ConvertTelling(false);
  ASSERT_EQ(report.slicesConverted, 2);

  const std::uintmax_t a = SizesOf(InSeries({"a.tvox", "a.tvoxb", "a.json"}));
  const std::uintmax_t b = SizesOf(InSeries({"b.tvox", "b.tvoxb", "b.json"}));
  ASSERT_EQ(calls.size(), 3u);
  const std::vector<std::uintmax_t> bytes = {a, a, a + b};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].stage, Stage::Slices) << i;
    EXPECT_EQ(calls[i].slicesDone, static_cast<int>(i) + 1);
    EXPECT_EQ(calls[i].slicesTotal, 3);
    EXPECT_EQ(calls[i].bytesWritten, bytes[i]) << i;
  }
}

struct MergedProgressCase
{
  const char* name;
  std::string materials;  // each makes the merged files go out in another order
  // The blocks go straight to their places as the slices are read (one-digit
  // indices): the write adds only the heads; else it copies every block.
  bool inPlace;
};

void PrintTo(const MergedProgressCase& c, std::ostream* os)
{
  *os << c.name;
}

class MergedProgressTest : public ProgressTest,
                           public ::testing::WithParamInterface<MergedProgressCase>
{
};

// Merged: the slices read (each kept slice's blocks written as it is read,
// so the bytes grow), then the write of ALL.tvox and ALL.tvoxb from 0 slices
// to all, counting its own bytes on while it writes. Blocks written in place
// leave the write their heads (the bytes of both stages make the files);
// blocks copied make it count on slice by slice to the bytes of both files.
TEST_P(MergedProgressTest, TellsTheReadingThenTheWrite)
{
  for (const auto& [name, location] : {std::pair{"a", "10"}, {"b", "12"}, {"c", "14"}}) {
    WriteSlice(name, location, 4, 4);
  }
  WriteSeries(1, {"a", "b", "c"}, GetParam().materials);
  const DicomConversionReport report = ConvertTelling(true);
  ASSERT_EQ(report.slicesConverted, 3);

  ASSERT_GE(calls.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].stage, Stage::Slices);
    EXPECT_EQ(calls[i].slicesDone, i + 1);
    EXPECT_EQ(calls[i].slicesTotal, 3);
    EXPECT_GT(calls[i].bytesWritten, i > 0 ? calls[i - 1].bytesWritten : 0u) << i;
  }
  const std::vector<DicomConversionProgress> writing(calls.begin() + 3, calls.end());
  EXPECT_EQ(writing.front().slicesDone, 0);
  EXPECT_EQ(writing.front().bytesWritten, 0u);
  bool partway = false;
  for (std::size_t i = 0; i < writing.size(); ++i) {
    EXPECT_EQ(writing[i].stage, Stage::MergedWrite) << i;
    EXPECT_EQ(writing[i].slicesTotal, 3) << i;
    partway = partway || (writing[i].slicesDone > 0 && writing[i].slicesDone < 3);
    if (i > 0) {
      EXPECT_GE(writing[i].slicesDone, writing[i - 1].slicesDone) << i;
      EXPECT_GE(writing[i].bytesWritten, writing[i - 1].bytesWritten) << i;
    }
  }
  EXPECT_EQ(partway, !GetParam().inPlace) << "calls while the blocks were copied";
  EXPECT_EQ(writing.back().slicesDone, 3);
  const std::uintmax_t files = SizesOf(InSeries({"ALL.tvox", "ALL.tvoxb"}));
  EXPECT_EQ(writing.back().bytesWritten + (GetParam().inPlace ? calls[2].bytesWritten : 0u), files);
}

INSTANTIATE_TEST_SUITE_P(
    WritePlans, MergedProgressTest,
    ::testing::Values(MergedProgressCase{"OneDigitIndices", kMaterials, true},
                      MergedProgressCase{"IndicesOfTwoDigits",
                                         "12\nm0 1\nm1 2\nm2 3\nm3 4\nm4 5\nm5 6\nm6 7\n"
                                         "m7 8\nm8 9\nm9 10\nm10 11\nm11 100000\n",
                                         false},
                      MergedProgressCase{"DensitiesPastTheBounds", "2\nLow 3\nHigh 5\n", false}),
    [](const ::testing::TestParamInfo<MergedProgressCase>& info) { return info.param.name; });
}  // namespace
