// Decoding of raw DICOM pixels into rescaled CT numbers.
//
// A pixel is read in 8 bits (Bits Allocated 8) or 16 bits (any other), in
// the file's byte order; its value is the low Bits Stored bits of those,
// taken as two's complement when signed and as an unsigned number when not
// (DicomPixelFormat says which, from the file's attributes). Both come from
// a mask and a sign bit chosen once per slice, in the pixel's own width (a
// value of every bit read needs neither). Each value becomes raw x slope +
// intercept: in 32-bit integer arithmetic for a whole slope, else from the
// decimal values, rounded to the nearest integer. The reader refuses a
// rescale whose results leave the 32-bit range for some stored value
// (RescaledRange), so neither form wraps.
//
// The pixels are decoded eight at a time: the eight raw values are copied
// out of the byte buffer, put in host order, their stored bits taken,
// rescaled, and their running extremes kept in eight lanes. In that form
// compilers use vector instructions, and the extremes of a whole table
// (which the voxel writers need) come almost for free.
//
// A slice with a Pixel Padding Value (and Range Limit) marks the pixels
// outside the field of view: a pixel whose bits read, before the stored
// bits are taken, lie in the padding range (in the sample's sign, as the
// padding attributes are given) gets DicomPixelTable::kOutsideFieldOfView
// instead of a CT number, and counts in no extreme. Only such slices take
// that path, so the others decode as fast as before.
#ifndef DicomPixelDecoding_h
#define DicomPixelDecoding_h 1

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "DicomPixelTable.hh"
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
  // The slope and intercept the decoding applies: a whole slope takes the
  // intercept without its fraction.
  G4double AppliedSlope() const { return Whole() ? slope : slopeValue; }
  G4double AppliedIntercept() const
  {
    return Whole() ? std::trunc(interceptValue) : interceptValue;
  }
};

// How a pixel's value sits in the bits read for it: the lowest bitsStored
// bits (1 to 8, or 1 to 16), two's complement when signed.
struct Sample
{
  G4int bitsStored = 16;
  G4bool isSigned = true;
  // Pixels whose bits read lie from paddingLowest to paddingHighest are
  // outside the field of view; none when paddingLowest > paddingHighest.
  G4int paddingLowest = 1;
  G4int paddingHighest = 0;

  G4bool Padded() const { return paddingLowest <= paddingHighest; }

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
  const G4double slope = rescale.AppliedSlope();
  const G4double intercept = rescale.AppliedIntercept();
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

// The stored value in the bits read, in a type of their width and of the
// sample's sign (std::uint8_t, std::int8_t, std::uint16_t, std::int16_t).
// When every bit is stored the bits are the value; otherwise `mask` keeps
// the stored bits, and a signed value is extended from its highest stored
// bit (`signBit`): flipping that bit and taking it away again leaves the
// value, with the bits above it copies of it.
template <class Raw, G4bool kMasked>
inline Raw StoredValue(Raw bits, std::make_unsigned_t<Raw> mask, std::make_unsigned_t<Raw> signBit)
{
  if constexpr (!kMasked) {
    return bits;
  }
  else {
    using Unsigned = std::make_unsigned_t<Raw>;
    const auto stored = static_cast<Unsigned>(static_cast<Unsigned>(bits) & mask);
    if constexpr (std::is_signed_v<Raw>) {
      return static_cast<Raw>(static_cast<Unsigned>((stored ^ signBit) - signBit));
    }
    else {
      return static_cast<Raw>(stored);
    }
  }
}

// The lowest and highest stored value of what was decoded.
template <class Raw>
struct RawExtremes
{
  Raw lowest = std::numeric_limits<Raw>::max();
  Raw highest = std::numeric_limits<Raw>::lowest();
};

// The CT number a real pixel keeps: the value that marks padding is taken
// one up (a CT number no calibration tells from its neighbour), so that no
// pixel inside the field of view is read as outside it.
inline G4int NotPadding(G4int ct)
{
  return ct == DicomPixelTable::kOutsideFieldOfView ? ct + 1 : ct;
}

// The padding range of a slice in the bits read, and whether a pixel was in it.
struct PaddingMark
{
  G4int lowest;
  G4int highest;
  G4bool seen = false;
};

// Decodes count pixels of type Raw from bytes into row; swap: the file's
// byte order is not the host's. Kept out of line: inlined among its
// many forms into one function, the compiler can no longer tell the lanes
// from the table and leaves the loop unvectorized.
template <class Raw, G4bool kSwap, G4bool kMasked, class RescaleOf>
[[gnu::noinline]] void DecodeRawPixels(const unsigned char* bytes, G4int* row, std::size_t count,
                                       unsigned int shift, RescaleOf rescale,
                                       RawExtremes<Raw>& extremes)
{
  using Unsigned = std::make_unsigned_t<Raw>;
  const auto mask = static_cast<Unsigned>(std::numeric_limits<Unsigned>::max() >> shift);
  const auto signBit = static_cast<Unsigned>((mask >> 1) + 1);
  Raw low[kLanes];
  Raw high[kLanes];
  std::fill(std::begin(low), std::end(low), extremes.lowest);
  std::fill(std::begin(high), std::end(high), extremes.highest);
  std::size_t c = 0;
  for (; c + kLanes <= count; c += kLanes) {
    Raw raw[kLanes];
    std::memcpy(raw, bytes + c * sizeof(Raw), sizeof raw);
    for (std::size_t k = 0; k < kLanes; ++k) {
      const Raw value = StoredValue<Raw, kMasked>(kSwap ? Swapped(raw[k]) : raw[k], mask, signBit);
      low[k] = std::min(low[k], value);
      high[k] = std::max(high[k], value);
      row[c + k] = rescale(value);
    }
  }
  for (; c < count; ++c) {
    Raw raw;
    std::memcpy(&raw, bytes + c * sizeof(Raw), sizeof raw);
    const Raw value = StoredValue<Raw, kMasked>(kSwap ? Swapped(raw) : raw, mask, signBit);
    low[0] = std::min(low[0], value);
    high[0] = std::max(high[0], value);
    row[c] = rescale(value);
  }
  extremes.lowest = *std::min_element(std::begin(low), std::end(low));
  extremes.highest = *std::max_element(std::begin(high), std::end(high));
}

// As DecodeRawPixels, for a slice with padding: pixels whose bits read lie
// in the padding range get the padding mark and count in no extreme.
template <class Raw, G4bool kSwap, G4bool kMasked, class RescaleOf>
[[gnu::noinline]] void DecodePaddedPixels(const unsigned char* bytes, G4int* row, std::size_t count,
                                          unsigned int shift, RescaleOf rescale,
                                          RawExtremes<Raw>& extremes, PaddingMark& padding)
{
  using Unsigned = std::make_unsigned_t<Raw>;
  const auto mask = static_cast<Unsigned>(std::numeric_limits<Unsigned>::max() >> shift);
  const auto signBit = static_cast<Unsigned>((mask >> 1) + 1);
  const G4int padLow = padding.lowest;
  const G4int padHigh = padding.highest;
  Raw low[kLanes];
  Raw high[kLanes];
  G4int padded[kLanes] = {};
  std::fill(std::begin(low), std::end(low), extremes.lowest);
  std::fill(std::begin(high), std::end(high), extremes.highest);
  const auto decodeOne = [&](Raw raw, std::size_t lane, G4int& out) {
    const Raw bits = kSwap ? Swapped(raw) : raw;
    const Raw value = StoredValue<Raw, kMasked>(bits, mask, signBit);
    const G4int read = bits;
    const G4bool pad = read >= padLow && read <= padHigh;
    low[lane] = pad ? low[lane] : std::min(low[lane], value);
    high[lane] = pad ? high[lane] : std::max(high[lane], value);
    padded[lane] |= static_cast<G4int>(pad);
    const G4int ct = NotPadding(rescale(value));
    out = pad ? DicomPixelTable::kOutsideFieldOfView : ct;
  };
  std::size_t c = 0;
  for (; c + kLanes <= count; c += kLanes) {
    Raw raw[kLanes];
    std::memcpy(raw, bytes + c * sizeof(Raw), sizeof raw);
    for (std::size_t k = 0; k < kLanes; ++k) {
      decodeOne(raw[k], k, row[c + k]);
    }
  }
  for (; c < count; ++c) {
    Raw raw;
    std::memcpy(&raw, bytes + c * sizeof(Raw), sizeof raw);
    decodeOne(raw, 0, row[c]);
  }
  extremes.lowest = *std::min_element(std::begin(low), std::end(low));
  extremes.highest = *std::max_element(std::begin(high), std::end(high));
  padding.seen = padding.seen || *std::max_element(std::begin(padded), std::end(padded)) != 0;
}

// The pixels of a table of rows x columns pixels in one block of bytes,
// with the lowest and highest CT number of the table. The rescale must fit the
// 32-bit range for the sample (FitsInt32 of RangeOf).
class TableDecoder
{
 public:
  TableDecoder(G4int bitsAllocated, G4bool littleEndianFile, const Sample& sampleOf,
               const Rescale& rescaleOf)
      : eightBit(bitsAllocated == 8),
        swap(!eightBit && littleEndianFile != HostIsLittleEndian()),
        sample(sampleOf),
        shift(static_cast<unsigned int>((eightBit ? 8 : 16) - sampleOf.bitsStored)),
        rescale(rescaleOf),
        padding{sampleOf.paddingLowest, sampleOf.paddingHighest},
        reachesMark(ReachesMark(sampleOf, rescaleOf))
  {
  }

  // Decodes count pixels (whole rows, one after the other).
  void Decode(const unsigned char* bytes, G4int* values, std::size_t count)
  {
    if (eightBit) {
      if (sample.isSigned) {
        DecodeMasked<std::int8_t, false>(bytes, values, count);
      }
      else {
        DecodeMasked<std::uint8_t, false>(bytes, values, count);
      }
    }
    else if (swap) {
      DecodeSixteen<true>(bytes, values, count);
    }
    else {
      DecodeSixteen<false>(bytes, values, count);
    }
    if (reachesMark && !sample.Padded()) {
      std::replace(values, values + count, DicomPixelTable::kOutsideFieldOfView,
                   NotPadding(DicomPixelTable::kOutsideFieldOfView));
    }
  }

  // The lowest and highest value of the table: the CT numbers of the
  // extreme stored values (the rescale is monotonic, so the extremes of the
  // table are those of its stored values), widened to the padding mark when
  // a pixel had it (a steep rescale gives CT numbers below the mark). An
  // empty table has lowest above highest.
  void Extremes(G4int& lowest, G4int& highest) const
  {
    CTExtremes(lowest, highest);
    if (padding.seen) {
      constexpr G4int mark = DicomPixelTable::kOutsideFieldOfView;
      const G4bool none = lowest > highest;
      lowest = none ? mark : std::min(lowest, mark);
      highest = none ? mark : std::max(highest, mark);
    }
  }

 private:
  // Whether the rescale can give a pixel the padding mark as its CT number
  // (far below any CT number of a usual rescale): the slices that can take
  // it one up after decoding.
  static G4bool ReachesMark(const Sample& sample, const Rescale& rescale)
  {
    const RescaledRange range = RangeOf(sample, rescale);
    constexpr G4double mark = DicomPixelTable::kOutsideFieldOfView;
    return range.lowest - 1 <= mark && mark <= range.highest + 1;
  }

  struct ValueRange
  {
    G4int lowest;
    G4int highest;
  };

  // The CT numbers of the extreme stored values of the pixels inside the
  // field of view, each as the table holds it.
  void CTExtremes(G4int& lowest, G4int& highest) const
  {
    const ValueRange values = StoredRange();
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
    }
    else {
      const DecimalRescale decimal{rescale.slopeValue, rescale.interceptValue};
      lowest = std::min(decimal(values.lowest), decimal(values.highest));
      highest = std::max(decimal(values.lowest), decimal(values.highest));
    }
    lowest = NotPadding(lowest);
    highest = NotPadding(highest);
  }

  // The lowest and highest stored value decoded, from the extremes of the
  // pixels' type.
  ValueRange StoredRange() const
  {
    if (eightBit) {
      return sample.isSigned ? ValueRange{signed8.lowest, signed8.highest}
                             : ValueRange{unsigned8.lowest, unsigned8.highest};
    }
    return sample.isSigned ? ValueRange{signed16.lowest, signed16.highest}
                           : ValueRange{unsigned16.lowest, unsigned16.highest};
  }

  template <class Raw>
  RawExtremes<Raw>& ExtremesOf()
  {
    if constexpr (std::is_same_v<Raw, std::uint8_t>) {
      return unsigned8;
    }
    else if constexpr (std::is_same_v<Raw, std::int8_t>) {
      return signed8;
    }
    else if constexpr (std::is_same_v<Raw, std::uint16_t>) {
      return unsigned16;
    }
    else {
      return signed16;
    }
  }

  template <G4bool kSwap>
  void DecodeSixteen(const unsigned char* bytes, G4int* row, std::size_t count)
  {
    if (sample.isSigned) {
      DecodeMasked<std::int16_t, kSwap>(bytes, row, count);
    }
    else {
      DecodeMasked<std::uint16_t, kSwap>(bytes, row, count);
    }
  }

  template <class Raw, G4bool kSwap>
  void DecodeMasked(const unsigned char* bytes, G4int* row, std::size_t count)
  {
    if (shift == 0) {
      DecodeWith<Raw, kSwap, false>(bytes, row, count);
    }
    else {
      DecodeWith<Raw, kSwap, true>(bytes, row, count);
    }
  }

  template <class Raw, G4bool kSwap, G4bool kMasked>
  void DecodeWith(const unsigned char* bytes, G4int* row, std::size_t count)
  {
    if (sample.Padded()) {
      DecodeRescaled<Raw, kSwap, kMasked, true>(bytes, row, count);
    }
    else {
      DecodeRescaled<Raw, kSwap, kMasked, false>(bytes, row, count);
    }
  }

  template <class Raw, G4bool kSwap, G4bool kMasked, G4bool kPadded>
  void DecodeRescaled(const unsigned char* bytes, G4int* row, std::size_t count)
  {
    if (!rescale.Whole()) {
      DecodeBy<Raw, kSwap, kMasked, kPadded>(
          bytes, row, count, DecimalRescale{rescale.slopeValue, rescale.interceptValue});
    }
    else if (rescale.slope == 1) {
      DecodeBy<Raw, kSwap, kMasked, kPadded>(
          bytes, row, count, AddIntercept{static_cast<std::uint32_t>(rescale.intercept)});
    }
    else {
      DecodeBy<Raw, kSwap, kMasked, kPadded>(
          bytes, row, count,
          WholeRescale{static_cast<std::uint32_t>(rescale.slope),
                       static_cast<std::uint32_t>(rescale.intercept)});
    }
  }

  template <class Raw, G4bool kSwap, G4bool kMasked, G4bool kPadded, class RescaleOf>
  void DecodeBy(const unsigned char* bytes, G4int* row, std::size_t count, RescaleOf rescaleOf)
  {
    if constexpr (kPadded) {
      DecodePaddedPixels<Raw, kSwap, kMasked>(bytes, row, count, shift, rescaleOf,
                                              ExtremesOf<Raw>(), padding);
    }
    else {
      DecodeRawPixels<Raw, kSwap, kMasked>(bytes, row, count, shift, rescaleOf, ExtremesOf<Raw>());
    }
  }

  G4bool eightBit;
  G4bool swap;
  Sample sample;
  unsigned int shift;
  Rescale rescale;
  PaddingMark padding;
  G4bool reachesMark;
  RawExtremes<std::uint8_t> unsigned8;
  RawExtremes<std::int8_t> signed8;
  RawExtremes<std::uint16_t> unsigned16;
  RawExtremes<std::int16_t> signed16;
};
}  // namespace DicomPixelDecoding

#endif
