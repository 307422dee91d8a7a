// The per-voxel kernels of the voxel writers: every form of a run of voxel
// values put out from the per-value tables (or formed afresh for values they
// can't hold). Where SSE2 (every x86-64 processor) serves a kernel, four
// voxels go at a time in registers; the plain kernel beside it, one voxel at
// a time, does the same work, puts out what the SSE2 kernel leaves at a
// run's end, and is the reference the fast one is checked against.
#ifndef DicomVoxelKernels_h
#define DicomVoxelKernels_h 1

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "globals.hh"
#include "phantom/DicomValueTable.hh"

namespace DicomVoxelWriting
{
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
// densities at the other: one load of a value's pair serves both. The plain
// kernel.
inline void PutPairsPlain(char*& indexCursor, char*& densityCursor, const G4int* values,
                          std::size_t count, const VoxelValue* byValue)
{
  char* indexAt = indexCursor;
  char* densityAt = densityCursor;
  for (std::size_t i = 0; i < count; ++i) {
    const VoxelValue voxel = byValue[values[i]];
    indexAt = PutBinary(indexAt, voxel.index);
    densityAt = PutBinary(densityAt, voxel.density);
  }
  indexCursor = indexAt;
  densityCursor = densityAt;
}

// The same with SSE2: four pairs are split into four densities and four
// indices in registers and stored as two blocks of 16 bytes.
inline void PutGatheredPairs(char*& indexCursor, char*& densityCursor, const G4int* values,
                             std::size_t count, const VoxelValue* byValue)
{
  static_assert(sizeof(VoxelValue) == 8 && offsetof(VoxelValue, index) == 4,
                "a pair is its density, then its index");
  std::size_t i = 0;
#if defined(__SSE2__)
  char* indexAt = indexCursor;
  char* densityAt = densityCursor;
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
  indexCursor = indexAt;
  densityCursor = densityAt;
#endif
  PutPairsPlain(indexCursor, densityCursor, values + i, count - i, byValue);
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

// The places of the four forms in the cursors of the four-form kernels.
enum FourForm : std::size_t
{
  kIndexText,
  kDensityText,
  kIndex,
  kDensity
};

// All four forms of a run at once, for tables whose index texts are all one
// digit and its blank and that hold no density at or above the last bound:
// the plain kernel. firstColumn: the voxel column of values[0].
inline void PutFourFormsPlain(std::array<char*, 4>& cursors, const G4int* values, std::size_t count,
                              std::size_t firstColumn, const ValueForms* byValue)
{
  char* indexText = cursors[kIndexText];
  char* densityText = cursors[kDensityText];
  char* index = cursors[kIndex];
  char* density = cursors[kDensity];
  for (std::size_t i = 0; i < count; ++i) {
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
    cursors = {indexText, densityText, index, density};
    PutFourFormsPlain(cursors, values + i, count - i, firstColumn + i, byValue);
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
