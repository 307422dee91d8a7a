#include "dicom/DicomSliceAttributes.hh"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "DicomByteOrder.hh"
#include "io/DicomNumberParsing.hh"

namespace
{
using DicomNumberParsing::ParseDecimal;
using DicomNumberParsing::ParseInteger;

// The text of a value without its padding (trailing blanks or a NUL), and
// without the leading blanks a text value may have.
G4String TrimmedText(const char* value)
{
  G4String text(DicomNumberParsing::SkipWhiteSpace(value));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
    text.pop_back();
  }
  return text;
}

// The numbers of a multi-valued decimal string "a\\b\\c" (blanks allowed
// around each); empty unless every value is a finite number.
std::optional<std::vector<G4double>> ReadDecimalList(const char* value)
{
  std::vector<G4double> numbers;
  const char* cursor = value;
  const char* const end = value + std::strlen(value);
  for (;;) {
    cursor = DicomNumberParsing::SkipWhiteSpace(cursor);
    if (*cursor == '+') {
      ++cursor;
    }
    G4double number = 0.;
    const std::from_chars_result read =
        std::from_chars(cursor, end, number, std::chars_format::general);
    if (read.ec != std::errc() || !std::isfinite(number)) {
      return std::nullopt;
    }
    numbers.push_back(number);
    cursor = DicomNumberParsing::SkipWhiteSpace(read.ptr);
    if (*cursor == '\0') {
      return numbers;
    }
    if (*cursor != '\\') {
      return std::nullopt;
    }
    ++cursor;
  }
}

// Exactly N numbers.
template <std::size_t N>
std::optional<std::array<G4double, N>> ReadDecimals(const char* value)
{
  const std::optional<std::vector<G4double>> list = ReadDecimalList(value);
  if (!list || list->size() != N) {
    return std::nullopt;
  }
  std::array<G4double, N> numbers{};
  std::copy(list->begin(), list->end(), numbers.begin());
  return numbers;
}

std::optional<G4double> ReadDecimal(const char* value)
{
  const std::optional<std::array<G4double, 1>> number = ReadDecimals<1>(value);
  return number ? std::optional<G4double>(number->front()) : std::nullopt;
}

// "row spacing\column spacing": the second value is X's; a single value
// serves both.
std::optional<DicomPixelSpacing> ReadPixelSpacing(const char* value)
{
  const std::optional<std::vector<G4double>> numbers = ReadDecimalList(value);
  if (!numbers || numbers->size() > 2) {
    return std::nullopt;
  }
  return DicomPixelSpacing{numbers->back(), numbers->front()};
}

// A geometry value: an empty one is no value; one that `read` can't take
// whole leaves the attribute unset and is kept, the first such, as
// unreadable.
template <typename T, typename Read>
void TakeGeometry(unsigned int tag, const char* value, Read read, std::optional<T>& field,
                  std::optional<DicomUnreadableValue>& unreadable)
{
  const G4String text = TrimmedText(value);
  if (text.empty()) {
    return;
  }
  field = read(value);
  if (!field && !unreadable) {
    unreadable = DicomUnreadableValue{tag, text};
  }
}

DicomRescaleTerm ReadRescaleTerm(const char* value)
{
  return {ParseInteger(value), ParseDecimal(value)};
}
}  // namespace

G4bool IsCompressedTransferSyntax(const G4String& uid)
{
  return uid.rfind("1.2.840.10008.1.2.4.", 0) == 0 || uid == "1.2.840.10008.1.2.5" ||
         uid == "1.2.840.10008.1.2.1.99";
}

void DicomSliceAttributes::Take(unsigned int tag, const char* value,
                                DicomElementReader::Framing& framing)
{
  using namespace DicomTags;
  const auto binary = [&value, &framing](auto type) {
    return DicomByteOrder::Decode<decltype(type)>(value, framing.little);
  };
  switch (tag) {
    case kTransferSyntax:
      transferSyntaxUID = TrimmedText(value);
      if (std::strcmp(value, "1.2.840.10008.1.2") == 0) {
        framing.implicit = true;
      }
      else if (std::strncmp(value, "1.2.840.10008.1.2.2", 19) == 0) {
        framing.little = false;
      }
      break;
    case kSliceThickness:
      TakeGeometry(tag, value, ReadDecimal, sliceThickness, unreadableGeometry);
      break;
    case kSliceLocation:
      TakeGeometry(tag, value, ReadDecimal, sliceLocation, unreadableGeometry);
      break;
    case kNumberOfFrames:
      numberOfFrames = ParseInteger(value);
      break;
    case kRows:
      rows = binary(short{});
      break;
    case kColumns:
      columns = binary(short{});
      break;
    case kPixelSpacing:
      // An empty value (a type 2 attribute left unknown) gives no size.
      TakeGeometry(tag, value, ReadPixelSpacing, pixelSpacing, unreadableGeometry);
      break;
    case kBitsAllocated:
      bitsAllocated = binary(short{});
      break;
    case kBitsStored:
      bitsStored = binary(short{});
      break;
    case kPixelRepresentation:
      pixelRepresentation = static_cast<short>(ParseInteger(value));
      break;
    case kRescaleIntercept:
      rescaleIntercept = ReadRescaleTerm(value);
      break;
    case kRescaleSlope:
      rescaleSlope = ReadRescaleTerm(value);
      break;
    case kImagePosition:
      TakeGeometry(tag, value, ReadDecimals<3>, imagePosition, unreadableGeometry);
      break;
    case kImageOrientation:
      TakeGeometry(tag, value, ReadDecimals<6>, imageOrientation, unreadableGeometry);
      break;
    case kGantryTilt:
      gantryTilt = ParseDecimal(value);
      break;
    case kSOPInstanceUID:
      sopInstanceUID = TrimmedText(value);
      break;
    case kSeriesInstanceUID:
      seriesInstanceUID = TrimmedText(value);
      break;
    case kModality:
      modality = TrimmedText(value);
      break;
    case kSeriesDescription:
      seriesDescription = TrimmedText(value);
      break;
    case kImageType:
      imageType = TrimmedText(value);
      break;
    case kSOPClassUID:
      sopClassUID = TrimmedText(value);
      break;
    case kFrameIncrementPointer:
      frameIncrementPointer = static_cast<unsigned int>(binary(std::uint16_t{})) << 16 |
                              DicomByteOrder::Decode<std::uint16_t>(value + 2, framing.little);
      break;
    case kSpacingBetweenSlices:
      spacingBetweenSlices = ParseDecimal(value);
      break;
    case kSliceLocationVector:
      sliceLocationVector = ReadDecimalList(value);
      break;
    case kGridFrameOffsetVector:
      gridFrameOffsetVector = ReadDecimalList(value);
      break;
    default:
      break;
  }
}
