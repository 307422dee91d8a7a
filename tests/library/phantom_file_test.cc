// The per-slice phantom files, byte for byte: the text file (head, material
// block, density block) and the binary file, through whole conversion runs;
// the extents of non-square pixels against GDCM's reading of the slice.
#include <gdcmImageReader.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ConverterTestSupport.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

using namespace converter_test;

namespace
{
// These tests run whole conversions in a scratch folder and compare the files they leave with
// expected bytes built by hand. A test writes a DICOM slice, then Data.dat with the compression,
// slice names and materials, and Convert() runs a handler over the folder. The slice's .tvox text
// and .tvoxb binary are then read back, cut at the end of their heads and compared. The inputs
// must be in place before the conversion starts, because the handler finds them by name in the
// working folder. Warnings raised on the way collect in the fixture's recorder, and captured
// output is kept as the log.
class PhantomFileTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    // The tests look for one file pair per slice, so a value inherited from the caller's
    // environment must not reach the converter.
    unsetenv("DICOM_MERGE_ZSLICES");
    // With this calibration a density equals its pixel value, which lets the tests write expected
    // densities as the pixel numbers. A test that needs another curve overwrites CT2Density.dat
    // before it converts.
    WriteIdentityCalibration();
  }

  // Builds Data.dat in the order compression, slice count, slice names, material section. The
  // slice count is taken from the list, but the caller supplies the material count: WriteDriver(1,
  // {"s"}, "1\nLow 3\n") gives "1\n1\ns\n1\nLow 3\n".
  static void WriteDriver(int compression, const std::vector<std::string>& slices,
                          const std::string& materials)
  {
    std::string text = std::to_string(compression) + "\n" + std::to_string(slices.size()) + "\n";
    for (const std::string& slice : slices) {
      text += slice + "\n";
    }
    WriteTextFile("Data.dat", text + materials);
  }

  // The handler lives only for this call, so a test that needs its counters afterwards has to
  // create its own, as UncreatableOutputs does.
  void Convert()
  {
    OutputCapture quiet;
    DicomHandler handler;
    handler.CheckFileFormat();
    // The text has to be fetched while the capture object still exists; it is gone when the method
    // returns.
    log = quiet.Out();
  }

  RecordingExceptionHandler reports;
  std::string log;
};

// The pixels are given row by row, and there must be rows * columns of them. The zero intercept
// keeps stored values unshifted, so with the identity calibration a pixel of -600 becomes density
// -600. Fields not set here keep the defaults of CtSlice.
CtSlice SliceOf(int16_t rows, int16_t columns, const std::vector<int16_t>& pixels)
{
  CtSlice slice;
  slice.rows = rows;
  slice.columns = columns;
  slice.rescaleIntercept = "0";
  slice.sliceLocation = "10";
  slice.pixels16 = pixels;
  return slice;
}

std::string Repeat(const std::string& text, int times)
{
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// A 512 x 512 slice, c = 1, spacing 0.5, thickness 2, location 10, two
// materials; a file left by an earlier run is replaced.
TEST_F(PhantomFileTest, WholeSliceFilesAreExact)
{
  CtSlice slice = SliceOf(512, 512, std::vector<int16_t>(512 * 512, 0));
  // One pixel below the Air bound of -500 gets material 0; the zeros lie between -500 and 500 and
  // get material 1. A single odd voxel at the start also shows up any shift in the order of the
  // blocks.
  slice.pixels16[0] = -600;
  WriteCtSlice("slice.dcm", slice, DicomEncoding::ExplicitLittle);
  WriteDriver(1, {"slice"}, "2\nAir -500\nWater 500\n");
  WriteTextFile("slice.tvox", "left over from an earlier run");
  Convert();

  // Half of 512 pixels of 0.5 is 128 on each side of the centre, and location 10 with thickness 2
  // gives 9 to 11.
  const std::string head = "2\n0 Air\n1 Water\n512 512 1 \n-128 128\n-128 128\n9 11\n";
  const std::string materials =
      "0 " + Repeat("1 ", 511) + "\n" + Repeat(Repeat("1 ", 512) + "\n", 511);
  // 4 values on the first line, 8 on every further one, 4 at the end.
  const std::string densities =
      "-600 0 0 0 \n" + Repeat(Repeat("0 ", 8) + "\n", (512 * 512 - 8) / 8) + Repeat("0 ", 4);
  // The density part holds 4 + 32767 * 8 + 4 = 262144 values, one per pixel. Breaks fall after
  // columns 3, 11 and so on up to 507, so the last four columns of a row share a line with the
  // first four of the next, and the file ends without a newline.
  EXPECT_EQ(ReadFileText("slice.tvox"), head + materials + densities);

  // The binary layout is the material count, the names, three dimensions and six extents, then all
  // the material indices, and only then all the densities.
  BinaryImage binary;
  binary.Int(2).Name("Air").Name("Water").Int(512).Int(512).Int(1);
  binary.Float(-128).Float(128).Float(-128).Float(128).Float(9).Float(11);
  binary.Int(0);
  for (int i = 1; i < 512 * 512; ++i) {
    binary.Int(1);
  }
  binary.Float(-600);
  for (int i = 1; i < 512 * 512; ++i) {
    binary.Float(0);
  }
  EXPECT_EQ(ReadFileText("slice.tvoxb"), binary.Bytes());
  // The whole log is compared, so an extra progress line in the converter breaks this test. Only
  // the text file is announced; the binary one has no line of its own.
  EXPECT_EQ(log,
            "0 ReadMaterialIndices Air -500\n1 ReadMaterialIndices Water 500\n ReadFile slice\n"
            "### Writing of slice.tvox ### \n");
  EXPECT_EQ(reports.Count(), 0u);
}

struct BlockCase
{
  // Becomes part of the test's name, so it must be unique in its suite and free of spaces and
  // punctuation.
  const char* name;
  int compression;
  int16_t rows;
  int16_t columns;
  std::vector<int16_t> pixels;
  // A row block that is only partly filled still ends its line, though it has no values: 5 rows
  // with compression 2 give two lines of indices and one empty line.
  std::string materialBlock;
  // The column count restarts with each row but the line does not, so a row's values may continue
  // the line of the row before.
  std::string densityBlock;
  std::vector<int32_t> indices;
  std::vector<float> densities;
};

// GoogleTest finds this overload through the type's namespace and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os)
{
  *os << c.name;
}

class VoxelBlockTest : public PhantomFileTest, public ::testing::WithParamInterface<BlockCase>
{
};

// Block averages truncate toward zero, partial blocks are dropped, material
// lines end every row block, density lines break after vx % 8 == 3.
TEST_P(VoxelBlockTest, WritesBlocks)
{
  const BlockCase& c = GetParam();
  WriteCtSlice("s.dcm", SliceOf(c.rows, c.columns, c.pixels), DicomEncoding::ImplicitLittle);
  // The bound of 100000 lies above any 16-bit pixel, so no voxel is out of range; averages below 3
  // are material 0 and the rest material 1.
  WriteDriver(c.compression, {"s"}, "2\nLow 3\nHigh 100000\n");
  Convert();
  const std::string text = ReadFileText("s.tvox");
  // The seven head lines are the material count, two materials, the dimensions and three extents.
  EXPECT_EQ(AfterLines(text, 7), c.materialBlock + c.densityBlock);

  const std::string binary = ReadFileText("s.tvoxb");
  BinaryImage blocks;
  for (const int32_t index : c.indices) {
    blocks.Int(index);
  }
  for (const float density : c.densities) {
    blocks.Float(density);
  }
  // The binary head takes 4 + 2 * 40 + 3 * 4 + 6 * 4 = 120 bytes. A shorter file would make substr
  // throw, while one of exactly 120 bytes yields an empty string, which the cases without voxels
  // expect.
  ASSERT_GE(binary.size(), 120u);
  EXPECT_EQ(binary.substr(120), blocks.Bytes());
}

// Numbering row by row makes a pixel's value row * columns + column, so block averages can be
// worked out by hand. The count must not exceed 32768, or the values no longer fit in 16 bits.
std::vector<int16_t> Numbered(int count)
{
  std::vector<int16_t> values;
  for (int i = 0; i < count; ++i) {
    values.push_back(static_cast<int16_t>(i));
  }
  return values;
}

INSTANTIATE_TEST_SUITE_P(Blocks, VoxelBlockTest,
                         ::testing::Values(BlockCase{"TwoByTwoBlocksOfFiveRows",
                                                     2,
                                                     5,
                                                     4,
                                                     Numbered(20),
                                                     "0 1 \n1 1 \n\n",
                                                     "2 4 10 12 ",
                                                     {0, 1, 1, 1},
                                                     {2, 4, 10, 12}},
                                           BlockCase{"SixColumns",
                                                     1,
                                                     2,
                                                     6,
                                                     Numbered(12),
                                                     "0 0 0 1 1 1 \n1 1 1 1 1 1 \n",
                                                     "0 1 2 3 \n4 5 6 7 8 9 \n10 11 ",
                                                     {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                                     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                                           BlockCase{"LastColumnAndRowDropped",
                                                     3,
                                                     4,
                                                     10,
                                                     Numbered(40),
                                                     "1 1 1 \n\n",
                                                     "11 14 17 ",
                                                     {1, 1, 1},
                                                     {11, 14, 17}},
                                           BlockCase{"AverageTruncatesTowardZero",
                                                     2,
                                                     3,
                                                     3,
                                                     {-100, -100, 0, -100, -99, 0, 0, 0, 0},
                                                     "0 \n\n",
                                                     "-99 ",
                                                     {0},
                                                     {-99}}),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                           return info.param.name;
                         });

// The run writes both files of a pair in one pass over the voxels; a host's
// WriteTextZSlice and WriteBinZSlice write one file each. Both are one write
// path and give the same bytes, whatever plan the voxel writer chooses
// (values the per-value tables hold, or densities past the last bound, whose
// warnings come voxel by voxel).
TEST_F(PhantomFileTest, StepWritersGiveTheRunsBytes)
{
  struct Case
  {
    const char* name;
    int compression;
    std::string materials;
  };
  for (const Case& c :
       {Case{"Held", 1, "2\nLow 3\nHigh 100000\n"}, Case{"PastTheLastBound", 3, "1\nLow 50\n"}}) {
    SCOPED_TRACE(c.name);
    WriteCtSlice("s.dcm", SliceOf(7, 8, Numbered(56)), DicomEncoding::ExplicitLittle);
    WriteDriver(c.compression, {"s"}, c.materials);
    OutputCapture quiet;
    DicomHandler handler;
    handler.CheckFileFormat();
    FilePtr file(std::fopen("s.dcm", "rb"));
    ASSERT_TRUE(file && handler.ReadFile(file.get(), "s.dcm"));
    handler.WriteTextZSlice("step");
    handler.WriteBinZSlice("step");

    EXPECT_EQ(ReadFileText("step.tvox"), ReadFileText("s.tvox"));
    EXPECT_EQ(ReadFileText("step.tvoxb"), ReadFileText("s.tvoxb"));
    EXPECT_EQ(handler.GetFilesWritten(), 4);
  }
}

// The extents are those the voxels cover: each starts where the image starts
// and ends after the pixels of whole blocks, so that a voxel is c pixels wide
// whatever is dropped; a factor that divides the image gives the image.
struct CompressedHeadCase
{
  const char* name;
  int compression;
  int16_t rows;
  int16_t columns;
  std::string textHead;          // the count line and the X and Y extent lines
  std::vector<float> xyExtents;  // the binary file's
};

void PrintTo(const CompressedHeadCase& c, std::ostream* os)
{
  *os << c.name;
}

class CompressedHeadTest : public PhantomFileTest,
                           public ::testing::WithParamInterface<CompressedHeadCase>
{
};

TEST_P(CompressedHeadTest, ExtentsSpanTheVoxels)
{
  const CompressedHeadCase& c = GetParam();
  CtSlice slice = SliceOf(c.rows, c.columns, std::vector<int16_t>(c.rows * c.columns, 0));
  slice.pixelSpacing = "0.75\\0.5";  // rows 0.75 apart (Y), columns 0.5 (X)
  WriteCtSlice("s.dcm", slice, DicomEncoding::ExplicitLittle);
  WriteDriver(c.compression, {"s"}, "1\nLow 3\n");
  Convert();
  ASSERT_EQ(reports.Count(), 0u);

  const std::string text = ReadFileText("s.tvox");
  EXPECT_EQ(text.substr(0, text.size() - AfterLines(text, 5).size()), "1\n0 Low\n" + c.textHead);
  BinaryImage head;
  head.Int(c.rows / c.compression).Int(c.columns / c.compression).Int(1);
  for (const float extent : c.xyExtents) {
    head.Float(extent);
  }
  EXPECT_EQ(ReadFileText("s.tvoxb").substr(44, head.Bytes().size()), head.Bytes());
}

// For 7 columns of 0.5 the image starts at -1.75; compression 2 keeps 6 of them, so X ends at
// -1.75 + 6 * 0.5 = 1.25. For 5 rows of 0.75 with compression 3, Y starts at -1.875 and ends after
// 3 rows, at 0.375.
INSTANTIATE_TEST_SUITE_P(Heads, CompressedHeadTest,
                         ::testing::Values(CompressedHeadCase{"FactorDividesTheImage",
                                                              2,
                                                              4,
                                                              6,
                                                              "3 2 1 \n-1.5 1.5\n-1.5 1.5\n",
                                                              {-1.5f, 1.5f, -1.5f, 1.5f}},
                                           CompressedHeadCase{"LastColumnDropped",
                                                              2,
                                                              4,
                                                              7,
                                                              "3 2 1 \n-1.75 1.25\n-1.5 1.5\n",
                                                              {-1.75f, 1.25f, -1.5f, 1.5f}},
                                           CompressedHeadCase{"LastRowsAndColumnDropped",
                                                              3,
                                                              5,
                                                              7,
                                                              "2 1 1 \n-1.75 1.25\n-1.875 0.375\n",
                                                              {-1.75f, 1.25f, -1.875f, 0.375f}}),
                         [](const ::testing::TestParamInfo<CompressedHeadCase>& info) {
                           return info.param.name;
                         });

// Densities of every magnitude read as an output stream writes them, and the
// binary blocks hold what the calibration and the bounds give.
TEST_F(PhantomFileTest, VoxelValuesMatchStreamFormatAndLookups)
{
  // Replaces the identity calibration from SetUp, so it has to be written before the conversion.
  // The densities range from very large negative ones to a millionth, which brings out both fixed
  // and exponent notation.
  WriteTextFile("CT2Density.dat", "3\n-30000 -12345678\n0 0.000001\n30000 98765.4321\n");
  std::vector<int16_t> pixels;
  for (int v = -30000; v < 30000; v += 117) {
    pixels.push_back(static_cast<int16_t>(v));
  }
  // The loop yields 513 values; this drops the last one to match the 16 x 32 slice.
  pixels.resize(512, 0);
  // The steps of 117 miss the calibration point at 0, so it and its neighbour 1 are put in by
  // hand, in place of the two lowest values.
  pixels[0] = 0;
  pixels[1] = 1;
  WriteCtSlice("s.dcm", SliceOf(16, 32, pixels), DicomEncoding::ExplicitBig);
  WriteDriver(1, {"s"}, "3\nA -1000\nB 0.5\nC 50000\n");
  Convert();

  reports.Clear();
  // A second handler supplies the expected densities and indices through the converter's own
  // lookups. The test therefore pins how values are written and ordered, not whether the lookups
  // themselves are right.
  DicomHandler oracle;
  // Must repeat the material section given to WriteDriver above, or the expected indices belong to
  // other bounds.
  std::istringstream section("3\nA -1000\nB 0.5\nC 50000\n");
  {
    OutputCapture quiet;
    oracle.ReadMaterialIndices(section);
  }
  std::ostringstream materials;
  std::ostringstream densities;
  BinaryImage blocks;
  std::vector<float> values;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const float density = oracle.Pixel2density(pixels[i]);
    const unsigned int index = oracle.GetMaterialIndex(density);
    materials << index << " " << (i % 32 == 31 ? "\n" : "");
    // The running index can stand in for the column because the row length of 32 is a multiple of
    // 8.
    densities << static_cast<double>(density) << " " << (i % 8 == 3 ? "\n" : "");
    blocks.Int(static_cast<int32_t>(index));
    // Densities are held back until the loop ends, since the binary file has the complete material
    // block first.
    values.push_back(density);
  }
  for (const float density : values) {
    blocks.Float(density);
  }
  EXPECT_EQ(AfterLines(ReadFileText("s.tvox"), 8), materials.str() + densities.str());
  // Skips the count, three 40-byte names, and 36 bytes of dimensions and extents.
  EXPECT_EQ(ReadFileText("s.tvoxb").substr(4 + 3 * 40 + 36), blocks.Bytes());
}

// The binary file gives the row count first, its text twin the column count;
// names are cut or padded to 40 bytes; extents have 6 digits in text and
// single precision in binary.
TEST_F(PhantomFileTest, NonSquareSliceHeads)
{
  CtSlice slice = SliceOf(2, 3, {0, 1, 2, 3, 4, 5});
  slice.pixelSpacing = "0.75\\0.123456789";  // row spacing (Y), column spacing (X)
  slice.sliceThickness = "1.25";
  slice.sliceLocation = "-3.3";
  WriteCtSlice("s.dcm", slice, DicomEncoding::ExplicitLittle);
  const std::string name40(40, 'n');
  const std::string name41 = std::string(40, 'm') + "X";
  WriteDriver(1, {"s"}, "2\n" + name40 + " 1\n" + name41 + " 100\n");
  Convert();

  EXPECT_EQ(ReadFileText("s.tvox"), "2\n0 " + name40 + "\n1 " + name41 +
                                        "\n3 2 1 \n-0.185185 0.185185\n-0.75 0.75\n" +
                                        "-3.925 -2.675\n0 1 1 \n1 1 1 \n0 1 2 3 4 5 ");
  const double halfX = (0.123456789 * 3) / 2;
  BinaryImage head;
  head.Int(2).Name(name40).Name(name41).Int(2).Int(3).Int(1);
  head.Float(static_cast<float>(-halfX)).Float(static_cast<float>(halfX)).Float(-0.75f);
  head.Float(0.75f).Float(static_cast<float>(-3.3 - 0.625)).Float(static_cast<float>(-3.3 + 0.625));
  const std::string binary = ReadFileText("s.tvoxb");
  EXPECT_EQ(binary.substr(0, head.Bytes().size()), head.Bytes());
  EXPECT_EQ(binary.size(), 40 + 40 * 2 + 8 * 6u);
}

// Pixel Spacing is "row spacing\\column spacing": 0.5\\2 on 8 x 8 pixels is an
// image 16 mm wide (columns 2 mm apart, along X) and 4 mm tall (rows 0.5 mm
// apart, along Y), in both files, per slice and merged. GDCM, an
// independent reader, gives the file the same spacing along X and along Y.
TEST_F(PhantomFileTest, NonSquarePixelsSpanTheirImage)
{
  CtSlice slice = SliceOf(8, 8, std::vector<int16_t>(64, 0));
  slice.pixelSpacing = "0.5\\2.0";
  WriteCtSlice("s.dcm", slice, DicomEncoding::ExplicitLittle);
  gdcm::ImageReader reader;
  reader.SetFileName("s.dcm");
  ASSERT_TRUE(reader.Read());
  const double* spacing = reader.GetImage().GetSpacing();
  const double halfX = spacing[0] * 8 / 2;
  const double halfY = spacing[1] * 8 / 2;
  ASSERT_EQ(halfX, 8.);
  ASSERT_EQ(halfY, 2.);
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merged" : "per slice");
    merge ? setenv("DICOM_MERGE_ZSLICES", "1", 1) : unsetenv("DICOM_MERGE_ZSLICES");
    WriteDriver(1, {"s"}, "1\nLow 3\n");
    Convert();
    EXPECT_EQ(reports.Count(), 0u);
    const std::string name = merge ? "ALL" : "s";
    const std::string text = ReadFileText(name + ".tvox");
    const std::string extentLines = AfterLines(text, 3);
    EXPECT_EQ(extentLines.substr(0, extentLines.size() - AfterLines(text, 5).size()),
              "-8 8\n-2 2\n");
    BinaryImage extents;
    extents.Float(static_cast<float>(-halfX)).Float(static_cast<float>(halfX));
    extents.Float(static_cast<float>(-halfY)).Float(static_cast<float>(halfY));
    EXPECT_EQ(ReadFileText(name + ".tvoxb").substr(4 + 40 + 12, 16), extents.Bytes());
  }
  unsetenv("DICOM_MERGE_ZSLICES");
}

// Every voxel at or above the last bound warns, in both material writers,
// however often its value repeats; its out-of-range index is still written.
TEST_F(PhantomFileTest, EveryOutOfRangeVoxelWarns)
{
  WriteCtSlice("s.dcm", SliceOf(2, 2, {0, 5, 5, 7}), DicomEncoding::ExplicitLittle);
  WriteDriver(1, {"s"}, "1\nLow 3\n");
  Convert();
  std::vector<std::string> warnings;
  for (const ExceptionReport& report : reports.Reports()) {
    EXPECT_EQ(report.origin, "DicomHandler::GetMaterialIndex");
    warnings.push_back(report.description);
  }
  // The text and the binary writer each look up the materials again, so the three voxels at or
  // above 3 warn twice over, six warnings in total. Caching lookups by value would lose the second
  // "Density = 5".
  const std::vector<std::string> perWriter = {"Density = 5", "Density = 5", "Density = 7"};
  std::vector<std::string> expected = perWriter;
  expected.insert(expected.end(), perWriter.begin(), perWriter.end());
  EXPECT_EQ(warnings, expected);
  // Index 1 is one past the only material, Low, which has index 0.
  EXPECT_EQ(AfterLines(ReadFileText("s.tvox"), 6), "0 1 \n1 1 \n0 5 5 7 ");
}

// Output that can't be created: each file is reported, the text file first;
// the run goes on.
TEST_F(PhantomFileTest, UncreatableOutputs)
{
  WriteCtSlice("s.dcm", SliceOf(1, 1, {0}), DicomEncoding::ExplicitLittle);
  WriteDriver(1, {"s"}, "1\nLow 3\n");
  // A folder that already has the output's name makes creating the file fail, even when the tests
  // run as root.
  fs::create_directory("s.tvox");
  fs::create_directory("s.tvoxb");
  OutputCapture quiet;
  // Convert() is not used because the counters are read after the run, when its handler would be
  // gone.
  DicomHandler handler;
  handler.CheckFileFormat();
  // Has to be fatal, as the checks below index the first two reports.
  ASSERT_EQ(reports.Count(), 2u);
  EXPECT_EQ(reports.Reports()[0].origin, "DicomHandler::WriteTextZSlice");
  EXPECT_EQ(reports.Reports()[1].origin, "DicomHandler::WriteBinZSlice");
  EXPECT_EQ(reports.Reports()[1].description,
            "the binary phantom file s.tvoxb can't be created (Is a directory): nothing is "
            "written to it");
  for (const ExceptionReport& report : reports.Reports()) {
    EXPECT_EQ(report.code, "Can't create file");
    EXPECT_EQ(report.severity, JustWarning);
  }
  // With neither file created, the run must count no files, no voxels and no converted slice.
  EXPECT_EQ(handler.GetFilesWritten(), 0);
  EXPECT_EQ(handler.GetVoxelsWritten(), 0);
  EXPECT_EQ(handler.GetSlicesConverted(), 0);
}
}  // namespace
