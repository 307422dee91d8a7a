// DicomByteOrder: the integers of a DICOM file decoded from their bytes in
// either byte order (the file meta information is little-endian whatever
// the data set uses). The element reader, the attribute keeper and the
// fragment tables decode through it.
#ifndef DicomByteOrder_h
#define DicomByteOrder_h 1

#include <cstddef>
#include <type_traits>

#include "globals.hh"

namespace DicomByteOrder
{
// The integer that starts at bytes; the type gives the width.
template <class Type>
Type Decode(const char* bytes, G4bool little)
{
  static_assert(std::is_integral<Type>::value, "DICOM numbers decode to integers");
  using Unsigned = std::make_unsigned_t<Type>;
  constexpr std::size_t width = sizeof(Type);
  Unsigned decoded = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t source = little ? i : width - 1 - i;
    const auto byte = static_cast<Unsigned>(static_cast<unsigned char>(bytes[source]));
    decoded = static_cast<Unsigned>(decoded | static_cast<Unsigned>(byte << (8 * i)));
  }
  return static_cast<Type>(decoded);
}
}  // namespace DicomByteOrder

#endif
