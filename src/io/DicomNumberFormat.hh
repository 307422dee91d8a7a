// Fast text formatting of the numbers that phantom files hold, with exactly
// the text that an output stream in its default state gives: unsigned
// integers in decimal, and doubles in general notation with at most 6
// significant digits (printf's %g). std::to_chars with chars_format::general
// and precision 6 is specified as that %g conversion in the C locale, so the
// files do not depend on the host's locale either.
#ifndef DicomNumberFormat_h
#define DicomNumberFormat_h 1

#include <charconv>
#include <cstddef>
#include <cstdint>

namespace DicomNumberFormat
{
// Room for any value below, sign and exponent included ("-1.23457e-308").
constexpr std::size_t kMaxNumberChars = 24;

// Writes the value at first and returns the end of the text; the range
// [first, first + kMaxNumberChars) must be writable.
inline char* FormatGeneral6(double value, char* first)
{
  return std::to_chars(first, first + kMaxNumberChars, value, std::chars_format::general, 6).ptr;
}

inline char* FormatUnsigned(std::uint32_t value, char* first)
{
  return std::to_chars(first, first + kMaxNumberChars, value).ptr;
}
}  // namespace DicomNumberFormat

#endif
