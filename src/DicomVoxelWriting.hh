// The voxel blocks of the phantom files at the speed of the file system.
//
// A voxel's density and material index depend on its voxel value alone, and
// a CT series holds a few thousand distinct values at most. So everything a
// voxel block holds for a value (the index and the density, as binary numbers
// and as text) is formed once, kept in flat tables indexed by the value, and
// copied for every voxel that has it. The tables cover one contiguous range
// of values, which grows as voxels outside it turn up; values the tables can't
// hold (far outside any CT range) are formed voxel by voxel instead. Output
// is collected in a large buffer that loops fill through a cursor of their
// own and that goes to the file in large writes.
#ifndef DicomVoxelWriting_h
#define DicomVoxelWriting_h 1

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "globals.hh"
#include "io/DicomNumberFormat.hh"
#include "io/DicomOutputFile.hh"

namespace DicomVoxelWriting
{
// Output is handed to the file in writes of about this size: large enough
// that a write's own cost is small, small enough that the buffers of a pass
// writing four blocks at once stay in the processor's cache until the
// kernel copies them out.
constexpr std::size_t kFlushSize = std::size_t{1} << 19;
// The most bytes one voxel's output may take: a number text of at most
// DicomNumberFormat::kMaxNumberChars, its blank and a line break.
constexpr std::size_t kMaxVoxelBytes = 32;
// Voxels written per reservation of the buffer, so that rows of any length fit.
constexpr std::size_t kChunkVoxels = 4096;
constexpr std::size_t kMaxReserve = kChunkVoxels * kMaxVoxelBytes;
static_assert(DicomNumberFormat::kMaxNumberChars + 2 <= kMaxVoxelBytes,
              "a number, its blank and a line break fit a voxel's room");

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
  // 16-bit CT number.
  static constexpr G4int kLowest = -(1 << 16);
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

// Where output goes: a text file stream, or a C standard I/O file. Position
// is where the next byte lands in the file (0 when that can't be told).
struct StreamSink
{
  std::ostream* out;
  void Write(const char* data, std::size_t count)
  {
    out->write(data, static_cast<std::streamsize>(count));
  }
  std::size_t Position() const
  {
    const std::streamoff position = out->tellp();
    return position > 0 ? static_cast<std::size_t>(position) : 0;
  }
};

struct FileSink
{
  FILE* out;
  bool allocateAhead = true;
  void Write(const char* data, std::size_t count)
  {
    DicomOutputFile::AllocateAheadOf(out, count, allocateAhead);
    std::fwrite(data, 1, count, out);
  }
  std::size_t Position() const
  {
    const long position = std::ftell(out);
    return position > 0 ? static_cast<std::size_t>(position) : 0;
  }
};

// Output to one place of a file and on from there, whatever the file's own
// position: a file's two voxel blocks can then be written side by side, each
// through a sink of its own. A failed write sets *failed.
struct PlacedSink
{
  int descriptor;
  std::uint64_t offset;
  bool* failed;
  bool allocateAhead = true;
  void Write(const char* data, std::size_t count)
  {
    if (allocateAhead && count >= DicomOutputFile::kAllocateAheadFrom) {
      allocateAhead = DicomOutputFile::AllocateAhead(descriptor, offset, count);
    }
    if (!DicomOutputFile::WriteFullyAt(descriptor, data, count, offset)) {
      *failed = true;
    }
    offset += count;
  }
  std::size_t Position() const { return static_cast<std::size_t>(offset); }
};

// Collects output in `storage` (kept by the caller from one block to the
// next) and hands it to the sink in writes of kFlushSize bytes that end at
// multiples of kFlushSize in the file: the file system copies whole, aligned
// pages (and builds large page-cache folios) faster than writes that start
// and end inside a page.
template <class Sink>
class OutputBuffer
{
 public:
  OutputBuffer(Sink sinkTo, std::vector<char>& storage) : sink(sinkTo)
  {
    if (storage.size() < kFlushSize + kMaxReserve) {
      storage.resize(kFlushSize + kMaxReserve);
    }
    first = storage.data();
    pos = first;
    flushAt = first + (kFlushSize - sink.Position() % kFlushSize);
  }
  ~OutputBuffer() { Flush(); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Room for `count` bytes (at most kMaxReserve) at the returned cursor; a
  // loop writes through it and hands its end to Commit. (Below the flush
  // mark there is always that much room.)
  char* Reserve(std::size_t count)
  {
    if (count > static_cast<std::size_t>(flushAt + kMaxReserve - pos)) {
      Flush();
    }
    return pos;
  }
  // Writes up to the flush mark once it is reached; what lies beyond it
  // moves to the front, to go with the next write.
  void Commit(char* end)
  {
    pos = end;
    if (pos >= flushAt) {
      sink.Write(first, static_cast<std::size_t>(flushAt - first));
      const auto rest = static_cast<std::size_t>(pos - flushAt);
      std::memmove(first, flushAt, rest);
      pos = first + rest;
      flushAt = first + kFlushSize;
    }
  }
  void Put(char ch)
  {
    char* cursor = Reserve(1);
    *cursor++ = ch;
    Commit(cursor);
  }
  // Where the next byte put lands in the file.
  std::size_t End() const { return sink.Position() + static_cast<std::size_t>(pos - first); }
  // Writes all that is collected (at the end of a block).
  void Flush()
  {
    if (pos > first) {
      sink.Write(first, static_cast<std::size_t>(pos - first));
      pos = first;
      flushAt = first + (kFlushSize - sink.Position() % kFlushSize);
    }
  }

 private:
  Sink sink;
  char* first;
  char* pos;
  char* flushAt;
};

// Writes `count` voxels in chunks: put(cursor, begin, end) writes voxels
// begin to end - 1 at cursor, which has room for kMaxVoxelBytes each, and
// returns the end of what it wrote.
template <class Sink, class PutChunk>
void WriteInChunks(OutputBuffer<Sink>& out, std::size_t count, PutChunk put)
{
  for (std::size_t begin = 0; begin < count; begin += kChunkVoxels) {
    const std::size_t end = std::min(count, begin + kChunkVoxels);
    out.Commit(put(out.Reserve((end - begin) * kMaxVoxelBytes), begin, end));
  }
}

// The same for several outputs at once: put(cursors, begin, end) writes
// voxels begin to end - 1 at every cursor (each with room for kMaxVoxelBytes
// a voxel) and moves each to the end of what it wrote there.
template <class Sink, std::size_t N, class PutChunk>
void WriteInChunksTogether(const std::array<OutputBuffer<Sink>*, N>& outputs, std::size_t count,
                           PutChunk put)
{
  for (std::size_t begin = 0; begin < count; begin += kChunkVoxels) {
    const std::size_t end = std::min(count, begin + kChunkVoxels);
    std::array<char*, N> cursors;
    for (std::size_t k = 0; k < N; ++k) {
      cursors[k] = outputs[k]->Reserve((end - begin) * kMaxVoxelBytes);
    }
    put(cursors, begin, end);
    for (std::size_t k = 0; k < N; ++k) {
      outputs[k]->Commit(cursors[k]);
    }
  }
}

// Puts out one field of byValue[value] for every value, as binary numbers:
// four at a time, so that the loop's own instructions are shared.
template <class Number, Number VoxelValue::*Field>
inline char* PutGathered(char* cursor, const G4int* values, std::size_t count,
                         const VoxelValue* byValue)
{
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const Number four[4] = {byValue[values[i]].*Field, byValue[values[i + 1]].*Field,
                            byValue[values[i + 2]].*Field, byValue[values[i + 3]].*Field};
    std::memcpy(cursor, four, sizeof four);
    cursor += sizeof four;
  }
  for (; i < count; ++i) {
    cursor = PutBinary(cursor, byValue[values[i]].*Field);
  }
  return cursor;
}

// Both binary forms of every value, the indices at one cursor and the
// densities at the other: one load of a value's pair serves both. With SSE2
// (every x86-64 processor), four pairs are split into four densities and four
// indices in registers and stored as two blocks of 16 bytes.
inline void PutGatheredPairs(char*& indexCursor, char*& densityCursor, const G4int* values,
                             std::size_t count, const VoxelValue* byValue)
{
  static_assert(sizeof(VoxelValue) == 8 && offsetof(VoxelValue, index) == 4,
                "a pair is its density, then its index");
  char* indexAt = indexCursor;
  char* densityAt = densityCursor;
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= count; i += 4) {
    const auto pair = [byValue](G4int value) {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(byValue + value));
    };
    // [d0 i0 d1 i1] and [d2 i2 d3 i3]
    const __m128 low = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(values[i]), pair(values[i + 1])));
    const __m128 high =
        _mm_castsi128_ps(_mm_unpacklo_epi64(pair(values[i + 2]), pair(values[i + 3])));
    _mm_storeu_ps(reinterpret_cast<float*>(densityAt), _mm_shuffle_ps(low, high, 0x88));
    _mm_storeu_ps(reinterpret_cast<float*>(indexAt), _mm_shuffle_ps(low, high, 0xdd));
    indexAt += 16;
    densityAt += 16;
  }
#endif
  for (; i < count; ++i) {
    const VoxelValue voxel = byValue[values[i]];
    indexAt = PutBinary(indexAt, voxel.index);
    densityAt = PutBinary(densityAt, voxel.density);
  }
  indexCursor = indexAt;
  densityCursor = densityAt;
}

// The two-character texts (a digit and its blank) of every value, at fixed
// places: no cursor to carry from one voxel to the next.
inline char* PutTwoCharacterTexts(char* cursor, const G4int* values, std::size_t count,
                                  const ValueForms* byValue)
{
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::memcpy(cursor + 2 * i, byValue[values[i]].index.bytes, 2);
    std::memcpy(cursor + 2 * i + 2, byValue[values[i + 1]].index.bytes, 2);
    std::memcpy(cursor + 2 * i + 4, byValue[values[i + 2]].index.bytes, 2);
    std::memcpy(cursor + 2 * i + 6, byValue[values[i + 3]].index.bytes, 2);
  }
  for (; i < count; ++i) {
    std::memcpy(cursor + 2 * i, byValue[values[i]].index.bytes, 2);
  }
  return cursor + 2 * count;
}

// The density texts of a line's voxels, one after the other, written out in
// full rather than as a loop; alongVoxel(k, texts) is called with the texts
// of the k-th voxel of the line too.
template <class AlongVoxel, std::size_t... Voxel>
inline char* PutLine(char* cursor, const G4int* values, const ValueForms* byValue,
                     const AlongVoxel& alongVoxel, std::index_sequence<Voxel...>)
{
  const auto put = [&cursor, &alongVoxel](std::size_t k, const ValueForms& texts) {
    alongVoxel(k, texts);
    cursor = Put(cursor, texts.density);
  };
  (put(Voxel, byValue[values[Voxel]]), ...);
  return cursor;
}

// The number of voxels from `column` up to and including the next column
// that leaves 3 when divided by 8: a text density block breaks its line after
// each such column.
constexpr std::size_t kLineVoxels = 8;
inline std::size_t VoxelsToLineBreak(std::size_t column)
{
  return (11 - column % 8) % 8 + 1;
}

// The four voxel forms of a run of voxel values, each either copied from the
// table, which must hold every value of the run (Held...), or formed afresh
// for every voxel (Fresh...). The voxels argument supplies:
//   std::size_t MaterialCount(): the number of materials;
//   void WarnDensity(G4float density): the warning for a density at or above
//     the last material bound, raised once per voxel where the material index
//     is formed;
//   and the fresh forms, each with its warning: char* PutIndexTextOf(char*,
//   G4int), PutDensityTextOf, PutIndexOf and PutDensityOf.
// Loops take what they need of the table into locals first: stores through
// the char cursor may alias anything in memory, so fields would be loaded
// again for every voxel.
template <class Voxels>
class Forms
{
 public:
  Forms(const ValueTable& valueTable, const Voxels& source) : table(valueTable), voxels(source) {}

  char* HeldIndexTexts(char* cursor, const G4int* values, std::size_t count) const
  {
    const ValueForms* texts = table.FormsByValue();
    if (table.HoldsOutOfRange()) {
      const VoxelValue* byValue = table.VoxelValuesByValue();
      const auto materials = static_cast<std::uint32_t>(voxels.MaterialCount());
      for (std::size_t i = 0; i < count; ++i) {
        const G4int value = values[i];
        if (byValue[value].index >= materials) {
          voxels.WarnDensity(byValue[value].density);
        }
        cursor = Put(cursor, texts[value].index);
      }
      return cursor;
    }
    if (table.HoldsOneDigitIndices()) {
      return PutTwoCharacterTexts(cursor, values, count, texts);
    }
    for (std::size_t i = 0; i < count; ++i) {
      cursor = Put(cursor, texts[values[i]].index);
    }
    return cursor;
  }

  // firstColumn: the voxel column of values[0].
  char* HeldDensityTexts(char* cursor, const G4int* values, std::size_t count,
                         std::size_t firstColumn) const
  {
    return PutDensityLines(cursor, values, count, firstColumn,
                           [](std::size_t, const ValueForms&) {});
  }

  // Both text blocks' forms of a run at once. Only for tables whose index
  // texts are all one digit and its blank and that hold no density at or
  // above the last bound (the index block then raises no warning).
  void HeldOneDigitIndexAndDensityTexts(char*& indexCursor, char*& densityCursor,
                                        const G4int* values, std::size_t count,
                                        std::size_t firstColumn) const
  {
    char* indexAt = indexCursor;
    densityCursor = PutDensityLines(densityCursor, values, count, firstColumn,
                                    [indexAt](std::size_t i, const ValueForms& texts) {
                                      std::memcpy(indexAt + 2 * i, texts.index.bytes, 2);
                                    });
    indexCursor = indexAt + 2 * count;
  }

  // The places of the four forms in HeldFourForms' cursors.
  enum FourForm : std::size_t
  {
    kIndexText,
    kDensityText,
    kIndex,
    kDensity
  };

  // All four forms of a run at once, for tables whose index texts are all
  // one digit and its blank and that hold no density at or above the last
  // bound. With SSE2, four voxels at a time: their pairs are split into the
  // four indices and densities in registers as in PutGatheredPairs, and the
  // indices become their texts there too (digit and blank); the density
  // texts follow one another as always. A run whose first column is a
  // multiple of four (every run the writers make) then has its line breaks
  // after every other group of four.
  void HeldFourForms(std::array<char*, 4>& cursors, const G4int* values, std::size_t count,
                     std::size_t firstColumn) const
  {
    const ValueForms* byValue = table.FormsByValue();
    char* indexText = cursors[kIndexText];
    char* densityText = cursors[kDensityText];
    char* index = cursors[kIndex];
    char* density = cursors[kDensity];
    std::size_t i = 0;
#if defined(__SSE2__)
    if (firstColumn % 4 == 0) {
      // A digit and a blank as a 16-bit number, in x86's byte order.
      const __m128i digitAndBlank = _mm_set1_epi16(' ' << 8 | '0');
      const auto pair = [](const ValueForms& texts) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&texts.value));
      };
      const std::size_t groups = count / 4;
      // A line ends after the group that starts a line's second half.
      G4bool lineEnds = firstColumn % 8 == 0;
      const G4int* group = values;
      for (const G4int* const end = values + 4 * groups; group < end; group += 4) {
        const ValueForms& a = byValue[group[0]];
        const ValueForms& b = byValue[group[1]];
        const ValueForms& c = byValue[group[2]];
        const ValueForms& d = byValue[group[3]];
        densityText = Put(densityText, a.density);
        densityText = Put(densityText, b.density);
        densityText = Put(densityText, c.density);
        densityText = Put(densityText, d.density);
        if (lineEnds) {
          *densityText++ = '\n';
        }
        lineEnds = !lineEnds;
        const __m128 low = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(a), pair(b)));
        const __m128 high = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(c), pair(d)));
        const __m128 indices = _mm_shuffle_ps(low, high, 0xdd);
        _mm_storeu_ps(reinterpret_cast<float*>(density), _mm_shuffle_ps(low, high, 0x88));
        _mm_storeu_ps(reinterpret_cast<float*>(index), indices);
        const __m128i narrow =
            _mm_packs_epi32(_mm_castps_si128(indices), _mm_castps_si128(indices));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(indexText),
                         _mm_add_epi16(narrow, digitAndBlank));
        index += 16;
        density += 16;
        indexText += 8;
      }
      i = 4 * groups;
    }
#endif
    for (; i < count; ++i) {
      const ValueForms& texts = byValue[values[i]];
      std::memcpy(indexText, texts.index.bytes, 2);
      indexText += 2;
      index = PutBinary(index, texts.value.index);
      density = PutBinary(density, texts.value.density);
      densityText = Put(densityText, texts.density);
      if (VoxelsToLineBreak(firstColumn + i) == 1) {
        *densityText++ = '\n';
      }
    }
    cursors = {indexText, densityText, index, density};
  }

  char* HeldIndices(char* cursor, const G4int* values, std::size_t count) const
  {
    const VoxelValue* byValue = table.VoxelValuesByValue();
    if (table.HoldsOutOfRange()) {
      const auto materials = static_cast<std::uint32_t>(voxels.MaterialCount());
      for (std::size_t i = 0; i < count; ++i) {
        const VoxelValue voxel = byValue[values[i]];
        if (voxel.index >= materials) {
          voxels.WarnDensity(voxel.density);
        }
        cursor = PutBinary(cursor, voxel.index);
      }
      return cursor;
    }
    return PutGathered<std::uint32_t, &VoxelValue::index>(cursor, values, count, byValue);
  }

  char* HeldDensities(char* cursor, const G4int* values, std::size_t count) const
  {
    return PutGathered<G4float, &VoxelValue::density>(cursor, values, count,
                                                      table.VoxelValuesByValue());
  }

  // Both binary blocks' forms of a run at once. Only for tables that hold no
  // density at or above the last bound (the index block then raises no
  // warning).
  void HeldIndicesAndDensities(char*& indexCursor, char*& densityCursor, const G4int* values,
                               std::size_t count) const
  {
    PutGatheredPairs(indexCursor, densityCursor, values, count, table.VoxelValuesByValue());
  }

  char* FreshIndexTexts(char* cursor, const G4int* values, std::size_t count) const
  {
    for (std::size_t i = 0; i < count; ++i) {
      cursor = voxels.PutIndexTextOf(cursor, values[i]);
    }
    return cursor;
  }

  char* FreshDensityTexts(char* cursor, const G4int* values, std::size_t count,
                          std::size_t firstColumn) const
  {
    for (std::size_t i = 0; i < count; ++i) {
      cursor = voxels.PutDensityTextOf(cursor, values[i]);
      if (VoxelsToLineBreak(firstColumn + i) == 1) {
        *cursor++ = '\n';
      }
    }
    return cursor;
  }

  char* FreshIndices(char* cursor, const G4int* values, std::size_t count) const
  {
    for (std::size_t i = 0; i < count; ++i) {
      cursor = voxels.PutIndexOf(cursor, values[i]);
    }
    return cursor;
  }

  char* FreshDensities(char* cursor, const G4int* values, std::size_t count) const
  {
    for (std::size_t i = 0; i < count; ++i) {
      cursor = voxels.PutDensityOf(cursor, values[i]);
    }
    return cursor;
  }

 private:
  // The density texts of a run, with their line breaks; alongVoxel(i,
  // texts) is called with the texts of every voxel i of the run. Between line breaks
  // lie eight voxels (fewer only at the start and the end of a run), which
  // are put out in one go.
  template <class AlongVoxel>
  char* PutDensityLines(char* cursor, const G4int* values, std::size_t count,
                        std::size_t firstColumn, const AlongVoxel& alongVoxel) const
  {
    const ValueForms* texts = table.FormsByValue();
    std::size_t i = 0;
    std::size_t toBreak = VoxelsToLineBreak(firstColumn);
    while (i < count) {
      if (toBreak == kLineVoxels && count - i >= kLineVoxels) {
        const std::size_t lineStart = i;
        cursor = PutLine(
            cursor, values + i, texts,
            [&alongVoxel, lineStart](std::size_t k, const ValueForms& voxelTexts) {
              alongVoxel(lineStart + k, voxelTexts);
            },
            std::make_index_sequence<kLineVoxels>{});
        i += kLineVoxels;
        *cursor++ = '\n';
        continue;
      }
      const std::size_t run = std::min(toBreak, count - i);
      for (const std::size_t end = i + run; i < end; ++i) {
        const ValueForms& voxelTexts = texts[values[i]];
        alongVoxel(i, voxelTexts);
        cursor = Put(cursor, voxelTexts.density);
      }
      if (run == toBreak) {
        *cursor++ = '\n';
      }
      toBreak = kLineVoxels;
    }
    return cursor;
  }

  const ValueTable& table;
  const Voxels& voxels;
};

}  // namespace DicomVoxelWriting

#endif
