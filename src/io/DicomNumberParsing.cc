#include "io/DicomNumberParsing.hh"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace DicomNumberParsing
{
const char* SkipWhiteSpace(const char* text)
{
  while (std::isspace(static_cast<unsigned char>(*text)) != 0) {
    ++text;
  }
  return text;
}

G4double ParseDecimal(const char* text)
{
  const char* first = SkipWhiteSpace(text);
  if (*first == '+') {
    ++first;
  }
  G4double value = 0.;
  const std::from_chars_result result =
      std::from_chars(first, first + std::strlen(first), value, std::chars_format::general);
  return result.ec == std::errc() ? value : 0.;
}

G4int ParseInteger(const char* text)
{
  const char* digit = SkipWhiteSpace(text);
  const G4bool negative = *digit == '-';
  if (*digit == '-' || *digit == '+') {
    ++digit;
  }
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<G4int>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; std::isdigit(static_cast<unsigned char>(*digit)) != 0; ++digit) {
    magnitude = std::min(limit, magnitude * 10 + (*digit - '0'));
  }
  const std::int64_t value = negative ? -magnitude : std::min(magnitude, limit - 1);
  return static_cast<G4int>(value);
}
}  // namespace DicomNumberParsing
