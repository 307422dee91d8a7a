#include "dicom/DicomSliceAttributes.hh"

#include <cstdint>
#include <cstring>

#include "DicomHandler.hh"
#include "io/DicomNumberParsing.hh"

namespace
{
using DicomNumberParsing::ParseDecimal;
using DicomNumberParsing::ParseInteger;

// The text of a UID value without its padding.
G4String TrimmedUID(const char* value)
{
  G4String uid(value);
  while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0')) {
    uid.pop_back();
  }
  return uid;
}

DicomPixelSpacing ReadPixelSpacing(const char* value)
{
  const char* backslash = std::strchr(value, '\\');
  const G4double x = ParseDecimal(value);
  return {x, backslash != nullptr ? ParseDecimal(backslash + 1) : x};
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
    return DicomHandler::Decode<decltype(type)>(value, framing.little);
  };
  switch (tag) {
    case kTransferSyntax:
      transferSyntaxUID = TrimmedUID(value);
      if (std::strcmp(value, "1.2.840.10008.1.2") == 0) {
        framing.implicit = true;
      }
      else if (std::strncmp(value, "1.2.840.10008.1.2.2", 19) == 0) {
        framing.little = false;
      }
      break;
    case kSliceThickness:
      sliceThickness = ParseDecimal(value);
      break;
    case kSliceLocation:
      sliceLocation = ParseDecimal(value);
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
      pixelSpacing = ReadPixelSpacing(value);
      break;
    case kBitsAllocated:
      bitsAllocated = binary(short{});
      break;
    case kPixelRepresentation:
      pixelRepresentation = static_cast<short>(ParseInteger(value));
      break;
    case kSmallestPixel:
      smallestPixelValue = binary(std::int16_t{});
      break;
    case kLargestPixel:
      largestPixelValue = binary(std::int16_t{});
      break;
    case kRescaleIntercept:
      rescaleIntercept = ReadRescaleTerm(value);
      break;
    case kRescaleSlope:
      rescaleSlope = ReadRescaleTerm(value);
      break;
    default:
      break;
  }
}
