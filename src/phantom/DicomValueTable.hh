// The per-value tables of the voxel writers.
//
// A voxel's density and material index depend on its voxel value alone, and
// a CT series holds a few thousand distinct values at most. So everything a
// voxel block holds for a value (the index and the density, as binary numbers
// and as text) is formed once, kept in flat tables indexed by the value, and
// copied for every voxel that has it. The tables cover one contiguous range
// of values, which grows as voxels outside it turn up; values the tables can't
// hold (far outside any CT range) are formed voxel by voxel instead.
#ifndef DicomValueTable_h
#define DicomValueTable_h 1

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DicomPixelTable.hh"
#include "globals.hh"
#include "io/DicomNumberFormat.hh"

namespace DicomVoxelWriting
{
// A voxel value's density and material index.
struct VoxelValue
{
  G4float density;
  std::uint32_t index;
};

// A number text and its blank, stored so that one copy of Size bytes and one
// addition put it out: the characters first, the character count in the last
// byte. The bytes after the text are copied too and overwritten by what
// follows; only the text counts.
template <std::size_t Size>
struct PackedText
{
  static constexpr std::size_t kMaxLength = Size - 1;

  char bytes[Size];

  std::size_t Length() const { return static_cast<unsigned char>(bytes[Size - 1]); }

  // False when the text is longer than kMaxLength.
  G4bool Set(const char* text, std::size_t length)
  {
    if (length > kMaxLength) {
      return false;
    }
    std::memset(bytes, 0, Size);
    std::memcpy(bytes, text, length);
    bytes[Size - 1] = static_cast<char>(length);
    return true;
  }
};

// 7 characters hold the material indices of up to 999999 materials.
using IndexText = PackedText<8>;
using DensityText = PackedText<16>;

// Everything a value puts out in one record, so that a loop writing several
// forms at once finds them in one cache line from one address.
struct ValueForms
{
  DensityText density;
  IndexText index;
  VoxelValue value;
};
static_assert(sizeof(ValueForms) == 32, "a value's forms take half a cache line");

template <std::size_t Size>
inline char* Put(char* cursor, const PackedText<Size>& text)
{
  std::memcpy(cursor, text.bytes, Size);
  return cursor + text.Length();
}

template <class Number>
inline char* PutBinary(char* cursor, Number value)
{
  std::memcpy(cursor, &value, sizeof value);
  return cursor + sizeof value;
}

// The density and index of every voxel value of a range, as numbers and as
// text, in tables indexed by the value. The range starts empty and grows.
class ValueTable
{
 public:
  // Values from kLowest to kHighest can be held: room for any rescaled
  // 16-bit CT number, and for the mark of padding below them.
  static constexpr G4int kLowest = DicomPixelTable::kOutsideFieldOfView;
  static constexpr G4int kHighest = (1 << 16) - 1;

  // Makes every value from low to high held (with the values between them
  // and the range held before), forming each missing value with
  // make(value) -> VoxelValue. False when that can't be done: a value outside
  // the window, or a text too long for its fixed size; the range held is
  // then left as it was. materialCount: indices from it on are out of range.
  template <class Make>
  G4bool Hold(G4int low, G4int high, const Make& make, std::size_t materialCount)
  {
    if (low > high) {
      return true;
    }
    if (low < kLowest || high > kHighest) {
      return false;
    }
    const G4bool empty = heldLow > heldHigh;
    const G4int newLow = empty ? low : std::min(low, heldLow);
    const G4int newHigh = empty ? high : std::max(high, heldHigh);
    Reserve(newLow, newHigh);
    G4bool outOfRange = heldOutOfRange;
    G4bool oneDigit = empty || heldOneDigit;
    for (G4int v = newLow; v <= newHigh; ++v) {
      if (!empty && v >= heldLow && v <= heldHigh) {
        v = heldHigh;  // already held: go on after the held range
        continue;
      }
      const VoxelValue voxel = make(v);
      if (!Form(v, voxel)) {
        return false;
      }
      outOfRange = outOfRange || voxel.index >= materialCount;
      oneDigit = oneDigit && voxel.index < 10;
    }
    heldLow = newLow;
    heldHigh = newHigh;
    heldOutOfRange = outOfRange;
    heldOneDigit = oneDigit;
    return true;
  }

  // The values held: from HeldLow to HeldHigh, none when HeldLow > HeldHigh.
  G4int HeldLow() const { return heldLow; }
  G4int HeldHigh() const { return heldHigh; }
  // True when some value held has a density at or above the last bound.
  G4bool HoldsOutOfRange() const { return heldOutOfRange; }
  // True when every index text held is one digit and its blank (fewer than
  // ten materials): the text of an index block then has a fixed width.
  G4bool HoldsOneDigitIndices() const { return heldOneDigit; }

  void Clear()
  {
    heldLow = 1;
    heldHigh = 0;
    heldOutOfRange = false;
    heldOneDigit = false;
  }

  // The tables, indexed by the voxel value itself: they point at the entry
  // of value 0, which the tables always span. Valid for the values held.
  const ValueForms* FormsByValue() const { return forms.data() - tableLow; }
  const VoxelValue* VoxelValuesByValue() const { return voxelValues.data() - tableLow; }

 private:
  // Values formed beyond a range asked for, so that a range growing value by
  // value does not make the tables anew each time.
  static constexpr G4int kMargin = 1024;

  // Makes the tables span low to high (and 0), keeping what they hold. They
  // span no more than the values seen need: the whole window would take
  // megabytes of memory that a series never touches.
  void Reserve(G4int low, G4int high)
  {
    if (!voxelValues.empty() && low >= tableLow && high <= tableHigh) {
      return;
    }
    const G4int first = std::max(kLowest, std::min({low, tableLow, 0}) - kMargin);
    const G4int last = std::min(kHighest, std::max({high, tableHigh, 0}) + kMargin);
    const auto size = static_cast<std::size_t>(last - first + 1);
    std::vector<ValueForms> newForms(size);
    std::vector<VoxelValue> newVoxelValues(size);
    if (heldLow <= heldHigh) {
      const auto from = static_cast<std::size_t>(heldLow - tableLow);
      const auto to = static_cast<std::size_t>(heldLow - first);
      const auto count = static_cast<std::size_t>(heldHigh - heldLow + 1);
      std::copy_n(forms.begin() + from, count, newForms.begin() + to);
      std::copy_n(voxelValues.begin() + from, count, newVoxelValues.begin() + to);
    }
    forms.swap(newForms);
    voxelValues.swap(newVoxelValues);
    tableLow = first;
    tableHigh = last;
  }

  G4bool Form(G4int value, VoxelValue voxel)
  {
    char text[DicomNumberFormat::kMaxNumberChars + 1];
    char* end = DicomNumberFormat::FormatUnsigned(voxel.index, text);
    *end++ = ' ';
    const auto slot = static_cast<std::size_t>(value - tableLow);
    if (!forms[slot].index.Set(text, static_cast<std::size_t>(end - text))) {
      return false;
    }
    end = DicomNumberFormat::FormatGeneral6(static_cast<G4double>(voxel.density), text);
    *end++ = ' ';
    if (!forms[slot].density.Set(text, static_cast<std::size_t>(end - text))) {
      return false;
    }
    forms[slot].value = voxel;
    voxelValues[slot] = voxel;
    return true;
  }

  G4int heldLow = 1;
  G4int heldHigh = 0;
  G4bool heldOutOfRange = false;
  G4bool heldOneDigit = false;
  // The values the tables span, 0 among them.
  G4int tableLow = 0;
  G4int tableHigh = 0;
  std::vector<ValueForms> forms;
  // The numbers of the records again, 8 bytes a value: loops that put out
  // binary numbers only find a value's pair at value * 8, an address the
  // processor forms for free, and touch a quarter of the cache lines.
  std::vector<VoxelValue> voxelValues;
};
}  // namespace DicomVoxelWriting

#endif
