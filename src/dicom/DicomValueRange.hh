// The lowest and highest of a run of pixel values: the pixel read records it
// for every table, and the voxel writers size their per-value tables by it.
#ifndef DicomValueRange_h
#define DicomValueRange_h 1

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>

#include "globals.hh"

// The lowest and highest of the values seen; lowest > highest while none is.
struct DicomValueRange
{
  G4int lowest = std::numeric_limits<G4int>::max();
  G4int highest = std::numeric_limits<G4int>::min();

  // Eight lanes of running extremes, which the compiler keeps in vector
  // registers; the lanes are joined at the end.
  void Extend(const G4int* values, std::size_t count)
  {
    constexpr std::size_t kLanes = 8;
    G4int low[kLanes];
    G4int high[kLanes];
    std::fill(std::begin(low), std::end(low), lowest);
    std::fill(std::begin(high), std::end(high), highest);
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
      for (std::size_t k = 0; k < kLanes; ++k) {
        low[k] = std::min(low[k], values[i + k]);
        high[k] = std::max(high[k], values[i + k]);
      }
    }
    for (; i < count; ++i) {
      low[0] = std::min(low[0], values[i]);
      high[0] = std::max(high[0], values[i]);
    }
    lowest = *std::min_element(std::begin(low), std::end(low));
    highest = *std::max_element(std::begin(high), std::end(high));
  }
};

#endif
