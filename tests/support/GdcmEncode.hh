// Compressed streams for tests, made with GDCM's encoders: the fragments
// GDCM gives for one frame (of signed 16-bit pixels unless told otherwise).
// Header only: included by the test programs that link GDCM (gdcmMSFF).
#ifndef GdcmEncode_h
#define GdcmEncode_h 1

#include <gdcmImage.h>
#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmTransferSyntax.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace converter_test
{
// The raw bytes of one frame of the given pixel format, encoded. codec: the
// encoder's settings, when not its default.
inline std::vector<std::vector<uint8_t>> GdcmEncodeBytes(
    const std::vector<uint8_t>& bytes, unsigned int rows, unsigned int columns,
    const gdcm::PixelFormat& format, gdcm::PhotometricInterpretation::PIType photometric,
    gdcm::TransferSyntax::TSType syntax, gdcm::ImageCodec* codec = nullptr)
{
  gdcm::SmartPointer<gdcm::Image> image = new gdcm::Image;
  image->SetNumberOfDimensions(2);
  const unsigned int dimensions[3] = {columns, rows, 1};
  image->SetDimensions(dimensions);
  image->SetPixelFormat(format);
  image->SetPhotometricInterpretation(photometric);
  image->SetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
  gdcm::DataElement raw(gdcm::Tag(0x7fe0, 0x0010));
  raw.SetByteValue(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<uint32_t>(bytes.size()));
  image->SetDataElement(raw);
  gdcm::ImageChangeTransferSyntax change;
  change.SetTransferSyntax(syntax);
  change.SetInput(*image);
  if (codec != nullptr) {
    change.SetUserCodec(codec);
  }
  std::vector<std::vector<uint8_t>> fragments;
  if (!change.Change()) {
    ADD_FAILURE() << "GDCM could not encode the test image";
    return fragments;
  }
  const gdcm::SequenceOfFragments* encoded =
      change.GetOutput().GetDataElement().GetSequenceOfFragments();
  for (unsigned int i = 0; i < encoded->GetNumberOfFragments(); ++i) {
    const gdcm::ByteValue* value = encoded->GetFragment(i).GetByteValue();
    const auto* first = reinterpret_cast<const uint8_t*>(value->GetPointer());
    fragments.emplace_back(first, first + value->GetLength());
  }
  return fragments;
}

// 16-bit pixels (host byte order), signed unless `representation` says 0.
inline std::vector<std::vector<uint8_t>> GdcmEncode(const std::vector<int16_t>& pixels,
                                                    unsigned int rows, unsigned int columns,
                                                    gdcm::TransferSyntax::TSType syntax,
                                                    gdcm::ImageCodec* codec = nullptr,
                                                    unsigned short representation = 1)
{
  const auto* first = reinterpret_cast<const uint8_t*>(pixels.data());
  return GdcmEncodeBytes(std::vector<uint8_t>(first, first + pixels.size() * 2), rows, columns,
                         gdcm::PixelFormat(1, 16, 16, 15, representation),
                         gdcm::PhotometricInterpretation::MONOCHROME2, syntax, codec);
}
}  // namespace converter_test

#endif
