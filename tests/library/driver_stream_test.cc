// Data.dat's first pass over a stream that fails inside: an allocation that
// fails while the material section is read comes out as std::bad_alloc
// (which the run reports as "Out of memory"), not as a malformed section,
// and a read error of the file is reported as such.
#include <gtest/gtest.h>

#include <ios>
#include <istream>
#include <new>
#include <streambuf>
#include <string>

#include "RecordingExceptionHandler.hh"
#include "calibration/DicomMaterialBounds.hh"
#include "driver/DicomDriverFile.hh"

namespace
{
// Gives `text`, then fails the read after it by throwing `Failure`.
template <class Failure>
class FailingText : public std::streambuf
{
 public:
  explicit FailingText(std::string text) : text_(std::move(text))
  {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override { throw Failure(); }

 private:
  std::string text_;
};

struct ReadError : std::ios_base::failure
{
  ReadError() : std::ios_base::failure("Input/output error") {}
};

const std::string kStart = "1\n1\nslice1\n3\nAir 0.05\nWater 1.02\nBo";

bool FirstPass(std::streambuf& text)
{
  std::istream in(&text);
  DicomDriverFile::Numbers numbers{};
  DicomMaterialBounds materials;
  G4bool materialsRead = false;
  return DicomDriverFile::ReadFirstPass(in, numbers, materials, materialsRead);
}

TEST(DriverStreamTest, AllocationThatFailsInTheMaterialSectionIsNoMalformedSection)
{
  FailingText<std::bad_alloc> text(kStart);
  RecordingExceptionHandler reports;
  EXPECT_THROW(FirstPass(text), std::bad_alloc);
  EXPECT_EQ(reports.Count(), 0u) << reports.Reports().front().description;
}

TEST(DriverStreamTest, ReadErrorIsReportedAsOne)
{
  FailingText<ReadError> text(kStart);
  RecordingExceptionHandler reports;
  EXPECT_FALSE(FirstPass(text));
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].code, "Bad Data.dat");
  EXPECT_NE(reports.Reports()[0].description.find("Data.dat can't be read: Input/output error"),
            std::string::npos)
      << reports.Reports()[0].description;
}
}  // namespace
