// The step API given what it can't use: null pointers, a pixel table that
// the slice's attributes no longer describe, the merged writers outside a
// merged run or with a header that does not describe the kept tables. Each
// is one report naming the member, and nothing is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ConverterTestSupport.hh"
#include "DicomPhantomZSliceHeader.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"
#include "convert/DicomConverter.hh"

using namespace converter_test;

namespace
{
// Gives the bare names in the current folder, as a set so that two listings compare equal whatever
// order the directory is walked in. Only names are compared: a file added or removed shows, a
// change of contents does not.
std::set<std::string> FolderNames()
{
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A folder of one 32 x 32 slice.
class StepApiMisuseTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    // A value inherited from the shell would otherwise reach every handler the tests create.
    unsetenv("DICOM_MERGE_ZSLICES");
    WriteIdentityCalibration();
    WriteCtSlice("s.dcm", NumberedSlice(32, 32), DicomEncoding::ExplicitLittle);
    // "s" names the slice without its .dcm, and the last three lines are the same material section
    // that the merged test feeds to ReadMaterialSection.
    WriteTextFile("Data.dat", "1\n1\ns\n2\nLow 3\nHigh 100000\n");
  }

  // The handler has run on the folder (so that its compression factor is
  // 1) and read the slice again through the step API; the run's files are
  // removed.
  static void RunAndReadAgain(DicomHandler& handler)
  {
    OutputCapture capture;
    handler.CheckFileFormat();
    FilePtr slice(std::fopen("s.dcm", "rb"));
    ASSERT_TRUE(handler.ReadFile(slice.get(), "s.dcm"));
    // The test compares the folder with a listing taken before any handler ran, so the run's own
    // output has to go first; left in place, it would look like something the misuse wrote.
    for (const char* name : {"s.tvox", "s.tvoxb", "s.json"}) {
      fs::remove(name);
    }
  }
};

// Rows and Columns of 512, as elements of the slice would give them.
void Claim512Pixels(DicomHandler& handler)
{
  // Low byte first: 0x00, 0x02 is 0x0200, or 512. Only the attributes change; the table read from
  // the slice stays 32 x 32, so 512 x 512 = 262144 pixels are claimed for 1024 held.
  const char size[2] = {0x00, 0x02};
  handler.GetInformation(0x00280010, size);
  handler.GetInformation(0x00280011, size);
}

// One wrong call and the report it must cause. The call gets a handler that RunAndReadAgain has
// prepared, and checks for itself what only it can see, such as a return value or a stream.
struct MisuseCase
{
  const char* name;
  std::function<void(DicomHandler&)> misuse;
  const char* origin;
  const char* code;
};

TEST_F(StepApiMisuseTest, IsReportedAndWritesNothing)
{
  // A header that isn't null, so that the merged writers are expected to report "No slice read"
  // and not "Null argument". The cases hold it by reference, so it has to outlive the loop.
  const DicomPhantomZSliceHeader header = [] {
    DicomPhantomZSliceHeader h;
    h.SetVoxelsX(32);
    h.SetVoxelsY(32);
    h.SetVoxelsZ(4);
    return h;
  }();
  const std::vector<MisuseCase> cases = {
      {"ReadFile of a null file",
       [](DicomHandler& h) { EXPECT_FALSE(h.ReadFile(nullptr, "x.dcm")); },
       "DicomHandler::ReadFile", "Null argument"},
      {"ReadData of a null file", [](DicomHandler& h) { EXPECT_EQ(h.ReadData(nullptr), 0); },
       "DicomHandler::ReadData", "Null argument"},
      {"skipping a sequence of a null file",
       [](DicomHandler& h) { EXPECT_EQ(h.read_undefined_nested(nullptr), 0); },
       "DicomHandler::read_undefined_nested", "Null argument"},
      {"WriteTextZSlice without a name", [](DicomHandler& h) { h.WriteTextZSlice(nullptr); },
       "DicomHandler::WriteTextZSlice", "Null argument"},
      {"WriteTextZSlice of a table smaller than Rows and Columns",
       [](DicomHandler& h) {
         Claim512Pixels(h);
         h.WriteTextZSlice("s");
       },
       "DicomHandler::WriteTextZSlice", "Pixel table does not fit"},
      {"WriteBinZSlice of a table smaller than Rows and Columns",
       [](DicomHandler& h) {
         Claim512Pixels(h);
         h.WriteBinZSlice("s");
       },
       "DicomHandler::WriteBinZSlice", "Pixel table does not fit"},
      {"density blocks of a table smaller than Rows and Columns",
       [](DicomHandler& h) {
         Claim512Pixels(h);
         // The folder listing can't show output sent to a stream, so the case checks that the
         // stream stays empty.
         std::ostringstream out;
         h.WriteTextZSliceDensities(out, h.GetPixelTable()->RowPointers());
         EXPECT_EQ(out.str(), "");
       },
       "DicomHandler::WriteTextZSliceDensities", "Pixel table does not fit"},
      {"material blocks of no table",
       [](DicomHandler& h) {
         std::ostringstream out;
         h.WriteTextZSliceMaterialIndices(out, nullptr);
         EXPECT_EQ(out.str(), "");
       },
       "DicomHandler::WriteTextZSliceMaterialIndices", "Null argument"},
      {"WriteTextAllSlices outside a merged run",
       [&header](DicomHandler& h) { h.WriteTextAllSlices(&header); },
       "DicomHandler::WriteTextAllSlices", "No slice read"},
      {"WriteBinAllSlices outside a merged run",
       [&header](DicomHandler& h) { h.WriteBinAllSlices(&header); },
       "DicomHandler::WriteBinAllSlices", "No slice read"},
      {"WriteBinAllSlices without a header", [](DicomHandler& h) { h.WriteBinAllSlices(nullptr); },
       "DicomHandler::WriteBinAllSlices", "Null argument"},
  };
  const std::set<std::string> before = FolderNames();
  for (const MisuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new handler for each case: Claim512Pixels alters the attributes and the count of files
    // written adds up.
    DicomHandler handler;
    RunAndReadAgain(handler);
    // Set up only after the preparing run, so that the one report counted comes from the misuse.
    RecordingExceptionHandler reports;
    OutputCapture capture;
    c.misuse(handler);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].origin, c.origin);
    EXPECT_EQ(reports.Reports()[0].code, c.code);
    EXPECT_EQ(FolderNames(), before);
    // Both were counted during the preparing run; deleting the files doesn't lower the count, and
    // a write by the misuse would raise it.
    EXPECT_EQ(handler.GetFilesWritten(), 2);
  }
}

// The merged writers check the header against the tables a merged run
// keeps: counts that disagree with them are refused, the header that
// describes them writes.
TEST_F(StepApiMisuseTest, MergedHeaderMustDescribeTheKeptTables)
{
  // Does by hand what a merged run does, ending with one 32 x 32 table in the stack.
  DicomConverter converter("");
  converter.compression = 1;
  std::istringstream materials("2\nLow 3\nHigh 100000\n");
  {
    OutputCapture capture;
    converter.ReadMaterialSection(materials);
  }
  FilePtr slice(std::fopen("s.dcm", "rb"));
  ASSERT_EQ(converter.source.Read(slice.get(), "s.dcm", true), DicomSliceSource::Outcome::Read);
  // Taken before TakeTable hands the table over. It is the base of each wrong header below and,
  // unchanged, the one that must write.
  const DicomPhantomZSliceHeader kept = converter.SliceHeader();
  DicomMergeStack::Slice offered{"s", kept, {}, {}, {}, converter.source.TakeTable()};
  ASSERT_EQ(converter.stack.Offer(std::move(offered)).verdict, DicomMergeStack::Verdict::Kept);
  struct HeadCase
  {
    const char* name;
    G4int x, y, z;
    const char* named;
  };
  for (const HeadCase& c : {HeadCase{"more slices than kept", 32, 32, 4, "4 voxels in Z"},
                            HeadCase{"negative Z", 32, 32, -1, "-1 voxels in Z"},
                            HeadCase{"wider than the tables", 512, 32, 1, "holds 32 rows"},
                            HeadCase{"taller than the tables", 32, 512, 1, "512 rows"}}) {
    SCOPED_TRACE(c.name);
    // Starting from the kept header leaves the changed count as the only reason to refuse.
    DicomPhantomZSliceHeader head = kept;
    head.SetVoxelsX(c.x);
    head.SetVoxelsY(c.y);
    head.SetVoxelsZ(c.z);
    RecordingExceptionHandler reports;
    const DicomFilesWritten written = converter.WriteMergedFiles(head, DicomConverter::Pair::Both);
    EXPECT_TRUE(written.paths.empty());
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].code, "Bad merged header");
    EXPECT_NE(reports.Reports()[0].description.find(c.named), std::string::npos)
        << reports.Reports()[0].description;
    EXPECT_FALSE(fs::exists("ALL.tvox"));
  }
  RecordingExceptionHandler reports;
  OutputCapture capture;
  // The same converter writes after four refusals, which shows that they left the kept table
  // usable.
  EXPECT_EQ(converter.WriteMergedFiles(kept, DicomConverter::Pair::Both).paths.size(), 2u);
  EXPECT_EQ(reports.Count(), 0u);
}
}  // namespace
