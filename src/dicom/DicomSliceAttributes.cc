#include "dicom/DicomSliceAttributes.hh"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

// One integer string (IS) and nothing else ("+3", " 12 "; not "2abc", "2.5"
// or a number beyond 32 bits).
std::optional<G4int> ReadInteger(const char* value)
{
  const char* cursor = DicomNumberParsing::SkipWhiteSpace(value);
  if (*cursor == '+') {
    ++cursor;
  }
  const char* const end = value + std::strlen(value);
  G4int number = 0;
  const std::from_chars_result read = std::from_chars(cursor, end, number);
  if (read.ec != std::errc() || *DicomNumberParsing::SkipWhiteSpace(read.ptr) != '\0') {
    return std::nullopt;
  }
  return number;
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

// The whole part of a number is that of its decimal value ("-1.024E+03" is
// -1024), kept within the 32-bit range; a text that is none keeps the digits
// it opens with.
DicomRescaleTerm ReadRescaleTerm(const char* value)
{
  const std::optional<G4double> number = ReadDecimal(value);
  if (!number) {
    return {ParseInteger(value), ParseDecimal(value), TrimmedText(value), false};
  }
  constexpr G4double lowest = std::numeric_limits<G4int>::min();
  constexpr G4double highest = std::numeric_limits<G4int>::max();
  return {static_cast<G4int>(std::clamp(std::trunc(*number), lowest, highest)), *number,
          TrimmedText(value), true};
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
  const auto unsigned16 = [&binary] { return static_cast<G4int>(binary(std::uint16_t{})); };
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
      TakeGeometry(tag, value, ReadInteger, numberOfFrames, unreadableGeometry);
      break;
    case kRows:
      rows = unsigned16();
      break;
    case kColumns:
      columns = unsigned16();
      break;
    case kSamplesPerPixel:
      samplesPerPixel = unsigned16();
      break;
    case kPhotometricInterpretation:
      photometricInterpretation = TrimmedText(value);
      break;
    case kPixelSpacing:
      // An empty value (a type 2 attribute left unknown) gives no size.
      TakeGeometry(tag, value, ReadPixelSpacing, pixelSpacing, unreadableGeometry);
      break;
    case kBitsAllocated:
      bitsAllocated = unsigned16();
      break;
    case kBitsStored:
      bitsStored = unsigned16();
      break;
    case kHighBit:
      highBit = unsigned16();
      break;
    case kPixelRepresentation:
      pixelRepresentation = unsigned16();
      break;
    case kPixelPaddingValue:
      pixelPaddingValue = unsigned16();
      break;
    case kPixelPaddingRangeLimit:
      pixelPaddingRangeLimit = unsigned16();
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
      TakeGeometry(tag, value, ReadDecimal, gantryTilt, unreadableGeometry);
      break;
    case kSOPInstanceUID:
      sopInstanceUID = TrimmedText(value);
      break;
    case kSeriesInstanceUID:
      seriesInstanceUID = TrimmedText(value);
      break;
    case kStudyInstanceUID:
      studyInstanceUID = TrimmedText(value);
      break;
    case kFrameOfReferenceUID:
      frameOfReferenceUID = TrimmedText(value);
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
      TakeGeometry(tag, value, ReadDecimal, spacingBetweenSlices, unreadableGeometry);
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
