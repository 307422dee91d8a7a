// Decoding of a row of raw DICOM pixels into rescaled CT numbers.
//
// 8-bit pixels are unsigned, 16-bit pixels signed, in the file's byte order;
// each becomes raw x slope + intercept: in 32-bit integer arithmetic (wrapping
// as 32-bit signed integers do) for a whole slope, else from the decimal
// values, rounded to the nearest integer and kept in the 32-bit range.
//
// A row is decoded eight pixels at a time: the eight raw values are copied
// out of the byte buffer, put in host order, rescaled, and their running
// extremes kept in eight lanes. In that form compilers use vector
// instructions for the common cases, and the extremes of a whole table (which
// the voxel writers need) come almost for free.
#ifndef DicomPixelDecoding_h
#define DicomPixelDecoding_h 1

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "globals.hh"

namespace DicomPixelDecoding
{
constexpr std::size_t kLanes = 8;

// The rescale of a slice. With a whole slope the integer fields are used,
// else the decimal ones.
struct Rescale
{
  G4int slope;
  G4int intercept;
  G4double slopeValue;
  G4double interceptValue;

  G4bool Whole() const { return static_cast<G4double>(slope) == slopeValue; }
};

inline G4int RoundToInt32(G4double value)
{
  if (std::isnan(value)) {
    return 0;
  }
  constexpr G4double highest = std::numeric_limits<G4int>::max();
  constexpr G4double lowest = std::numeric_limits<G4int>::min();
  return static_cast<G4int>(std::lround(std::clamp(value, lowest, highest)));
}

// Unsigned arithmetic wraps exactly as the 32-bit signed rescale does,
// without the overflow that signed arithmetic may not have.
struct AddIntercept
{
  std::uint32_t intercept;
  G4int operator()(G4int raw) const
  {
    return static_cast<G4int>(static_cast<std::uint32_t>(raw) + intercept);
  }
};

struct WholeRescale
{
  std::uint32_t slope;
  std::uint32_t intercept;
  G4int operator()(G4int raw) const
  {
    return static_cast<G4int>(static_cast<std::uint32_t>(raw) * slope + intercept);
  }
};

struct DecimalRescale
{
  G4double slope;
  G4double intercept;
  G4int operator()(G4int raw) const { return RoundToInt32(raw * slope + intercept); }
};

inline G4bool HostIsLittleEndian()
{
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

template <class Raw>
inline Raw Swapped(Raw value)
{
  if constexpr (sizeof(Raw) == 1) {
    return value;
  }
  else {
    const auto bits = static_cast<std::uint16_t>(value);
    return static_cast<Raw>(static_cast<std::uint16_t>(bits << 8 | bits >> 8));
  }
}

// The lowest and highest raw value of what was decoded.
template <class Raw>
struct RawExtremes
{
  Raw lowest = std::numeric_limits<Raw>::max();
  Raw highest = std::numeric_limits<Raw>::lowest();
};

// Decodes count pixels of type Raw (std::uint8_t or std::int16_t) from bytes
// into row; swap: the file's byte order is not the host's.
template <class Raw, G4bool kSwap, class RescaleOf>
void DecodeRawRow(const unsigned char* bytes, G4int* row, std::size_t count, RescaleOf rescale,
                  RawExtremes<Raw>& extremes)
{
  Raw low[kLanes];
  Raw high[kLanes];
  std::fill(std::begin(low), std::end(low), extremes.lowest);
  std::fill(std::begin(high), std::end(high), extremes.highest);
  std::size_t c = 0;
  for (; c + kLanes <= count; c += kLanes) {
    Raw raw[kLanes];
    std::memcpy(raw, bytes + c * sizeof(Raw), sizeof raw);
    for (std::size_t k = 0; k < kLanes; ++k) {
      const Raw value = kSwap ? Swapped(raw[k]) : raw[k];
      low[k] = std::min(low[k], value);
      high[k] = std::max(high[k], value);
      row[c + k] = rescale(value);
    }
  }
  for (; c < count; ++c) {
    Raw value;
    std::memcpy(&value, bytes + c * sizeof(Raw), sizeof value);
    value = kSwap ? Swapped(value) : value;
    low[0] = std::min(low[0], value);
    high[0] = std::max(high[0], value);
    row[c] = rescale(value);
  }
  extremes.lowest = *std::min_element(std::begin(low), std::end(low));
  extremes.highest = *std::max_element(std::begin(high), std::end(high));
}

// The rows of a table of rows x columns pixels in one block of bytes, with
// the lowest and highest CT number of the table.
class TableDecoder
{
 public:
  TableDecoder(G4int bitsAllocated, G4bool littleEndianFile, const Rescale& rescaleOf)
      : eightBit(bitsAllocated == 8),
        swap(!eightBit && littleEndianFile != HostIsLittleEndian()),
        rescale(rescaleOf)
  {
  }

  void DecodeRow(const unsigned char* bytes, G4int* row, std::size_t count)
  {
    if (eightBit) {
      DecodeWith<std::uint8_t, false>(bytes, row, count, bytes8);
    }
    else if (swap) {
      DecodeWith<std::int16_t, true>(bytes, row, count, bytes16);
    }
    else {
      DecodeWith<std::int16_t, false>(bytes, row, count, bytes16);
    }
  }

  // The CT numbers of the extreme raw values: the rescale is monotonic, and
  // without wrapping (which whole slopes are checked for) the extremes of
  // the table are those of its raw values. False when that can't be said.
  G4bool Extremes(G4int& lowest, G4int& highest) const
  {
    G4int rawLowest = 0;
    G4int rawHighest = 0;
    if (eightBit) {
      rawLowest = bytes8.lowest;
      rawHighest = bytes8.highest;
    }
    else {
      rawLowest = bytes16.lowest;
      rawHighest = bytes16.highest;
    }
    if (rawLowest > rawHighest) {
      lowest = 1;
      highest = 0;
      return true;
    }
    if (rescale.Whole()) {
      const std::int64_t a = std::int64_t{rawLowest} * rescale.slope + rescale.intercept;
      const std::int64_t b = std::int64_t{rawHighest} * rescale.slope + rescale.intercept;
      if (std::min(a, b) < std::numeric_limits<G4int>::min() ||
          std::max(a, b) > std::numeric_limits<G4int>::max()) {
        return false;
      }
      lowest = static_cast<G4int>(std::min(a, b));
      highest = static_cast<G4int>(std::max(a, b));
      return true;
    }
    const DecimalRescale decimal{rescale.slopeValue, rescale.interceptValue};
    lowest = std::min(decimal(rawLowest), decimal(rawHighest));
    highest = std::max(decimal(rawLowest), decimal(rawHighest));
    return true;
  }

 private:
  template <class Raw, G4bool kSwap>
  void DecodeWith(const unsigned char* bytes, G4int* row, std::size_t count,
                  RawExtremes<Raw>& extremes) const
  {
    if (!rescale.Whole()) {
      DecodeRawRow<Raw, kSwap>(
          bytes, row, count, DecimalRescale{rescale.slopeValue, rescale.interceptValue}, extremes);
    }
    else if (rescale.slope == 1) {
      DecodeRawRow<Raw, kSwap>(
          bytes, row, count, AddIntercept{static_cast<std::uint32_t>(rescale.intercept)}, extremes);
    }
    else {
      DecodeRawRow<Raw, kSwap>(bytes, row, count,
                               WholeRescale{static_cast<std::uint32_t>(rescale.slope),
                                            static_cast<std::uint32_t>(rescale.intercept)},
                               extremes);
    }
  }

  G4bool eightBit;
  G4bool swap;
  Rescale rescale;
  RawExtremes<std::uint8_t> bytes8;
  RawExtremes<std::int16_t> bytes16;
};
}  // namespace DicomPixelDecoding

#endif
