// The test DICOM writer, checked byte by byte: every reader test relies on it,
// so a framing fault here would hide one in the reader.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DicomWriter.hh"

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Tail(const Bytes& all, std::size_t count)
{
  return Bytes(all.end() - static_cast<std::ptrdiff_t>(count), all.end());
}

struct ElementCase
{
  const char* name;
  DicomEncoding encoding;
  Bytes expected;  // bytes of AddUS(0x0028, 0x0010, 0x0200)
};

void PrintTo(const ElementCase& c, std::ostream* os)
{
  *os << c.name;
}

class WriterElementFraming : public ::testing::TestWithParam<ElementCase>
{
};

TEST_P(WriterElementFraming, ShortFormElementInEachEncoding)
{
  DicomWriter writer(GetParam().encoding);
  writer.AddUS(0x0028, 0x0010, 0x0200);
  EXPECT_EQ(Tail(writer.Bytes(), GetParam().expected.size()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, WriterElementFraming,
    ::testing::Values(ElementCase{"ExplicitLittle",
                                  DicomEncoding::ExplicitLittle,
                                  {0x28, 0x00, 0x10, 0x00, 'U', 'S', 0x02, 0x00, 0x00, 0x02}},
                      ElementCase{"ExplicitBig",
                                  DicomEncoding::ExplicitBig,
                                  {0x00, 0x28, 0x00, 0x10, 'U', 'S', 0x00, 0x02, 0x02, 0x00}},
                      ElementCase{"Implicit",
                                  DicomEncoding::ImplicitLittle,
                                  {0x28, 0x00, 0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02}}),
    [](const ::testing::TestParamInfo<ElementCase>& info) { return info.param.name; });

TEST(DicomWriter, FileHasPreambleMarkerAndTransferSyntax)
{
  const Bytes bytes = DicomWriter(DicomEncoding::ImplicitLittle).Bytes();
  ASSERT_GT(bytes.size(), 132u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 128), Bytes(128, 0));
  EXPECT_EQ(std::string(bytes.begin() + 128, bytes.begin() + 132), "DICM");
  const std::string all(bytes.begin(), bytes.end());
  // The 17-character UID is padded with a zero byte, explicit VR little-endian.
  EXPECT_NE(all.find(std::string("\x02\x00\x10\x00UI\x12\x00", 8) + "1.2.840.10008.1.2" + '\0'),
            std::string::npos);
}

TEST(DicomWriter, BareDataSetIsJustTheElements)
{
  DicomWriter writer(DicomEncoding::Bare);
  writer.AddText(0x0018, 0x0050, "DS", "2.5");
  EXPECT_EQ(writer.Bytes(),
            (Bytes{0x18, 0x00, 0x50, 0x00, 0x04, 0x00, 0x00, 0x00, '2', '.', '5', ' '}));
}

TEST(DicomWriter, DefinedLengthsAreBackPatched)
{
  DicomWriter writer(DicomEncoding::ExplicitBig);
  writer.BeginSequence(0x0008, 0x1140, true)
      .BeginItem(true)
      .AddUS(0x0028, 0x0002, 1)
      .EndItem()
      .EndSequence();
  const Bytes expected{0x00, 0x08, 0x11, 0x40, 'S',  'Q',  0,    0,    0x00, 0x00,
                       0x00, 18,                                      // sequence
                       0xFF, 0xFE, 0xE0, 0x00, 0x00, 0x00, 0x00, 10,  // item
                       0x00, 0x28, 0x00, 0x02, 'U',  'S',  0x00, 0x02, 0x00, 0x01};
  EXPECT_EQ(Tail(writer.Bytes(), expected.size()), expected);
}

TEST(DicomWriter, UndefinedLengthsGetDelimiters)
{
  DicomWriter writer(DicomEncoding::ImplicitLittle);
  writer.BeginSequence(0x0008, 0x1140, false).BeginItem(false).EndItem().EndSequence();
  const Bytes expected{0x08, 0x00, 0x40, 0x11, 0xFF, 0xFF, 0xFF, 0xFF,  // sequence
                       0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF,  // item
                       0xFE, 0xFF, 0x0D, 0xE0, 0x00, 0x00, 0x00, 0x00,  // item delimitation
                       0xFE, 0xFF, 0xDD, 0xE0, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(Tail(writer.Bytes(), expected.size()), expected);
}

TEST(DicomWriter, RefusesMisuse)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  EXPECT_THROW(writer.AddText(0x0010, 0x0010, "LO", std::string(70000, 'x')),
               std::invalid_argument);
  EXPECT_THROW(writer.EndItem(), std::logic_error);
  writer.BeginSequence(0x0008, 0x1140, false);
  EXPECT_THROW(writer.Bytes(), std::logic_error);
}
}  // namespace
