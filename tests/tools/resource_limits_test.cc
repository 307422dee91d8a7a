// The tools under the limits a user or a batch system sets: an address
// space of 1 GiB (ulimit -v) with hostile files that announce far more than
// they hold, a file-size limit (ulimit -f) that an output can't fit, and
// slice files that can't be opened. Each ends with a clean status and a
// report that says why: never an abort, a silent kill or a file left
// behind under its temporary name.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DicomWriter.hh"
#include "ProgramRun.hh"
#include "Sanitizers.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
using Bytes = std::vector<uint8_t>;

const std::string kBinDir = DICOM_BIN_DIR;
const char* const kDeflated = "1.2.840.10008.1.2.1.99";

// An axial CT slice of 8 x 8 pixels whose frames step 2 mm apart, up to its
// Pixel Data; `frames` empty for none.
DicomWriter& AddSliceAttributes(DicomWriter& writer, const std::string& frames)
{
  writer.AddText(0x0008, 0x0060, "CS", "CT")
      .AddText(0x0018, 0x0050, "DS", "2")
      .AddText(0x0018, 0x0088, "DS", "2")
      .AddText(0x0020, 0x0032, "DS", "0\\0\\0")
      .AddText(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0")
      .AddText(0x0020, 0x1041, "DS", "0");
  if (!frames.empty()) {
    writer.AddText(0x0028, 0x0008, "IS", frames);
  }
  return writer.AddUS(0x0028, 0x0010, 8)
      .AddUS(0x0028, 0x0011, 8)
      .AddText(0x0028, 0x0030, "DS", "0.5\\0.5")
      .AddUS(0x0028, 0x0100, 16)
      .AddUS(0x0028, 0x0101, 16)
      .AddUS(0x0028, 0x0102, 15)
      .AddUS(0x0028, 0x0103, 1)
      .AddText(0x0028, 0x1052, "DS", "0")
      .AddText(0x0028, 0x1053, "DS", "1");
}

// 2147483647 frames announced, one held: a file of about 600 bytes.
Bytes FramesBeyondThePixels()
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddSliceAttributes(writer, "2147483647").AddPixelData16(std::vector<int16_t>(64, 0));
  return writer.Bytes();
}

// The same count over one compressed fragment (JPEG-LS, never decoded).
Bytes FramesBeyondTheFragments()
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.SetTransferSyntaxUID("1.2.840.10008.1.2.4.80");
  AddSliceAttributes(writer, "2147483647").AddEncapsulatedPixelData({Bytes(16, 0xFF)});
  return writer.Bytes();
}

// Raw deflate of `count` blocks: each full flush ends a block on a byte
// boundary with an empty dictionary, so that a block of zeros deflates to
// the same bytes every time and repeating them repeats what they inflate to.
Bytes FullyFlushed(z_stream& stream, const Bytes& block, int flush)
{
  Bytes out(deflateBound(&stream, block.size()) + 64);
  stream.next_in = const_cast<Bytef*>(block.data());
  stream.avail_in = static_cast<uInt>(block.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_NE(deflate(&stream, flush), Z_STREAM_ERROR);
  out.resize(out.size() - stream.avail_out);
  return out;
}

// A deflated data set of about 600 KB that inflates to 600 MiB: the slice's
// attributes, a Pixel Data header that announces 4 GiB, then zeros.
Bytes DeflateBomb()
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.SetTransferSyntaxUID(kDeflated);
  AddSliceAttributes(writer, "").AddPixelDataHeader(0xFFFFFFF0u);
  const Bytes plain = writer.Bytes();
  const uint32_t groupLength = plain[140] | plain[141] << 8 | plain[142] << 16 | plain[143] << 24;
  const auto metaEnd = static_cast<std::ptrdiff_t>(144 + groupLength);
  Bytes file(plain.begin(), plain.begin() + metaEnd);

  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  const Bytes head =
      FullyFlushed(stream, Bytes(plain.begin() + metaEnd, plain.end()), Z_FULL_FLUSH);
  const Bytes zeros = FullyFlushed(stream, Bytes(std::size_t{1} << 20, 0), Z_FULL_FLUSH);
  const Bytes end = FullyFlushed(stream, {}, Z_FINISH);
  deflateEnd(&stream);
  file.insert(file.end(), head.begin(), head.end());
  for (int mebibyte = 0; mebibyte < 600; ++mebibyte) {
    file.insert(file.end(), zeros.begin(), zeros.end());
  }
  file.insert(file.end(), end.begin(), end.end());
  return file;
}

class ResourceLimitsTest : public ::testing::Test
{
 protected:
  void WriteSample(const std::string& options) const
  {
    const ProgramRun made =
        RunCommandLine(root, kBinDir + "/dicom-sample " + options + " '" + series.string() + "'");
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // A tool run from the series folder under the shell's limit (e.g. "-v 1048576").
  ProgramRun RunLimited(const std::string& limit, const std::string& toolAndArguments) const
  {
    return RunCommandLine(series, "unset DICOM_MERGE_ZSLICES; ulimit " + limit + " && exec " +
                                      kBinDir + "/" + toolAndArguments);
  }

  // Files left under a temporary name (".NAME.XXXXXX").
  std::vector<std::string> HiddenFiles() const
  {
    std::vector<std::string> hidden;
    for (const fs::directory_entry& entry : fs::directory_iterator(series)) {
      const std::string name = entry.path().filename().string();
      if (name.front() == '.') {
        hidden.push_back(name);
      }
    }
    return hidden;
  }

  const TempDir tempDir{"resource_limits_test_"};
  const fs::path& root = tempDir.Path();
  const fs::path series = root / "series";
};

// --- An address space of 1 GiB ------------------------------------------------

struct HostileCase
{
  const char* name;
  Bytes (*make)();
  const char* refusal;  // in the report line that names the slice
  // dicom-index's: 6 when it leaves the slice out (no usable slice), 0 when
  // it lists it (compressed pixels are the conversion's to judge).
  int indexStatus;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
  *os << c.name;
}

class AddressSpaceTest : public ResourceLimitsTest,
                         public ::testing::WithParamInterface<HostileCase>
{
 protected:
  void SetUp() override
  {
    if (kUnderAddressSanitizer) {
      GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address-space limit";
    }
  }
};

const std::string kOneGibibyte = "-v 1048576";

// Refused by what the file can hold, before memory is taken for what it
// announces: the report names the slice, and dicom-convert ends with its
// status for a fatal report (4), per slice and merged; dicom-index ends
// cleanly too.
TEST_P(AddressSpaceTest, HostileSliceIsRefusedWithinTheLimit)
{
  WriteSample("--slices 1 --rows 8 --columns 8");
  const Bytes bytes = GetParam().make();
  WriteText(series / "slice001.dcm", std::string(bytes.begin(), bytes.end()));
  for (const std::string mode : {"", "--merge "}) {
    const ProgramRun run = RunLimited(kOneGibibyte, "dicom-convert " + mode + ".");
    EXPECT_TRUE(run.exited) << mode << run.err;
    EXPECT_EQ(run.status, 4) << mode << run.err;
    EXPECT_NE(run.err.find("slice001.dcm"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(GetParam().refusal), std::string::npos) << run.err;
    EXPECT_TRUE(HiddenFiles().empty());
  }
  fs::remove(series / "Data.dat");
  const ProgramRun index = RunLimited(kOneGibibyte, "dicom-index .");
  EXPECT_EQ(index.status, GetParam().indexStatus) << index.err;
  if (GetParam().indexStatus != 0) {
    EXPECT_NE(index.err.find("slice001.dcm is left out"), std::string::npos) << index.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AddressSpaceTest,
    ::testing::Values(
        HostileCase{"FramesBeyondThePixels", FramesBeyondThePixels,
                    "Truncated pixel data: slice001.dcm: 2147483647 frames of 8 rows x 8 columns",
                    6},
        HostileCase{"FramesBeyondTheFragments", FramesBeyondTheFragments,
                    "1 fragments for 2147483647 frames", 0},
        HostileCase{"DeflateBomb", DeflateBomb, "inflates to more than 256 MiB", 6}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// The sample itself converts, per slice and merged, and its phantom is read,
// drawn and cut within the limit.
TEST_F(ResourceLimitsTest, SampleRunsWithinAnAddressSpaceOfOneGibibyte)
{
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address-space limit";
  }
  WriteSample("--slices 8 --rows 64 --columns 64");
  for (const std::string command : {"dicom-convert .", "dicom-convert --merge .",
                                    "phantom-info ALL.tvox", "phantom-preview ALL.tvox",
                                    "dicom-intersect ALL.tvox '/dicom/intersectWithUserVolume "
                                    "0 0 0 0 0 0 ORB 5'"}) {
    const ProgramRun run = RunLimited(kOneGibibyte, command);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
  }
}

// --- A file-size limit ---------------------------------------------------------

struct FileSizeCase
{
  const char* name;
  const char* convertFirst;  // run without a limit first; empty for none
  const char* command;
  int status;  // the tool's status for an output it could not write
};

void PrintTo(const FileSizeCase& c, std::ostream* os)
{
  *os << c.name;
}

class FileSizeTest : public ResourceLimitsTest, public ::testing::WithParamInterface<FileSizeCase>
{
};

// SIGXFSZ is ignored: the write fails with EFBIG and the tool reports it
// as any write failure, removes the file it was writing, and ends with its
// status for that, instead of being killed without a word.
TEST_P(FileSizeTest, OutputPastTheLimitIsAWriteFailure)
{
  const FileSizeCase& param = GetParam();
  WriteSample("--slices 8 --rows 64 --columns 64");
  if (param.convertFirst[0] != '\0') {
    ASSERT_EQ(RunLimited("-f unlimited", param.convertFirst).status, 0);
  }
  const ProgramRun run = RunLimited("-f 8", param.command);
  EXPECT_TRUE(run.exited) << "status " << run.status << ": " << run.err;
  EXPECT_EQ(run.status, param.status) << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_EQ(HiddenFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Tools, FileSizeTest,
    ::testing::Values(FileSizeCase{"ConvertPerSlice", "", "dicom-convert .", 9},
                      FileSizeCase{"ConvertMerged", "", "dicom-convert --merge .", 9},
                      FileSizeCase{"Preview", "dicom-convert --merge .",
                                   "phantom-preview --all ALL.tvox", 5}),
    [](const ::testing::TestParamInfo<FileSizeCase>& info) { return info.param.name; });

// A merged pair is written both or neither: slices listed out of Z order
// have their blocks copied into the pair, the text file (the larger) first,
// and a limit the text file can't fit but the binary file can leaves
// neither written, where the binary file alone was.
TEST_F(ResourceLimitsTest, MergedPairPastTheLimitIsWrittenNeitherFile)
{
  WriteSample("--slices 8 --rows 64 --columns 64");
  const ProgramRun reversed =
      RunCommandLine(series,
                     "{ head -2 Data.dat; sed -n '3,10p' Data.dat | sort -r; "
                     "tail -n +11 Data.dat; } > order && mv order Data.dat");
  ASSERT_EQ(reversed.status, 0) << reversed.err;
  // The text file takes about 362 KiB, the binary file 257.
  const ProgramRun run = RunLimited("-f 300", "dicom-convert --merge .");
  EXPECT_EQ(run.status, 9) << run.err;
  EXPECT_NE(run.err.find("ALL.tvox not written: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ALL.tvoxb not written: the text phantom file ALL.tvox beside it was "
                         "not written"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(series / "ALL.tvox"));
  EXPECT_FALSE(fs::exists(series / "ALL.tvoxb"));
  EXPECT_EQ(HiddenFiles(), std::vector<std::string>{});
}

// --- Slice files that can't be opened ------------------------------------------

struct UnopenedCase
{
  const char* name;
  void (*make)(const fs::path& series);
  const char* dataDatName;  // the second slice's name in Data.dat
  const char* reason;       // the system's
};

void PrintTo(const UnopenedCase& c, std::ostream* os)
{
  *os << c.name;
}

class UnopenedSliceTest : public ResourceLimitsTest,
                          public ::testing::WithParamInterface<UnopenedCase>
{
};

// A report line on standard error with the system's reason, and none of
// the old unprefixed line on standard output; the run goes on without it.
TEST_P(UnopenedSliceTest, IsReportedWithTheSystemsReason)
{
  const UnopenedCase& param = GetParam();
  WriteSample("--slices 3 --rows 8 --columns 8");
  fs::remove(series / "slice002.dcm");
  param.make(series);
  const ProgramRun renamed = RunCommandLine(
      series, std::string("sed -i 's#^slice002$#") + param.dataDatName + "#' Data.dat");
  ASSERT_EQ(renamed.status, 0);
  const ProgramRun run = RunLimited("-n 1024", "dicom-convert .");
  EXPECT_EQ(run.status, 5) << run.err;
  const std::string line = std::string(
                               "dicom-convert: JustWarning: DicomHandler::CheckFileFormat: "
                               "Error opening file: ") +
                           param.dataDatName + ".dcm can't be opened: " + param.reason +
                           "; the slice is skipped\n";
  EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Error opening"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(series / "slice003.tvox"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnopenedSliceTest,
    ::testing::Values(UnopenedCase{"SymbolicLinkLoop",
                                   [](const fs::path& dir) {
                                     fs::create_symlink("slice002.dcm", dir / "slice002.dcm");
                                   },
                                   "slice002", "Too many levels of symbolic links"},
                      UnopenedCase{
                          "FileWhereAFolderShouldBe",
                          [](const fs::path& dir) { WriteText(dir / "sub", "not a folder"); },
                          "sub/slice002", "Not a directory"}),
    [](const ::testing::TestParamInfo<UnopenedCase>& info) { return info.param.name; });

// Too few file descriptors: the slice files can't be opened once Data.dat
// holds the last one a merged run may have. The limit is set in a shell of
// its own, once the run's output files are open, with nothing else open past
// standard error.
TEST_F(ResourceLimitsTest, FewFileDescriptorsAreTheSlicesReason)
{
  if (kUnderAddressSanitizer) {
    // The sanitizer build also checks the dynamic type of objects, and the
    // runtime reads memory it can't vouch for through a pipe: without two
    // free descriptors it reports a valid stream as a bad one.
    GTEST_SKIP() << "the sanitizers' runtime needs file descriptors of its own";
  }
  WriteSample("--slices 2 --rows 8 --columns 8");
  const ProgramRun run = RunCommandLine(
      series, "bash -c 'ulimit -n 4; exec 3<&-; exec " + kBinDir + "/dicom-convert --merge .'");
  EXPECT_TRUE(run.exited) << run.err;
  EXPECT_NE(run.err.find("dicom-convert: JustWarning: DicomHandler::CheckFileFormat: Error opening "
                         "file: slice001.dcm can't be opened: Too many open files"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("Error opening"), std::string::npos) << run.out;
}
}  // namespace
