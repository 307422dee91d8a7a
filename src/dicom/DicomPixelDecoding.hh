// Decoding of a row of raw DICOM pixels into rescaled CT numbers.
//
// A pixel is read in 8 bits (Bits Allocated 8) or 16 bits (any other), in
// the file's byte order; its value is the low Bits Stored bits of those,
// taken as two's complement when signed and as an unsigned number when not
// (DicomPixelFormat says which, from the file's attributes). Both come from
// one pair of shifts chosen once per slice: the bits are moved to the top of
// a 32-bit word and back down, arithmetically for signed values. Each value
// becomes raw x slope + intercept: in 32-bit integer arithmetic for a whole
// slope, else from the decimal values, rounded to the nearest integer. The
// reader refuses a rescale whose results leave the 32-bit range for some
// stored value (RescaledRange), so neither form wraps.
//
// A row is decoded eight pixels at a time: the eight raw values are copied
// out of the byte buffer, put in host order, extended to 32 bits, rescaled,
// and their running extremes kept in eight lanes. In that form compilers use
// vector instructions, and the extremes of a whole table (which the voxel
// writers need) come almost for free.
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

// How a pixel's value sits in the bits read for it: the lowest bitsStored
// bits (1 to 8, or 1 to 16), two's complement when signed.
struct Sample
{
  G4int bitsStored = 16;
  G4bool isSigned = true;

  G4int LowestValue() const { return isSigned ? -(1 << (bitsStored - 1)) : 0; }
  G4int HighestValue() const
  {
    return isSigned ? (1 << (bitsStored - 1)) - 1 : static_cast<G4int>((1u << bitsStored) - 1);
  }
};

// The CT numbers a rescale gives the lowest and the highest stored value,
// computed without overflow (the reader checks them against the 32-bit
// range before any pixel is tabulated).
struct RescaledRange
{
  G4double lowest;
  G4double highest;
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

inline RescaledRange RangeOf(const Sample& sample, const Rescale& rescale)
{
  // A whole slope takes the intercept without its fraction.
  const G4double slope = rescale.Whole() ? rescale.slope : rescale.slopeValue;
  const G4double intercept =
      rescale.Whole() ? std::trunc(rescale.interceptValue) : rescale.interceptValue;
  const G4double a = sample.LowestValue() * slope + intercept;
  const G4double b = sample.HighestValue() * slope + intercept;
  return {std::min(a, b), std::max(a, b)};
}

// Whether every value of the range is a 32-bit CT number (for a decimal
// slope, once rounded).
inline G4bool FitsInt32(const RescaledRange& range)
{
  constexpr G4double highest = std::numeric_limits<G4int>::max();
  constexpr G4double lowest = std::numeric_limits<G4int>::min();
  return std::round(range.lowest) >= lowest && std::round(range.highest) <= highest;
}

// Unsigned arithmetic, which can't overflow; the range check keeps the
// results within the 32-bit signed range, where they equal the exact ones.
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

template <class Bits>
inline Bits Swapped(Bits value)
{
  if constexpr (sizeof(Bits) == 1) {
    return value;
  }
  else {
    return static_cast<Bits>(static_cast<std::uint16_t>(value << 8 | value >> 8));
  }
}

// The stored value in the bits read: `shift` (32 - Bits Stored) moves the
// stored bits to the top of the word, and back down again; the bits above
// them are gone, and a signed value is extended from its highest bit.
template <G4bool kSigned>
inline G4int StoredValue(std::uint32_t bits, std::uint32_t shift)
{
  const std::uint32_t top = bits << shift;
  if constexpr (kSigned) {
    return static_cast<G4int>(top) >> shift;
  }
  else {
    return static_cast<G4int>(top >> shift);
  }
}

// The lowest and highest stored value of what was decoded.
struct ValueExtremes
{
  G4int lowest = std::numeric_limits<G4int>::max();
  G4int highest = std::numeric_limits<G4int>::lowest();
};

// Decodes count pixels read as Bits (std::uint8_t or std::uint16_t) from
// bytes into row; swap: the file's byte order is not the host's.
template <class Bits, G4bool kSwap, G4bool kSigned, class RescaleOf>
void DecodeRawRow(const unsigned char* bytes, G4int* row, std::size_t count, std::uint32_t shift,
                  RescaleOf rescale, ValueExtremes& extremes)
{
  G4int low[kLanes];
  G4int high[kLanes];
  std::fill(std::begin(low), std::end(low), extremes.lowest);
  std::fill(std::begin(high), std::end(high), extremes.highest);
  std::size_t c = 0;
  for (; c + kLanes <= count; c += kLanes) {
    Bits raw[kLanes];
    std::memcpy(raw, bytes + c * sizeof(Bits), sizeof raw);
    for (std::size_t k = 0; k < kLanes; ++k) {
      const G4int value = StoredValue<kSigned>(kSwap ? Swapped(raw[k]) : raw[k], shift);
      low[k] = std::min(low[k], value);
      high[k] = std::max(high[k], value);
      row[c + k] = rescale(value);
    }
  }
  for (; c < count; ++c) {
    Bits raw;
    std::memcpy(&raw, bytes + c * sizeof(Bits), sizeof raw);
    const G4int value = StoredValue<kSigned>(kSwap ? Swapped(raw) : raw, shift);
    low[0] = std::min(low[0], value);
    high[0] = std::max(high[0], value);
    row[c] = rescale(value);
  }
  extremes.lowest = *std::min_element(std::begin(low), std::end(low));
  extremes.highest = *std::max_element(std::begin(high), std::end(high));
}

// The rows of a table of rows x columns pixels in one block of bytes, with
// the lowest and highest CT number of the table. The rescale must fit the
// 32-bit range for the sample (FitsInt32 of RangeOf).
class TableDecoder
{
 public:
  TableDecoder(G4int bitsAllocated, G4bool littleEndianFile, const Sample& sampleOf,
               const Rescale& rescaleOf)
      : eightBit(bitsAllocated == 8),
        swap(!eightBit && littleEndianFile != HostIsLittleEndian()),
        sample(sampleOf),
        shift(static_cast<std::uint32_t>(32 - sampleOf.bitsStored)),
        rescale(rescaleOf)
  {
  }

  void DecodeRow(const unsigned char* bytes, G4int* row, std::size_t count)
  {
    if (eightBit) {
      DecodeSigned<std::uint8_t, false>(bytes, row, count);
    }
    else if (swap) {
      DecodeSigned<std::uint16_t, true>(bytes, row, count);
    }
    else {
      DecodeSigned<std::uint16_t, false>(bytes, row, count);
    }
  }

  // The CT numbers of the extreme stored values: the rescale is monotonic,
  // so the extremes of the table are those of its stored values. An empty
  // table has lowest above highest.
  void Extremes(G4int& lowest, G4int& highest) const
  {
    if (values.lowest > values.highest) {
      lowest = 1;
      highest = 0;
      return;
    }
    if (rescale.Whole()) {
      const std::int64_t a = std::int64_t{values.lowest} * rescale.slope + rescale.intercept;
      const std::int64_t b = std::int64_t{values.highest} * rescale.slope + rescale.intercept;
      lowest = static_cast<G4int>(std::min(a, b));
      highest = static_cast<G4int>(std::max(a, b));
      return;
    }
    const DecimalRescale decimal{rescale.slopeValue, rescale.interceptValue};
    lowest = std::min(decimal(values.lowest), decimal(values.highest));
    highest = std::max(decimal(values.lowest), decimal(values.highest));
  }

 private:
  template <class Bits, G4bool kSwap>
  void DecodeSigned(const unsigned char* bytes, G4int* row, std::size_t count)
  {
    if (sample.isSigned) {
      DecodeWith<Bits, kSwap, true>(bytes, row, count);
    }
    else {
      DecodeWith<Bits, kSwap, false>(bytes, row, count);
    }
  }

  template <class Bits, G4bool kSwap, G4bool kSigned>
  void DecodeWith(const unsigned char* bytes, G4int* row, std::size_t count)
  {
    if (!rescale.Whole()) {
      DecodeRawRow<Bits, kSwap, kSigned>(
          bytes, row, count, shift, DecimalRescale{rescale.slopeValue, rescale.interceptValue},
          values);
    }
    else if (rescale.slope == 1) {
      DecodeRawRow<Bits, kSwap, kSigned>(
          bytes, row, count, shift, AddIntercept{static_cast<std::uint32_t>(rescale.intercept)},
          values);
    }
    else {
      DecodeRawRow<Bits, kSwap, kSigned>(bytes, row, count, shift,
                                         WholeRescale{static_cast<std::uint32_t>(rescale.slope),
                                                      static_cast<std::uint32_t>(rescale.intercept)},
                                         values);
    }
  }

  G4bool eightBit;
  G4bool swap;
  Sample sample;
  std::uint32_t shift;
  Rescale rescale;
  ValueExtremes values;
};
}  // namespace DicomPixelDecoding

#endif
