// Reading DICOM slices: element framing in every encoding, skipped
// sequences, the attributes kept, the pixel table, and the reports on broken
// files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ConverterTestSupport.hh"
#include "RecordingExceptionHandler.hh"

using namespace converter_test;

namespace
{
using Bytes = std::vector<uint8_t>;

// Base fixture of the reader tests. Google Test builds a new fixture object for each test, so
// reports starts out empty. A test that reads several slices calls reports.Clear() in between when
// it wants to count the reports of the last read alone.
class DicomReaderTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    // The base fixture is set up first because the calibration, like the slices the tests write,
    // belongs to the working folder of the test.
    WorkDirTest::SetUp();
    WriteIdentityCalibration();
  }

  RecordingExceptionHandler reports;
};

// Flattens the pixel table row by row, so that a 2 x 3 table compares directly with a list of six
// values. A handler without a table gives an empty list: the comparison then fails with a readable
// message instead of dereferencing a null pointer.
std::vector<int> TableValues(const DicomHandler& handler)
{
  std::vector<int> values;
  const DicomHandler::PixelTable* table = handler.GetPixelTable();
  if (table == nullptr) {
    return values;
  }
  for (int r = 0; r < table->GetRows(); ++r) {
    for (int c = 0; c < table->GetColumns(); ++c) {
      values.push_back((*table)[r][c]);
    }
  }
  return values;
}

// --- Encodings ---------------------------------------------------------------

struct EncodingCase
{
  const char* name;
  DicomEncoding encoding;
  // The two flags are what the handler must say after the read, not what it is told beforehand.
  // The Bare case expects the same pair as ImplicitLittle.
  bool implicitAfter;
  bool littleAfter;
};

// Google Test finds PrintTo by argument-dependent lookup and uses it to show the parameter in its
// messages; without it the struct would be dumped as raw bytes. The other case structs have one
// for the same reason.
void PrintTo(const EncodingCase& c, std::ostream* os)
{
  *os << c.name;
}

class EncodingTest : public DicomReaderTest, public ::testing::WithParamInterface<EncodingCase>
{
};

// Attributes, byte order and rescale in each encoding; 16-bit pixels are
// signed whatever Pixel Representation says, and the table is row-major.
TEST_P(EncodingTest, ReadsAttributesAndRescaledPixels)
{
  CtSlice slice;
  slice.rows = 2;
  slice.columns = 3;
  slice.pixelSpacing = "1.5\\2.5";
  slice.sliceThickness = "2.5";
  slice.sliceLocation = "-12.5";
  slice.pixels16 = {-1000, 0, 1000, 32767, -32768, 5};
  DicomHandler handler;
  ASSERT_TRUE(ReadSliceBytes(handler, MakeCtSliceBytes(slice, GetParam().encoding)));
  EXPECT_EQ(handler.GetRows(), 2);
  EXPECT_EQ(handler.GetColumns(), 3);
  EXPECT_EQ(handler.GetBitsAllocated(), 16);
  EXPECT_DOUBLE_EQ(handler.GetPixelSpacingX(), 2.5);  // the column spacing, second
  EXPECT_DOUBLE_EQ(handler.GetPixelSpacingY(), 1.5);
  EXPECT_DOUBLE_EQ(handler.GetSliceThickness(), 2.5);
  EXPECT_DOUBLE_EQ(handler.GetSliceLocation(), -12.5);
  EXPECT_EQ(handler.GetRescaleIntercept(), -1024);
  EXPECT_EQ(handler.GetRescaleSlope(), 1);
  EXPECT_EQ(handler.IsImplicitVR(), GetParam().implicitAfter);
  EXPECT_EQ(handler.IsLittleEndian(), GetParam().littleAfter);
  EXPECT_EQ(TableValues(handler), (std::vector<int>{-2024, -1024, -24, 31743, -33792, -1019}));
  EXPECT_EQ(reports.Count(), 0u);
}

// The last argument turns each case into a test name suffix. Google Test accepts letters, digits
// and underscores there and wants the names unique within the suite, so new cases need a name of
// that form.
INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodingTest,
    ::testing::Values(EncodingCase{"ImplicitLittle", DicomEncoding::ImplicitLittle, true, true},
                      EncodingCase{"ExplicitLittle", DicomEncoding::ExplicitLittle, false, true},
                      EncodingCase{"ExplicitBig", DicomEncoding::ExplicitBig, false, false},
                      EncodingCase{"Bare", DicomEncoding::Bare, true, true}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

// One raw pixel and the value expected for it in the table. The slope and intercept are kept as
// text because the way they are written matters: "1.0" has to behave as the integer 1, and an
// empty slope as no rescaling by a factor.
struct PixelCase
{
  const char* name;
  int16_t bitsAllocated;
  std::string slope;
  std::string intercept;
  int raw;
  int expected;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
  *os << c.name;
}

class PixelRescaleTest : public DicomReaderTest, public ::testing::WithParamInterface<PixelCase>
{
};

// Integer slopes keep the exact integer rescale (a fractional intercept is
// truncated); a fractional slope is applied as a decimal and rounded.
TEST_P(PixelRescaleTest, RescalesRawValue)
{
  const PixelCase& param = GetParam();
  CtSlice slice;
  slice.rows = 1;
  slice.columns = 1;
  slice.bitsAllocated = param.bitsAllocated;
  slice.rescaleSlope = param.slope;
  slice.rescaleIntercept = param.intercept;
  // The raw value goes into the pixel array that matches its stored width. The 12-bit case takes
  // the second branch, since its pixels are expected to be read as full signed 16-bit words.
  if (param.bitsAllocated == 8) {
    slice.pixels8 = {static_cast<uint8_t>(param.raw)};
  }
  else {
    slice.pixels16 = {static_cast<int16_t>(param.raw)};
  }
  DicomHandler handler;
  ASSERT_TRUE(ReadSliceBytes(handler, MakeCtSliceBytes(slice, DicomEncoding::ExplicitLittle)));
  // The image is 1 x 1, so the table flattens to exactly one value. An extra or missing pixel
  // fails this comparison as well as a wrong one.
  EXPECT_EQ(TableValues(handler), std::vector<int>{param.expected});
}

// Worked values: the 8-bit 200 is unsigned, 200 - 1024 = -824, where a signed byte would give -56
// - 1024 = -1080. Slope 2 with intercept -50.9 uses -50, so 10 * 2 - 50 = -30. Slope 0.5 gives 201
// * 0.5 - 1024 = -923.5, rounded away from zero to -924. Slope 1.5 gives 4.5 - 1024.5 = -1020.
INSTANTIATE_TEST_SUITE_P(
    Pixels, PixelRescaleTest,
    ::testing::Values(PixelCase{"EightBitUnsigned", 8, "1", "-1024", 200, -824},
                      PixelCase{"TwelveBitsReadAsSixteen", 12, "1", "0", -1000, -1000},
                      PixelCase{"SlopeWrittenWithFraction", 16, "1.0", "-1024", 200, -824},
                      PixelCase{"IntegerSlopeTruncatesIntercept", 16, "2", "-50.9", 10, -30},
                      PixelCase{"HalfSlopeRounds", 16, "0.5", "-1024", 201, -924},
                      PixelCase{"FractionalSlopeUsesDecimalIntercept", 16, "1.5", "-1024.5", 3,
                                -1020},
                      PixelCase{"MissingSlopeIsIdentity", 16, "", "-1024", 24, -1000}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return info.param.name; });

// --- Attributes read from element values -------------------------------------

struct SpacingCase
{
  const char* text;
  double x;
  double y;
};

// Pixel Spacing is "row spacing\\column spacing": the distance between rows
// is Y's, that between columns X's. Values that are not one or two numbers
// ("0.8\\", "1\\2\\3") refuse the slice (HostileSliceTest).
TEST_F(DicomReaderTest, PixelSpacingGoesFirstToYThenToX)
{
  const SpacingCase cases[] = {{"0.75\\0.75", 0.75, 0.75},
                               {"1.5\\2.5", 2.5, 1.5},
                               {"0.8", 0.8, 0.8},
                               {" 0.5 \\ 0.25 ", 0.25, 0.5}};
  DicomHandler handler;
  for (const SpacingCase& c : cases) {
    handler.GetInformation(0x00280030, c.text);
    EXPECT_DOUBLE_EQ(handler.GetPixelSpacingX(), c.x) << c.text;
    EXPECT_DOUBLE_EQ(handler.GetPixelSpacingY(), c.y) << c.text;
  }
}

TEST_F(DicomReaderTest, NumbersAreReadAsTheirAttributesSay)
{
  DicomHandler handler;
  for (const char* text : {"-50", "-50.0", "-50.9"}) {
    handler.GetInformation(0x00281052, text);
    EXPECT_EQ(handler.GetRescaleIntercept(), -50) << text;
  }
  handler.GetInformation(0x00281053, "1.0");
  EXPECT_EQ(handler.GetRescaleSlope(), 1);
  handler.GetInformation(0x00281053, "0.5");
  EXPECT_EQ(handler.GetRescaleSlope(), 0);
  handler.GetInformation(0x00180050, "2.5 ");
  EXPECT_DOUBLE_EQ(handler.GetSliceThickness(), 2.5);
  handler.GetInformation(0x00201041, "-12.5");
  EXPECT_DOUBLE_EQ(handler.GetSliceLocation(), -12.5);
  // An empty value is no value: the one before stays.
  handler.GetInformation(0x00201041, "");
  EXPECT_DOUBLE_EQ(handler.GetSliceLocation(), -12.5);
  // Tags outside the list change nothing, even with a value of their shape.
  handler.GetInformation(0x00280101, "\x0C\x00");
  handler.GetInformation(0x00200032, "7\\7\\7");
  EXPECT_DOUBLE_EQ(handler.GetSliceLocation(), -12.5);
  EXPECT_EQ(handler.GetRows(), 0);
}

struct SyntaxCase
{
  std::string value;  // the value bytes and the zero byte that ends them
  bool implicit;
  bool little;
};

TEST_F(DicomReaderTest, TransferSyntaxSetsTheEncoding)
{
  // The explicit lengths keep the zero bytes inside the strings, which a plain literal conversion
  // would cut off. The first UID has 17 characters, one zero byte that pads it to an even length
  // and the zero byte that ends it, 19 in all. The second is the same UID without padding. DICOM
  // pads UIDs with a zero byte, and the one padded with a blank is not matched as the implicit
  // syntax.
  const SyntaxCase cases[] = {{std::string("1.2.840.10008.1.2\0\0", 19), true, true},
                              {std::string("1.2.840.10008.1.2\0", 18), true, true},
                              {std::string("1.2.840.10008.1.2 \0", 19), false, true},
                              {std::string("1.2.840.10008.1.2.1\0", 20), false, true},
                              {std::string("1.2.840.10008.1.2.2\0", 20), false, false}};
  for (const SyntaxCase& c : cases) {
    // A new handler for each case, since the two flags are state of the handler: a UID that failed
    // to set them would otherwise pass on what the case before had left.
    DicomHandler handler;
    handler.GetInformation(0x00020010, c.value.c_str());
    EXPECT_EQ(handler.IsImplicitVR(), c.implicit) << c.value;
    EXPECT_EQ(handler.IsLittleEndian(), c.little) << c.value;
  }
}

// --- Element framing and skipped sequences -----------------------------------

// The attributes every framing case ends with: a mistake in skipping what
// comes before shows as wrong values, a report, or the end of the file.
void AddAttributes(DicomWriter& writer)
{
  // The values differ from those of the decoys and the two spacings differ from each other, so a
  // decoy taken for an attribute or a swapped pair shows in ExpectAttributesRead.
  CtSlice slice = NumberedSlice(2, 3);
  slice.pixelSpacing = "0.5\\0.75";
  slice.sliceThickness = "2.5";
  slice.sliceLocation = "-12.5";
  AddConverterAttributes(writer, slice);
}

// Attribute tags inside items must not be taken for the slice's own.
void AddDecoyElements(DicomWriter& writer)
{
  // Columns 999 and Slice Thickness 99, against the 3 and 2.5 that the slice really has. In the
  // framing cases they come after the slice's own attributes, so a reader that took them up would
  // overwrite the right values.
  writer.AddUS(0x0028, 0x0011, 999).AddText(0x0018, 0x0050, "DS", "99");
}

void ExpectAttributesRead(const DicomHandler& handler)
{
  EXPECT_EQ(handler.GetRows(), 2);
  EXPECT_EQ(handler.GetColumns(), 3);
  EXPECT_DOUBLE_EQ(handler.GetPixelSpacingX(), 0.75);
  EXPECT_DOUBLE_EQ(handler.GetPixelSpacingY(), 0.5);
  EXPECT_DOUBLE_EQ(handler.GetSliceThickness(), 2.5);
  EXPECT_DOUBLE_EQ(handler.GetSliceLocation(), -12.5);
  EXPECT_EQ(TableValues(handler), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

const std::vector<int16_t> kPixels = {0, 1, 2, 3, 4, 5};

// One way of writing a sequence in one encoding. addSequence only writes the sequence itself;
// FramingTest puts the attributes before it and the pixels after it.
struct FramingCase
{
  const char* name;
  DicomEncoding encoding;
  std::function<void(DicomWriter&)> addSequence;
};

void PrintTo(const FramingCase& c, std::ostream* os)
{
  *os << c.name;
}

class FramingTest : public DicomReaderTest, public ::testing::WithParamInterface<FramingCase>
{
};

TEST_P(FramingTest, SkipsSequenceAndReadsWhatFollows)
{
  DicomWriter writer(GetParam().encoding);
  AddAttributes(writer);
  GetParam().addSequence(writer);
  // An element with an empty value stands between the sequence and the pixels. The reader has to
  // pick up the framing again at its tag, so stopping a few bytes early or late after the sequence
  // is noticed before Pixel Data is reached.
  writer.AddText(0x0029, 0x0010, "LO", "").AddPixelData16(kPixels);
  DicomHandler handler;
  ASSERT_TRUE(ReadSliceBytes(handler, writer.Bytes()));
  ExpectAttributesRead(handler);
  EXPECT_EQ(reports.Count(), 0u);
}

void UndefinedSequenceOfTwoDefinedItems(DicomWriter& w)
{
  // The last argument chooses the length form: true writes the length in bytes, false writes an
  // undefined length closed by a delimitation item. BeginItem takes the same flag. Here the
  // sequence has to be followed to its delimiter, while each item can be passed over by its
  // length.
  w.BeginSequence(0x0028, 0x3010, false);
  for (int i = 0; i < 2; ++i) {
    w.BeginItem(true);
    AddDecoyElements(w);
    w.EndItem();
  }
  w.EndSequence();
}

void UndefinedSequenceOfUndefinedItem(DicomWriter& w)
{
  // With no length on either level, the reader must walk the elements inside the item to find its
  // end. The OB element makes it cope with the long header form there in the explicit encodings.
  w.BeginSequence(0x0028, 0x3010, false).BeginItem(false);
  AddDecoyElements(w);
  w.AddBinary(0x0029, 0x1001, "OB", {1, 2, 3, 4}).EndItem().EndSequence();
}

void DefinedSequenceOfDefinedItem(DicomWriter& w)
{
  w.BeginSequence(0x0028, 0x3010, true).BeginItem(true);
  AddDecoyElements(w);
  w.EndItem().EndSequence();
}

void EmptyDefinedSequence(DicomWriter& w)
{
  // A length of 0 means there is no item and no delimiter: the next element follows at once, and a
  // reader that expected at least one item would swallow it.
  w.BeginSequence(0x0028, 0x3010, true).EndSequence();
}

// Undefined items in a defined sequence, elements of undefined length inside
// undefined items, nested three levels deep.
void NestedMixedLengths(DicomWriter& w)
{
  // The outer sequence has a length but its first item does not, so the item's end must be found
  // by walking its content.
  w.BeginSequence(0x0028, 0x3010, true).BeginItem(false);
  AddDecoyElements(w);
  w.BeginSequence(0x0029, 0x1010, false).BeginItem(false);
  AddDecoyElements(w);
  w.BeginSequence(0x0029, 0x1011, true).BeginItem(true);
  AddDecoyElements(w);
  // Closes the innermost item and sequence, then the undefined item around them. An empty item of
  // defined length follows in the middle sequence before its delimiter, so the reader must go on
  // to a further item after the nested content.
  w.EndItem().EndSequence().EndItem().BeginItem(true).EndItem().EndSequence();
  // Back in the first item of the outer sequence: a short OB element shows that the walk resumes
  // correctly after the nested sequence. The second item of the outer sequence then has a defined
  // length, so both forms occur side by side in one sequence.
  w.AddBinary(0x0029, 0x1012, "OB", {9, 9}).EndItem().BeginItem(true);
  AddDecoyElements(w);
  w.EndItem().EndSequence();
}

// Implicit encodings carry no VR, so a sequence of defined length can't be told from a plain value
// by its header and is passed over by its length. With an undefined length the items have to be
// followed in these encodings too, which the ImplicitUndefinedItem and Bare cases cover.
INSTANTIATE_TEST_SUITE_P(
    Sequences, FramingTest,
    ::testing::Values(
        FramingCase{"ExplicitUndefinedSequenceDefinedItems", DicomEncoding::ExplicitLittle,
                    UndefinedSequenceOfTwoDefinedItems},
        FramingCase{"BareUndefinedSequenceDefinedItems", DicomEncoding::Bare,
                    UndefinedSequenceOfTwoDefinedItems},
        FramingCase{"ImplicitUndefinedItem", DicomEncoding::ImplicitLittle,
                    UndefinedSequenceOfUndefinedItem},
        FramingCase{"ExplicitUndefinedItem", DicomEncoding::ExplicitLittle,
                    UndefinedSequenceOfUndefinedItem},
        FramingCase{"BigEndianUndefinedItem", DicomEncoding::ExplicitBig,
                    UndefinedSequenceOfUndefinedItem},
        FramingCase{"ExplicitEmptyDefinedSequence", DicomEncoding::ExplicitLittle,
                    EmptyDefinedSequence},
        FramingCase{"ImplicitDefinedSequenceReadAsValue", DicomEncoding::ImplicitLittle,
                    DefinedSequenceOfDefinedItem},
        FramingCase{"BigEndianDefinedSequence", DicomEncoding::ExplicitBig,
                    DefinedSequenceOfDefinedItem},
        FramingCase{"ExplicitNested", DicomEncoding::ExplicitLittle, NestedMixedLengths},
        FramingCase{"BigEndianNested", DicomEncoding::ExplicitBig, NestedMixedLengths},
        FramingCase{"ImplicitNested", DicomEncoding::ImplicitLittle, NestedMixedLengths}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

// Values of 8192 bytes and more are consumed whole; the start of a long
// value is still read.
TEST_F(DicomReaderTest, LongValuesAreConsumedWhole)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.AddText(0x0008, 0x0081, "UT", std::string(10000, 'a'))
      .AddBinary(0x0009, 0x1001, "OB", Bytes(9001, 0x7F));
  AddAttributes(writer);
  // A second Pixel Spacing that replaces the one from AddAttributes. Its 8 characters and 9000
  // blanks make 9008 bytes: beyond 8192, yet within the 16-bit length of a DS element. The numbers
  // stand at the start, so they must survive although the rest of the value is blanks.
  writer.AddText(0x0028, 0x0030, "DS", "0.5\\0.75" + std::string(9000, ' '))
      .AddPixelData16(kPixels);
  DicomHandler handler;
  ASSERT_TRUE(ReadSliceBytes(handler, writer.Bytes()));
  ExpectAttributesRead(handler);
}

// The VRs added to DICOM after the classic six long forms (UC, UR, OD, OL...)
// carry 32-bit lengths too; a value over 65535 bytes shows the framing.
TEST_F(DicomReaderTest, NewerLongFormVRsAreFramedWithThirtyTwoBitLengths)
{
  for (const char* vr : {"UC", "UR", "UV", "OD", "OL", "OV", "SV"}) {
    DicomWriter writer(DicomEncoding::ExplicitLittle);
    // In the long form two reserved zero bytes precede the 32-bit length. Read as a short form,
    // those zeros would be taken for a length of 0 and the reader would go on inside the header.
    // 70000 doesn't fit in 16 bits, so the full length field must be used.
    writer.AddBinary(0x0009, 0x1010, vr, Bytes(70000, 0x20));
    AddAttributes(writer);
    writer.AddPixelData16(kPixels);
    DicomHandler handler;
    ASSERT_TRUE(ReadSliceBytes(handler, writer.Bytes())) << vr;
    ExpectAttributesRead(handler);
  }
}

// The part of a file after its file meta information.
Bytes DataSetOf(const DicomWriter& writer, DicomEncoding encoding)
{
  const Bytes all = writer.Bytes();
  // A writer that has been given no elements yields just what precedes the data set, and its size
  // tells how much to drop. This holds as long as the encoding passed is that of the writer and
  // its transfer syntax UID has not been changed, since another UID could make the prefix longer
  // or shorter.
  const std::size_t prefix = DicomWriter(encoding).Bytes().size();
  return Bytes(all.begin() + static_cast<std::ptrdiff_t>(prefix), all.end());
}

void Append(Bytes& bytes, const Bytes& more)
{
  bytes.insert(bytes.end(), more.begin(), more.end());
}

// Long-form elements other than SQ with undefined length: UN, whose content
// is implicit VR little-endian whatever the data set uses, and OB fragments.
TEST_F(DicomReaderTest, UndefinedLengthNonSequenceElementsAreSkipped)
{
  // The raw bytes are little-endian: 0xE7 0x03 is 999, again a decoy for Columns. The inner
  // elements have a 4-byte length right after the tag and no VR, although the data set around them
  // is explicit.
  const Bytes undefinedUN = {
      0x29, 0x00, 0x01, 0x10, 'U',  'N',  0,    0,    0xFF, 0xFF, 0xFF, 0xFF,  // (0029,1001) UN
      0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF,                          // item, undefined
      0x28, 0x00, 0x11, 0x00, 0x02, 0x00, 0x00, 0x00, 0xE7, 0x03,  // (0028,0011) implicit
      0x29, 0x00, 0x02, 0x10, 0xFF, 0xFF, 0xFF, 0xFF,              // nested, undefined
      0xFE, 0xFF, 0xDD, 0xE0, 0x00, 0x00, 0x00, 0x00,              // its delimitation
      0xFE, 0xFF, 0x0D, 0xE0, 0x00, 0x00, 0x00, 0x00,              // item delimitation
      0xFE, 0xFF, 0xDD, 0xE0, 0x00, 0x00, 0x00, 0x00};             // sequence delimitation
  const Bytes undefinedOB = {
      0x29, 0x00, 0x03, 0x10, 'O',  'B',  0,    0,    0xFF, 0xFF, 0xFF, 0xFF,  // (0029,1003) OB
      0xFE, 0xFF, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00,                          // empty offset table
      0xFE, 0xFF, 0x00, 0xE0, 0x04, 0x00, 0x00, 0x00, 1,    2,    3,    4,     // fragment
      0xFE, 0xFF, 0xDD, 0xE0, 0x00, 0x00, 0x00, 0x00};
  for (const Bytes* element : {&undefinedUN, &undefinedOB}) {
    DicomWriter head(DicomEncoding::ExplicitLittle);
    head.AddText(0x0008, 0x0060, "CS", "CT");
    DicomWriter tail(DicomEncoding::ExplicitLittle);
    AddAttributes(tail);
    tail.AddPixelData16(kPixels);
    // The file is put together from three pieces: the prefix and a first element, the raw element,
    // then the attributes and pixels without a second prefix. Leaving the prefix of the tail in
    // would put a preamble in the middle of the data set.
    Bytes file = head.Bytes();
    Append(file, *element);
    Append(file, DataSetOf(tail, DicomEncoding::ExplicitLittle));
    DicomHandler handler;
    ASSERT_TRUE(ReadSliceBytes(handler, file));
    ExpectAttributesRead(handler);
  }
  EXPECT_EQ(reports.Count(), 0u);
}

// The sequence readers leave the file right after what they skip.
TEST_F(DicomReaderTest, SequenceReadersStopAfterTheirContent)
{
  // Offsets: the first item ends at 10 (8 bytes of header and 2 of content), the empty item at 18,
  // the delimitation at 26. The trailing "XY" stands for whatever follows, so that reading too far
  // moves the position instead of stopping at the end of the file.
  const Bytes content = {0xFE, 0xFF, 0x00, 0xE0, 0x02, 0x00, 0x00, 0x00, 'a', 'b',   // item
                         0xFE, 0xFF, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00,             // empty item
                         0xFE, 0xFF, 0xDD, 0xE0, 0x00, 0x00, 0x00, 0x00, 'X', 'Y'};  // delimitation
  WriteBytesFile("content.bin", content);
  DicomHandler handler;
  FilePtr file(std::fopen("content.bin", "rb"));
  ASSERT_EQ(handler.read_undefined_nested(file.get()), 1);
  // 28 - 2 = 26: with an undefined length the delimitation belongs to the sequence and is
  // consumed.
  EXPECT_EQ(std::ftell(file.get()), static_cast<long>(content.size() - 2));
  std::rewind(file.get());
  // Given a length of 18, the reader takes the two items and leaves the delimitation unread,
  // because a defined length alone decides where the sequence ends.
  ASSERT_EQ(handler.read_defined_nested(file.get(), 18), 1);
  EXPECT_EQ(std::ftell(file.get()), 18);
}

// --- Broken files ------------------------------------------------------------

struct BrokenCase
{
  const char* name;
  // A function rather than the bytes themselves, so a file is built when its test runs and not
  // while the cases are being registered.
  std::function<Bytes()> make;
  std::string code;
  std::vector<std::string> mentions;  // texts the description must hold
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
  *os << c.name;
}

class BrokenFileTest : public DicomReaderTest, public ::testing::WithParamInterface<BrokenCase>
{
};

// Each is reported with the file's name; the slice is skipped and no table
// is left behind.
TEST_P(BrokenFileTest, IsReportedAndSkipped)
{
  DicomHandler handler;
  // A good slice is read first, so that the handler holds a table. Without it, the check for a
  // null table after the broken file would pass even if ReadFile left an old table in place.
  ASSERT_TRUE(ReadSliceBytes(handler,
                             MakeCtSliceBytes(NumberedSlice(2, 3), DicomEncoding::ExplicitLittle)));
  reports.Clear();
  EXPECT_FALSE(ReadSliceBytes(handler, GetParam().make(), "broken.dcm"));
  EXPECT_EQ(handler.GetPixelTable(), nullptr);
  // Counts the reports that come from ReadFile, of which there must be one, and the checks below
  // look at the last report recorded.
  ASSERT_EQ(reports.CountFrom("DicomHandler::ReadFile"), 1u);
  const ExceptionReport& report = reports.Reports().back();
  EXPECT_EQ(report.severity, FatalException);
  EXPECT_EQ(report.code, GetParam().code);
  EXPECT_NE(report.description.find("broken.dcm"), std::string::npos) << report.description;
  for (const std::string& text : GetParam().mentions) {
    EXPECT_NE(report.description.find(text), std::string::npos) << report.description;
  }
}

Bytes Cut(Bytes bytes, std::size_t count)
{
  // The count must not exceed the size: the subtraction is unsigned and would wrap around to a
  // huge size.
  bytes.resize(bytes.size() - count);
  return bytes;
}

Bytes SliceWithSyntax(const std::string& uid)
{
  // The elements are written as explicit little-endian whatever the UID says, and the pixels are
  // plain. The refusal must therefore come from the declared transfer syntax and not from trying
  // to read the pixels.
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.SetTransferSyntaxUID(uid);
  AddAttributes(writer);
  writer.AddPixelData16(kPixels);
  return writer.Bytes();
}

Bytes EndsInsideSequence()
{
  DicomWriter writer(DicomEncoding::ImplicitLittle);
  AddAttributes(writer);
  writer.BeginSequence(0x0028, 0x3010, false).BeginItem(false);
  AddDecoyElements(writer);
  writer.EndItem().EndSequence();
  // The last 8 bytes are the sequence's delimitation item, a 4-byte tag and a 4-byte length. The
  // item inside is complete, so the file ends exactly where another item or the delimiter has to
  // follow.
  return Cut(writer.Bytes(), 8);
}

Bytes EncapsulatedPixels()
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddAttributes(writer);
  // The transfer syntax is an uncompressed one here, so the undefined length of Pixel Data is the
  // sole sign of encapsulated fragments. This is why the expected text names both the UID and the
  // length.
  writer.AddPixelDataUndefinedLength(Bytes(12, 0xAB));
  return writer.Bytes();
}

// The 2 x 3 slice with Rows (0028,0010) or Columns (0028,0011) given again.
Bytes WithSide(uint16_t element, uint16_t value, std::size_t pixelCount)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddAttributes(writer);
  writer.AddUS(0x0028, element, value).AddPixelData16(std::vector<int16_t>(pixelCount, 7));
  return writer.Bytes();
}

Bytes WithRows(uint16_t rowsValue, std::size_t pixelCount)
{
  return WithSide(0x0010, rowsValue, pixelCount);
}

// A Pixel Data element that holds the given pixels, then what follows it:
// the bytes after a short element must not be taken for pixels.
Bytes PixelDataOf(const std::vector<int16_t>& pixels, const std::string& frames = "")
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddAttributes(writer);
  if (!frames.empty()) {
    writer.AddText(0x0028, 0x0008, "IS", frames);
  }
  // The extra element keeps the file longer than the image needs: after 4 pixels (8 bytes) there
  // are still bytes to read, so a check against the end of the file would not notice the missing
  // ones. The length of the Pixel Data element has to be compared.
  writer.AddPixelData16(pixels).AddBinary(0xFFFC, 0xFFFC, "OB", Bytes(32, 0x11));
  return writer.Bytes();
}

std::vector<int16_t> Repeated(const std::vector<int16_t>& pixels, std::size_t times)
{
  std::vector<int16_t> repeated;
  for (std::size_t k = 0; k < times; ++k) {
    repeated.insert(repeated.end(), pixels.begin(), pixels.end());
  }
  return repeated;
}

// An Enhanced image (its functional groups make it multi-frame whatever its
// count) of one frame's pixels.
Bytes EnhancedWithFrames(const std::string& frames)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddAttributes(writer);
  writer.AddText(0x0028, 0x0008, "IS", frames)
      .BeginSequence(0x5200, 0x9229, false)
      .BeginItem(false)
      .EndItem()
      .EndSequence()
      .AddPixelData16(kPixels);
  return writer.Bytes();
}

Bytes TextOf(const std::string& text)
{
  return Bytes(text.begin(), text.end());
}

// 200 levels of sequences, the outermost of the tag given (the functional
// groups are read, not skipped, under the same limit).
Bytes DeeplyNested(uint16_t group = 0x0029, uint16_t element = 0x1010)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddAttributes(writer);
  for (int level = 0; level < 200; ++level) {
    // Only the outermost level takes the tag passed in; the 199 levels inside use a private one.
    // The depth is well above the limit of 64 that the report names.
    writer.BeginSequence(level == 0 ? group : 0x0029, level == 0 ? element : 0x1010, false)
        .BeginItem(false);
  }
  for (int level = 0; level < 200; ++level) {
    writer.EndItem().EndSequence();
  }
  writer.AddPixelData16(kPixels);
  return writer.Bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Broken, BrokenFileTest,
    ::testing::Values(
        BrokenCase{"EndsBeforePixelData",
                   [] {
                     Bytes b = MakeCtSliceBytes(NumberedSlice(2, 3), DicomEncoding::ImplicitLittle);
                     b.resize(400);
                     return b;
                   },
                   "Unexpected end of file",
                   {"Pixel Data"}},
        BrokenCase{"EmptyFile", [] { return Bytes(); }, "Unexpected end of file", {}},
        BrokenCase{"EndsInsideSequence", EndsInsideSequence, "Unexpected end of file", {}},
        BrokenCase{"JpegSyntax",
                   [] { return SliceWithSyntax("1.2.840.10008.1.2.4.50"); },
                   "Compressed pixel data",
                   {"1.2.840.10008.1.2.4.50"}},
        BrokenCase{"RleSyntax",
                   [] { return SliceWithSyntax("1.2.840.10008.1.2.5"); },
                   "Compressed pixel data",
                   {"1.2.840.10008.1.2.5"}},
        BrokenCase{"DeflateSyntax",
                   [] { return SliceWithSyntax("1.2.840.10008.1.2.1.99"); },
                   "Compressed pixel data",
                   {"1.2.840.10008.1.2.1.99"}},
        BrokenCase{"EncapsulatedPixelData",
                   EncapsulatedPixels,
                   "Compressed pixel data",
                   {"1.2.840.10008.1.2.1", "undefined length"}},
        BrokenCase{"RowsBeyondSigned16Bits",
                   [] { return WithRows(40000, 6); },
                   "Bad image size",
                   {"Rows (0028,0010) is 40000", "at most 32767"}},
        // An image of no voxels would be a phantom of no extent.
        BrokenCase{"RowsZero",
                   [] { return WithRows(0, 0); },
                   "Bad image size",
                   {"Rows (0028,0010) is 0", "no voxels"}},
        BrokenCase{"ColumnsZero",
                   [] { return WithSide(0x0011, 0, 6); },
                   "Bad image size",
                   {"Columns (0028,0011) is 0", "no voxels"}},
        BrokenCase{"TruncatedPixelData",
                   [] { return WithRows(2, 4); },
                   "Truncated pixel data",
                   {"need 6 pixels", "only 4"}},
        BrokenCase{"HugeImageInSmallFile",
                   [] { return WithRows(30000, 6); },
                   "Truncated pixel data",
                   {"need 90000 pixels", "only 6"}},
        BrokenCase{"SequencesNestedTooDeeply",
                   [] { return DeeplyNested(); },
                   "Sequences nested too deeply",
                   {"64"}},
        BrokenCase{"FunctionalGroupsNestedTooDeeply",
                   [] { return DeeplyNested(0x5200, 0x9230); },
                   "Sequences nested too deeply",
                   {"64"}},
        BrokenCase{"PixelDataShorterThanTheImage",
                   [] {
                     return PixelDataOf({0, 1, 2, 3});
                   },
                   "Truncated pixel data",
                   {"need 6 pixels", "Pixel Data (7FE0,0010) holds only 4 (8 bytes)"}},
        BrokenCase{"TwoFramesInPixelData",
                   [] { return PixelDataOf(std::vector<int16_t>(12, 7)); },
                   "Multi-frame pixel data",
                   {"24 bytes holds 2 frames of 12 bytes", "only single-frame images"}},
        // More than one frame but less than two: not the image the attributes say.
        BrokenCase{"PixelDataLongerThanTheImage",
                   [] { return PixelDataOf(std::vector<int16_t>(9, 7)); },
                   "Bad image size",
                   {"its Pixel Data (7FE0,0010) holds 18 bytes, where Rows x Columns x bytes per "
                    "pixel (2 x 3 x 2) give 12"}},
        BrokenCase{"NumberOfFramesAboveOne",
                   [] { return PixelDataOf(Repeated(kPixels, 3), "3"); },
                   "Multi-frame pixel data",
                   {"Number of Frames (0028,0008) is 3"}},
        // The count is held against the element before a frame is planned:
        // nothing is taken for two billion frames of a 500-byte file.
        BrokenCase{"NumberOfFramesBeyondPixelData",
                   [] { return PixelDataOf(kPixels, "2147483647"); },
                   "Truncated pixel data",
                   {"2147483647 frames", "Pixel Data (7FE0,0010) holds only 12"}},
        BrokenCase{"NumberOfFramesNotAboveZero",
                   [] { return EnhancedWithFrames("-5"); },
                   "Bad image size",
                   {"Number of Frames (0028,0008) is -5"}},
        BrokenCase{"TextFile",
                   [] { return TextOf("Patient list, not an image\nline two\n"); },
                   "Not a DICOM file",
                   {"is not a DICOM file", "no \"DICM\" marker", "in a file of 36 bytes"}},
        BrokenCase{"LongTextFile",
                   [] { return TextOf(std::string(300, 'x')); },
                   "Not a DICOM file",
                   {"tag (7878,7878) with a value of 2021161080 bytes"}},
        BrokenCase{
            "FewBytes", [] { return TextOf("abc"); }, "Not a DICOM file", {"too short (3 bytes)"}},
        BrokenCase{"PrivateFirstGroup",
                   [] { return Bytes{0x09, 0x00, 0x10, 0x00, 2, 0, 0, 0, 'a', 'b'}; },
                   "Not a DICOM file",
                   {"tag (0009,0010)"}}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

struct FramingDeathCase
{
  const char* name;
  // Written as the value of an element marked SQ, so the sequence length is correct and just the
  // content is wrong.
  Bytes sequenceContent;  // the content of a defined-length SQ element
};

void PrintTo(const FramingDeathCase& c, std::ostream* os)
{
  *os << c.name;
}

class FramingDeathTest : public DicomReaderTest,
                         public ::testing::WithParamInterface<FramingDeathCase>
{
};

// A defined-length sequence whose content can't be items ends the process.
TEST_P(FramingDeathTest, BrokenDefinedSequenceEndsTheProcess)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  AddAttributes(writer);
  writer.AddBinary(0x0029, 0x1010, "SQ", GetParam().sequenceContent).AddPixelData16(kPixels);
  WriteBytesFile("framing.dcm", writer.Bytes());
  DicomHandler handler;
  FilePtr file(std::fopen("framing.dcm", "rb"));
  // The read runs in a child process, and the text is matched against its standard error. What
  // happens to the handler and the reports there doesn't reach this process, so nothing about them
  // is checked afterwards.
  EXPECT_EXIT(handler.ReadFile(file.get(), "framing.dcm"), ::testing::ExitedWithCode(246),
              LiteralRegex("Function read_defined_nested() failed! framing.dcm: "));
}

// The first item announces 0x40 = 64 bytes where 4 are left. The second content is a well-formed
// implicit element, (0008,0060) with the value "CT", standing where an item tag must be.
INSTANTIATE_TEST_SUITE_P(
    Framing, FramingDeathTest,
    ::testing::Values(
        FramingDeathCase{"ItemLongerThanSequence",
                         {0xFE, 0xFF, 0x00, 0xE0, 0x40, 0x00, 0x00, 0x00, 1, 2, 3, 4}},
        FramingDeathCase{"NotAnItem", {0x08, 0x00, 0x60, 0x00, 0x02, 0x00, 0x00, 0x00, 'C', 'T'}}),
    [](const ::testing::TestParamInfo<FramingDeathCase>& info) { return info.param.name; });

// Without "DICM" the reader steps back to byte 0; on a stream that can't
// seek that ends the process.
TEST_F(DicomReaderTest, UnseekableBareDataSetEndsTheProcess)
{
  // Runs in the child process of EXPECT_EXIT. If the pipe can't be made or filled the function
  // just returns, and the test fails because the process did not exit with the expected status.
  const auto readFromPipe = [] {
    int ends[2];
    if (pipe(ends) != 0) {
      return;
    }
    // Rows with the value 2 as an implicit element, and zeros up to 16 bytes: the initializer
    // leaves the remaining bytes zero.
    const char bytes[16] = {0x28, 0x00, 0x10, 0x00, 0x02, 0, 0, 0, 0x02, 0x00};
    if (write(ends[1], bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) {
      return;
    }
    // The write end must be closed before reading. This process holds it itself, so a read past
    // the 16 bytes would otherwise wait for ever instead of meeting the end of the stream.
    close(ends[1]);
    FilePtr stream(fdopen(ends[0], "rb"));
    DicomHandler handler;
    handler.ReadFile(stream.get(), "pipe");
  };
  EXPECT_EXIT(readFromPipe(), ::testing::ExitedWithCode(246),
              LiteralRegex("[DicomHandler] fseek failed: pipe has no \"DICM\" marker"));
}

// The largest image the 16-bit Rows and Columns describe: 32767 x 32767
// 16-bit pixels, 2 GiB of Pixel Data.
Bytes HugeImageHead()
{
  CtSlice slice;
  slice.rows = 32767;
  slice.columns = 32767;
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  // Writes the header of Pixel Data with its length, 2 * 32767 * 32767 = 2147352578 bytes, and no
  // pixels. The length fits in the 32-bit field, and the caller appends as many bytes as it wants
  // to deliver.
  AddConverterAttributes(writer, slice).AddPixelDataHeader(2u * 32767u * 32767u);
  return writer.Bytes();
}

// The highest resident size of the process so far, which Linux gives in kilobytes. It doesn't go
// down when memory is released, so the difference between two calls tells how far the peak rose in
// between.
long PeakResidentKilobytes()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A pipe's size can't be known: one that announces a huge image and ends
// early is reported as cut short, having cost no more memory than it
// delivered (not the 6 GiB of the bytes and the table it announced).
TEST_F(DicomReaderTest, PipeAnnouncingAHugeImageCostsWhatItDelivers)
{
  Bytes bytes = HugeImageHead();
  // 4000 bytes are 2000 pixels of 16 bits, the number the report must give.
  bytes.resize(bytes.size() + 4000, 0x01);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The pipe's buffer holds all of it: nothing waits for the reader.
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(ends[1]);
  FilePtr stream(fdopen(ends[0], "rb"));
  const long peakBefore = PeakResidentKilobytes();
  DicomHandler handler;
  EXPECT_FALSE(handler.ReadFile(stream.get(), "pipe"));
  // The limit is 256 MiB. The announced image would take 2 bytes for each of about 1.07 thousand
  // million pixels as read, and 4 more for each in the table.
  EXPECT_LT(PeakResidentKilobytes() - peakBefore, 256 * 1024) << "kilobytes";
  EXPECT_EQ(handler.GetPixelTable(), nullptr);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].code, "Truncated pixel data");
  EXPECT_NE(reports.Reports()[0].description.find("only 2000"), std::string::npos)
      << reports.Reports()[0].description;
}

// A folder or a device handed over open is not read: a folder reads as an
// empty file, and a device may never end (/dev/zero would be read for ever).
TEST_F(DicomReaderTest, OpenFolderOrDeviceIsRefused)
{
  // On Linux fopen succeeds on a folder in read mode and the failure shows at the first read, so
  // the folder really reaches ReadFile as an open file.
  fs::create_directory("series.dcm");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"series.dcm", "series.dcm is a folder, not a regular file"},
      {"/dev/null", "/dev/null is a device, not a regular file"}};
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    reports.Clear();
    FilePtr file(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(file);
    DicomHandler handler;
    EXPECT_FALSE(handler.ReadFile(file.get(), path));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].code, "Not a regular file");
    // rfind with position 0 gives 0 exactly when the description begins with the text, so the path
    // must come first in it.
    EXPECT_EQ(reports.Reports()[0].description.rfind(text, 0), 0u)
        << reports.Reports()[0].description;
  }
}

// A slice without Slice Location and Image Position keeps the previous
// slice's Z, with a warning naming the file; one without Pixel Spacing can't
// be given a size and is refused, whatever the slice before it had.
TEST_F(DicomReaderTest, MissingGeometryIsCarriedOverOrRefused)
{
  DicomHandler handler;
  CtSlice first = NumberedSlice(2, 3);
  first.sliceLocation = "10";
  ASSERT_TRUE(ReadSliceBytes(handler, MakeCtSliceBytes(first, DicomEncoding::ImplicitLittle)));
  EXPECT_EQ(reports.Count(), 0u);

  // Builds a slice with neither Slice Location nor Image Position. It does give its Modality,
  // because a missing one is reported as well and would spoil the count of one.
  const auto bare = [](bool withSpacing) {
    DicomWriter writer(DicomEncoding::ImplicitLittle);
    writer.AddText(0x0008, 0x0060, "CS", "CT")
        .AddText(0x0018, 0x0050, "DS", "3")
        .AddUS(0x0028, 0x0010, 2)
        .AddUS(0x0028, 0x0011, 3);
    if (withSpacing) {
      writer.AddText(0x0028, 0x0030, "DS", "0.5\\0.5");
    }
    return writer.AddPixelData16(kPixels).Bytes();
  };
  // The same handler reads all three slices: the Z of 10 comes from the first, while the thickness
  // of 3 is this slice's own.
  ASSERT_TRUE(ReadSliceBytes(handler, bare(true), "second.dcm"));
  EXPECT_DOUBLE_EQ(handler.GetSliceLocation(), 10.);
  EXPECT_DOUBLE_EQ(handler.GetSliceThickness(), 3.);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].severity, JustWarning);
  EXPECT_EQ(reports.Reports()[0].origin, "DicomHandler::ReadFile");
  EXPECT_NE(reports.Reports()[0].description.find("second.dcm has no Slice Location"),
            std::string::npos)
      << reports.Reports()[0].description;

  reports.Clear();
  // The handler has just read a spacing of 0.5 from the second slice. The refusal shows that
  // spacing, unlike Z, is not taken over from an earlier slice.
  EXPECT_FALSE(ReadSliceBytes(handler, bare(false), "third.dcm"));
  EXPECT_EQ(handler.GetPixelTable(), nullptr);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].code, "No pixel spacing");
  EXPECT_EQ(reports.Reports()[0].severity, FatalException);
  EXPECT_NE(reports.Reports()[0].description.find("third.dcm has no Pixel Spacing"),
            std::string::npos);
}

// --- Patient geometry and modality --------------------------------------------

struct GeometryCase
{
  const char* name;
  std::string sliceLocation;  // "" = none
  // No value and an empty string are different requests to the slice writer. The empty string is
  // used where Slice Location alone is to place the slice.
  std::optional<std::string> imagePosition;
  std::string imageOrientation;
  std::string gantryTilt;
  double z;          // the slice's Z once read
  std::string code;  // of the one warning expected; "" = none
  std::string mentions;
};

void PrintTo(const GeometryCase& c, std::ostream* os)
{
  *os << c.name;
}

class SliceGeometryTest : public DicomReaderTest, public ::testing::WithParamInterface<GeometryCase>
{
};

// The slice's Z is its Image Position along the normal (row x column
// directions); Slice Location is kept when it agrees, so that series whose
// two attributes agree convert as they always have.
TEST_P(SliceGeometryTest, ZComesFromImagePositionAlongTheNormal)
{
  const GeometryCase& c = GetParam();
  CtSlice slice = NumberedSlice(2, 3);
  slice.sliceLocation = c.sliceLocation;
  // An empty text in the case means that the element is left out altogether, not that it is
  // written with an empty value.
  slice.withSliceLocation = !c.sliceLocation.empty();
  slice.imagePosition = c.imagePosition;
  slice.imageOrientation = c.imageOrientation;
  slice.gantryTilt = c.gantryTilt;
  DicomHandler handler;
  // A previous slice's Z, which none of these may keep.
  CtSlice previous = NumberedSlice(2, 3);
  // 99 is far from every expected Z, so a location carried over from this slice can't be mistaken
  // for a right answer. This read must add no report, since the count below covers both reads.
  previous.sliceLocation = "99";
  ASSERT_TRUE(ReadSliceBytes(handler, MakeCtSliceBytes(previous, DicomEncoding::ExplicitLittle)));
  ASSERT_TRUE(
      ReadSliceBytes(handler, MakeCtSliceBytes(slice, DicomEncoding::ExplicitLittle), "geo.dcm"));
  EXPECT_NEAR(handler.GetSliceLocation(), c.z, 1e-6);
  if (c.code.empty()) {
    // Google Test evaluates the streamed message only when the expectation fails, so the first
    // report is not accessed while the list is empty.
    EXPECT_EQ(reports.Count(), 0u) << reports.Reports()[0].description;
    return;
  }
  ASSERT_EQ(reports.Count(), 1u);
  const ExceptionReport& report = reports.Reports()[0];
  EXPECT_EQ(report.code, c.code);
  EXPECT_EQ(report.severity, JustWarning);
  EXPECT_EQ(report.description.rfind("geo.dcm: ", 0), 0u) << report.description;
  EXPECT_NE(report.description.find(c.mentions), std::string::npos) << report.description;
}

const char* const kAxial = "1\\0\\0\\0\\1\\0";

INSTANTIATE_TEST_SUITE_P(
    Slices, SliceGeometryTest,
    ::testing::Values(
        GeometryCase{"LocationOnly", "12.5", std::string(), "", "", 12.5, "", ""},
        GeometryCase{"PositionOnly", "", "-120\\-80\\-35.5", kAxial, "", -35.5, "", ""},
        GeometryCase{"PositionWithoutOrientation", "", "3\\4\\-7", "", "", -7, "", ""},
        // Within the tolerance Slice Location is kept as written.
        GeometryCase{"AgreeingLocationKept", "-35.504", "0\\0\\-35.5", kAxial, "", -35.504, "", ""},
        GeometryCase{"DisagreeingLocation", "12", "0\\0\\-35.5", kAxial, "", -35.5,
                     "Slice Location disagrees", "Slice Location (0020,1041) 12 disagrees"},
        // Rows along X and columns along -Y: the normal is -Z.
        GeometryCase{"NormalAlongMinusZ", "", "0\\0\\7", "1\\0\\0\\0\\-1\\0", "", -7, "", ""},
        // Turned 30 degrees about X: normal (0, 0.5, 0.866).
        GeometryCase{"Oblique", "", "0\\10\\20", "1\\0\\0\\0\\0.8660254\\-0.5", "",
                     5 + 20 * 0.8660254, "Slice not axial",
                     "is not axial: its normal (0, 0.5, 0.866025)"},
        GeometryCase{"Tilted", "4", std::nullopt, kAxial, "15", 4, "Slice not axial",
                     "gantry is tilted by 15 degrees"}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

struct ModalityCase
{
  const char* name;
  std::string modality;  // "" = none
  int16_t bitsAllocated;
  bool anyModality;
  bool read;
  // Where code is empty no report is expected and the test returns before comparing severities, so
  // the value in those cases has no effect.
  G4ExceptionSeverity severity;  // of the one report expected
  std::string code;              // "" = none
  std::string mentions;
};

void PrintTo(const ModalityCase& c, std::ostream* os)
{
  *os << c.name;
}

class ModalityTest : public DicomReaderTest, public ::testing::WithParamInterface<ModalityCase>
{
};

// The calibration is a CT calibration: other modalities and pixels wider
// than 16 bits are refused before their pixels are read.
TEST_P(ModalityTest, OnlyCtSlicesOfUpTo16BitsAreRead)
{
  const ModalityCase& c = GetParam();
  CtSlice slice = NumberedSlice(2, 3);
  slice.modality = c.modality;
  slice.bitsAllocated = c.bitsAllocated;
  WriteCtSlice("s.dcm", slice, DicomEncoding::ExplicitLittle);
  // Compression 1, one slice named s, and one material whose upper density bound of 100000 lies
  // far above the numbered pixels.
  WriteTextFile("Data.dat", "1\n1\ns\n1\nAny 100000\n");
  DicomConversionOptions options;
  std::ostringstream log;
  options.log = &log;
  // Set here so that the slice gets its own phantom files and the outcome is that of one slice,
  // not of a merge.
  options.merge = false;
  options.anyModality = c.anyModality;
  // Goes through a whole run instead of ReadFile alone, because anyModality is an option of the
  // run. This also shows how a refused slice appears in the run's report.
  const DicomConversionReport report = DicomHandler::Convert(options);
  ASSERT_EQ(report.slices.size(), 1u);
  EXPECT_EQ(report.slicesConverted, c.read ? 1 : 0);
  EXPECT_EQ(report.slices[0].outcome,
            c.read ? DicomSliceOutcome::Converted : DicomSliceOutcome::Unreadable);
  if (c.code.empty()) {
    EXPECT_EQ(reports.Count(), 0u);
    return;
  }
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].code, c.code);
  EXPECT_EQ(reports.Reports()[0].severity, c.severity);
  EXPECT_NE(reports.Reports()[0].description.find(c.mentions), std::string::npos)
      << reports.Reports()[0].description;
  if (!c.read) {
    // The run must hand on the text of the refusal unchanged as the reason for the slice.
    EXPECT_EQ(report.slices[0].reason, reports.Reports()[0].description);
  }
}

// RtDose breaks both rules, the modality and the pixel width, and the one report must be about the
// modality. ThirtyTwoBitAnyModality lifts the first rule and then meets the second: anyModality
// doesn't widen the pixels that can be read. A missing Modality is a warning and the slice still
// converts.
INSTANTIATE_TEST_SUITE_P(
    Slices, ModalityTest,
    ::testing::Values(ModalityCase{"Ct", "CT", 16, false, true, JustWarning, "", ""},
                      ModalityCase{"Mr", "MR", 16, false, false, FatalException, "Not a CT slice",
                                   "s.dcm: its Modality (0008,0060) is MR, not CT"},
                      ModalityCase{"MrAnyModality", "MR", 16, true, true, JustWarning, "", ""},
                      ModalityCase{"NoModality", "", 16, false, true, JustWarning,
                                   "Missing attribute",
                                   "s.dcm has no Modality (0008,0060): it is taken as a CT slice"},
                      ModalityCase{"RtDose", "RTDOSE", 32, false, false, FatalException,
                                   "Not a CT slice", "is RTDOSE"},
                      ModalityCase{"ThirtyTwoBitAnyModality", "RTDOSE", 32, true, false,
                                   FatalException, "Pixels wider than 16 bits",
                                   "Bits Allocated (0028,0100) is 32"}),
    [](const ::testing::TestParamInfo<ModalityCase>& info) { return info.param.name; });
}  // namespace
