// Phantom files that can't be written: every failure is reported with the
// file and the system's reason and listed in the run's report, the slice is
// not counted as converted, the final name keeps what it held (no cut file,
// no temporary left beside it), and a final name that is a link is replaced
// rather than written through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ConverterTestSupport.hh"
#include "DicomOutputCleanup.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"
#include "SmallFileSystem.hh"

using namespace converter_test;

namespace
{
const char* const kEarlierText = "an earlier run's text phantom";
const char* const kEarlierBinary = "an earlier run's binary phantom";

class OutputFailureTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    unsetenv("DICOM_MERGE_ZSLICES");
    fs::create_directory(folder);
  }

  std::string In(const std::string& name) const { return (folder / name).string(); }

  // Two slices of rows x columns pixels, a and b, and their Data.dat.
  void WriteSeries(int16_t rows = 2, int16_t columns = 3) const
  {
    WriteSlice("a", "10", rows, columns);
    WriteSlice("b", "12", rows, columns);
    WriteTextFile(In("Data.dat"), "1\n2\na\nb\n2\nLow 3\nHigh 100000\n");
    WriteTextFile(In("CT2Density.dat"), "2\n-10000 -10000\n10000 10000\n");
  }
  void WriteSlice(const std::string& name, const std::string& location, int16_t rows,
                  int16_t columns) const
  {
    CtSlice slice = NumberedSlice(rows, columns);
    slice.sliceLocation = location;
    WriteCtSlice(In(name + ".dcm"), slice, DicomEncoding::ExplicitLittle);
  }

  DicomConversionReport Convert(bool merge = false)
  {
    DicomConversionOptions options;
    options.folder = folder.string();
    options.merge = merge;
    options.log = &log;
    OutputCapture quiet;
    return DicomHandler::Convert(options);
  }

  // Files of the folder whose names start with '.': temporaries left behind.
  std::vector<std::string> HiddenFiles() const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.front() == '.') {
        names.push_back(name);
      }
    }
    return names;
  }

  std::vector<std::string> NotWritten(const DicomConversionReport& report) const
  {
    std::vector<std::string> files;
    for (const DicomOutputFailure& failure : report.outputsNotWritten) {
      files.push_back(fs::path(failure.file).filename().string());
    }
    return files;
  }

  // Every report names its file and says why (the system's text).
  void ExpectReportsName(const std::vector<std::string>& files, const char* reason) const
  {
    ASSERT_EQ(reports.Count(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      const ExceptionReport& report = reports.Reports()[i];
      EXPECT_EQ(report.severity, JustWarning);
      EXPECT_NE(report.description.find(files[i]), std::string::npos) << report.description;
      EXPECT_NE(report.description.find(reason), std::string::npos) << report.description;
    }
  }

  const fs::path folder = fs::absolute("series");
  RecordingExceptionHandler reports;
  std::ostringstream log;
};

struct TakenNameCase
{
  const char* name;
  bool merge;
  const char* folderName;  // a folder of the output's name
  const char* origin;
  const char* code;
  std::vector<std::string> written;
  std::vector<DicomSliceOutcome> outcomes;
};

void PrintTo(const TakenNameCase& c, std::ostream* os)
{
  *os << c.name;
}

class TakenNameTest : public OutputFailureTest, public ::testing::WithParamInterface<TakenNameCase>
{
};

// A folder of an output's name: that file can't be created and is reported
// with the reason; the other files of the run are written, and the slices
// whose files are not all written are not converted.
TEST_P(TakenNameTest, IsReportedAndTheSliceNotConverted)
{
  const TakenNameCase& c = GetParam();
  WriteSeries();
  fs::create_directory(In(c.folderName));
  const DicomConversionReport report = Convert(c.merge);

  ASSERT_NO_FATAL_FAILURE(ExpectReportsName({c.folderName}, std::strerror(EISDIR)));
  EXPECT_EQ(reports.Reports()[0].origin, c.origin);
  EXPECT_EQ(reports.Reports()[0].code, c.code);
  ASSERT_EQ(report.outputsNotWritten.size(), 1u);
  EXPECT_EQ(report.outputsNotWritten[0].file, In(c.folderName));
  EXPECT_EQ(report.outputsNotWritten[0].reason, std::strerror(EISDIR));
  std::vector<std::string> written;
  for (const std::string& name : c.written) {
    written.push_back(In(name));
  }
  EXPECT_EQ(report.filesWritten, written);
  ASSERT_EQ(report.slices.size(), c.outcomes.size());
  for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
    EXPECT_EQ(report.slices[i].outcome, c.outcomes[i]) << report.slices[i].name;
  }
  EXPECT_NE(report.slices[0].reason.find(c.folderName), std::string::npos);
  EXPECT_TRUE(fs::is_directory(In(c.folderName)));
  EXPECT_TRUE(HiddenFiles().empty());
}

using Outcome = DicomSliceOutcome;
INSTANTIATE_TEST_SUITE_P(
    Outputs, TakenNameTest,
    ::testing::Values(TakenNameCase{"SliceText",
                                    false,
                                    "a.tvox",
                                    "DicomHandler::WriteTextZSlice",
                                    "Can't create file",
                                    {"a.tvoxb", "b.tvox", "b.tvoxb"},
                                    {Outcome::NotWritten, Outcome::Converted}},
                      TakenNameCase{"SliceBinary",
                                    false,
                                    "a.tvoxb",
                                    "DicomHandler::WriteBinZSlice",
                                    "Can't create file",
                                    {"a.tvox", "b.tvox", "b.tvoxb"},
                                    {Outcome::NotWritten, Outcome::Converted}},
                      TakenNameCase{"MergedBinary",
                                    true,
                                    "ALL.tvoxb",
                                    "DicomHandler::WriteBinAllSlices",
                                    "Can't create file",
                                    {"ALL.tvox"},
                                    {Outcome::NotWritten, Outcome::NotWritten}}),
    [](const ::testing::TestParamInfo<TakenNameCase>& info) { return info.param.name; });

// A sidecar that can't be created (a folder of its name) is an output not
// written, reported with the reason; the phantom pair beside it stays
// written and its slices converted, and the other sidecars are written.
TEST_F(OutputFailureTest, UnwritableSidecarIsReportedAsNotWritten)
{
  struct Case
  {
    bool merge;
    const char* taken;
    std::vector<std::string> sidecars;
  };
  for (const Case& c : {Case{false, "a.json", {"b.json"}}, Case{true, "ALL.json", {}}}) {
    SCOPED_TRACE(c.taken);
    reports.Clear();
    WriteSeries();
    fs::create_directory(In(c.taken));
    const DicomConversionReport report = Convert(c.merge);

    ASSERT_NO_FATAL_FAILURE(ExpectReportsName({c.taken}, std::strerror(EISDIR)));
    EXPECT_EQ(reports.Reports()[0].origin, "DicomHandler::WriteSidecar");
    EXPECT_EQ(reports.Reports()[0].code, "Can't create file");
    EXPECT_EQ(NotWritten(report), (std::vector<std::string>{c.taken}));
    std::vector<std::string> sidecars;
    for (const std::string& name : c.sidecars) {
      sidecars.push_back(In(name));
    }
    EXPECT_EQ(report.sidecarsWritten, sidecars);
    EXPECT_EQ(report.slicesConverted, 2);
    EXPECT_EQ(report.filesWritten.size(), c.merge ? 2u : 4u);
    EXPECT_TRUE(HiddenFiles().empty());
    fs::remove(In(c.taken));
  }
}

// Final names that are a symbolic link, a hard link and a read-only file:
// each is replaced by a new file; what the links led to keeps its content.
TEST_F(OutputFailureTest, LinksAndReadOnlyFilesAreReplacedNotWrittenThrough)
{
  WriteSeries();
  WriteTextFile("linked.txt", kEarlierText);
  fs::create_symlink(fs::absolute("linked.txt"), In("a.tvox"));
  WriteTextFile("linked.bin", kEarlierBinary);
  fs::create_hard_link("linked.bin", In("a.tvoxb"));
  WriteTextFile(In("b.tvox"), kEarlierText);
  fs::permissions(In("b.tvox"), fs::perms::owner_read | fs::perms::group_read);
  const DicomConversionReport report = Convert();

  EXPECT_EQ(reports.Count(), 0u);
  EXPECT_TRUE(report.outputsNotWritten.empty());
  EXPECT_EQ(report.slicesConverted, 2);
  EXPECT_EQ(ReadFileText("linked.txt"), kEarlierText);
  EXPECT_EQ(ReadFileText("linked.bin"), kEarlierBinary);
  EXPECT_FALSE(fs::is_symlink(In("a.tvox")));
  EXPECT_EQ(fs::hard_link_count(In("a.tvoxb")), 1u);
  for (const char* name : {"a.tvox", "b.tvox"}) {
    EXPECT_EQ(ReadFileText(In(name)).substr(0, 14), "2\n0 Low\n1 High") << name;
  }
  // A new file's permissions, as a file created afresh gets them.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(In("b.tvox")).permissions()), 0666 & ~mask);
  EXPECT_TRUE(HiddenFiles().empty());
}

// A disk that fills up in the middle of the blocks: neither file of the
// slice gets its final name, the earlier files keep theirs untouched, and
// no cut file or temporary is left.
TEST_F(OutputFailureTest, FullDiskLeavesTheEarlierFiles)
{
  const SmallFileSystem disk(folder, std::size_t{4} << 20);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "mounting a small file system needs root";
  }
  WriteSeries(128, 128);
  WriteTextFile(In("a.tvox"), kEarlierText);
  WriteTextFile(In("a.tvoxb"), kEarlierBinary);
  fs::remove(In("b.dcm"));
  WriteTextFile(In("Data.dat"), "1\n1\na\n2\nLow 3\nHigh 100000\n");
  disk.FillLeaving(std::size_t{16} << 10);
  const DicomConversionReport report = Convert();

  ASSERT_NO_FATAL_FAILURE(ExpectReportsName({"a.tvoxb", "a.tvox"}, std::strerror(ENOSPC)));
  EXPECT_EQ(reports.Reports()[0].code, "Can't write file");
  EXPECT_EQ(NotWritten(report), (std::vector<std::string>{"a.tvoxb", "a.tvox"}));
  EXPECT_TRUE(report.filesWritten.empty());
  ASSERT_EQ(report.slices.size(), 1u);
  EXPECT_EQ(report.slices[0].outcome, DicomSliceOutcome::NotWritten);
  EXPECT_EQ(report.slicesConverted, 0);
  EXPECT_EQ(ReadFileText(In("a.tvox")), kEarlierText);
  EXPECT_EQ(ReadFileText(In("a.tvoxb")), kEarlierBinary);
  EXPECT_EQ(HiddenFiles(), (std::vector<std::string>{".filler"}));
}

// The same in a merged run, whose blocks go to their places in the files as
// the slices are read: neither merged file gets its name, the earlier ones
// keep theirs, no slice counts as converted and no temporary is left.
TEST_F(OutputFailureTest, FullDiskInAMergedRunLeavesTheEarlierFiles)
{
  const SmallFileSystem disk(folder, std::size_t{4} << 20);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "mounting a small file system needs root";
  }
  WriteSeries(128, 128);
  WriteTextFile(In("ALL.tvox"), kEarlierText);
  WriteTextFile(In("ALL.tvoxb"), kEarlierBinary);
  disk.FillLeaving(std::size_t{16} << 10);
  const DicomConversionReport report = Convert(true);

  ASSERT_NO_FATAL_FAILURE(ExpectReportsName({"ALL.tvox", "ALL.tvoxb"}, std::strerror(ENOSPC)));
  EXPECT_EQ(reports.Reports()[0].code, "Can't write file");
  EXPECT_EQ(NotWritten(report), (std::vector<std::string>{"ALL.tvox", "ALL.tvoxb"}));
  EXPECT_TRUE(report.filesWritten.empty());
  ASSERT_EQ(report.slices.size(), 2u);
  EXPECT_EQ(report.slices[1].outcome, DicomSliceOutcome::NotWritten);
  EXPECT_EQ(report.slicesConverted, 0);
  EXPECT_EQ(ReadFileText(In("ALL.tvox")), kEarlierText);
  EXPECT_EQ(ReadFileText(In("ALL.tvoxb")), kEarlierBinary);
  EXPECT_EQ(HiddenFiles(), (std::vector<std::string>{".filler"}));
}

// A folder where nothing can be created: both files of every slice are
// reported as not created, with the reason.
TEST_F(OutputFailureTest, UnwritableFolderIsReported)
{
  const SmallFileSystem disk(folder, std::size_t{1} << 20);
  WriteSeries();
  if (disk.Mounted()) {
    disk.MakeReadOnly();
  }
  else {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  if (access(folder.c_str(), W_OK) == 0) {
    GTEST_SKIP() << "the folder stays writable (root without a small file system)";
  }
  const char* reason = std::strerror(disk.Mounted() ? EROFS : EACCES);
  const DicomConversionReport report = Convert();
  if (!disk.Mounted()) {
    fs::permissions(folder, fs::perms::owner_all);
  }

  ASSERT_NO_FATAL_FAILURE(ExpectReportsName({"a.tvox", "a.tvoxb", "b.tvox", "b.tvoxb"}, reason));
  EXPECT_EQ(reports.Reports()[0].code, "Can't create file");
  EXPECT_EQ(NotWritten(report),
            (std::vector<std::string>{"a.tvox", "a.tvoxb", "b.tvox", "b.tvoxb"}));
  EXPECT_EQ(report.slicesConverted, 0);
  EXPECT_TRUE(report.filesWritten.empty());
}
}  // namespace

// A host's interrupt cleanup: SIGTERM removes the library's files in
// progress and then takes the action it had before, a host's own handler
// (installing twice must not make the cleanup its own earlier action), the
// default end of the process, or staying ignored.
extern "C" void EndWithStatus42(int)
{
  _exit(42);
}

TEST(OutputCleanup, InterruptGoesOnToTheActionTheSignalHadBefore)
{
  struct Case
  {
    const char* name;
    void (*before)(int);
    bool killed;  // ended by the signal, else this exit status
    int status;
  };
  const Case cases[] = {{"host handler", EndWithStatus42, false, 42},
                        {"default", SIG_DFL, true, SIGTERM},
                        {"ignored", SIG_IGN, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGTERM, c.before);
      InstallDicomOutputCleanup();
      InstallDicomOutputCleanup();
      raise(SIGTERM);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.killed) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.status);
    }
    else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
  }
}
