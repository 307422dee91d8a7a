// The voxel values of a pixel table: with compression c, every voxel is the
// average of a whole c x c block of pixels (truncated toward zero, its sum
// wrapping as 32-bit signed integers would); with compression 1, the pixels
// themselves. Pixels of a partial block at the right or bottom edge belong
// to no voxel. Pixels outside the field of view
// (DicomPixelTable::kOutsideFieldOfView) count in no average: a block's
// voxel is the average of its other pixels, and outside the field of view
// when it has none. Only tables that may hold such pixels take that slower
// path.
#ifndef DicomBlockAveraging_h
#define DicomBlockAveraging_h 1

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DicomPixelTable.hh"
#include "globals.hh"

// The size of the slices a voxel block is made from.
struct DicomSliceGrid
{
  G4int rows;
  G4int columns;
  // Pixels per voxel side.
  G4int compression;

  G4long VoxelsPerTable() const
  {
    return G4long{columns / compression} * G4long{rows / compression};
  }
};

namespace DicomBlockAveraging
{
// sums[vx] += the c pixels of block vx of one pixel row, with wrapping.
template <G4int kC>
inline void AddBlockRowOf(const G4int* row, G4int c, std::size_t nx, std::uint32_t* sums)
{
  // kC > 0: the block width known when compiled, so that the inner loop unrolls.
  const auto width = static_cast<std::size_t>(kC > 0 ? kC : c);
  for (std::size_t vx = 0; vx < nx; ++vx) {
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < width; ++k) {
      sum += static_cast<std::uint32_t>(row[vx * width + k]);
    }
    sums[vx] += sum;
  }
}

inline void AddBlockRow(const G4int* row, G4int c, std::size_t nx, std::uint32_t* sums)
{
  switch (c) {
    case 2:
      AddBlockRowOf<2>(row, c, nx, sums);
      break;
    case 3:
      AddBlockRowOf<3>(row, c, nx, sums);
      break;
    case 4:
      AddBlockRowOf<4>(row, c, nx, sums);
      break;
    default:
      AddBlockRowOf<0>(row, c, nx, sums);
      break;
  }
}

// quotients[i] = sums[i] (as 32-bit signed integers) / divisor, truncated
// toward zero. An integer division costs tens of cycles a voxel; a division
// in double precision is as exact for divisors below 2^22: a quotient that is
// not whole lies at least 1/divisor from the nearest whole number, and the
// rounding of a quotient below 2^31 moves it by at most 2^-22.
inline void DivideTowardZero(const std::uint32_t* sums, std::size_t count, G4int divisor,
                             G4int* quotients)
{
  constexpr G4int kExactDoubleDivisors = 1 << 22;
  if (divisor >= kExactDoubleDivisors) {
    for (std::size_t i = 0; i < count; ++i) {
      quotients[i] = static_cast<G4int>(sums[i]) / divisor;
    }
    return;
  }
  const auto d = static_cast<G4double>(divisor);
  for (std::size_t i = 0; i < count; ++i) {
    quotients[i] = static_cast<G4int>(static_cast<G4double>(static_cast<G4int>(sums[i])) / d);
  }
}

// The averages of one row block whose pixels may be outside the field of
// view: sums and counts of the pixels inside it, then the quotients.
inline void AverageInsideFieldOfView(const G4int* const* pixels, G4int r0, G4int c, std::size_t nx,
                                     std::uint32_t* sums, G4int* counts, G4int* averages)
{
  const auto width = static_cast<std::size_t>(c);
  std::fill(sums, sums + nx, 0u);
  std::fill(counts, counts + nx, 0);
  for (G4int r = r0; r < r0 + c; ++r) {
    const G4int* row = pixels[r];
    for (std::size_t vx = 0; vx < nx; ++vx) {
      for (std::size_t k = 0; k < width; ++k) {
        const G4int value = row[vx * width + k];
        const G4bool inside = value != DicomPixelTable::kOutsideFieldOfView;
        sums[vx] += inside ? static_cast<std::uint32_t>(value) : 0u;
        counts[vx] += static_cast<G4int>(inside);
      }
    }
  }
  for (std::size_t vx = 0; vx < nx; ++vx) {
    if (counts[vx] == 0) {
      averages[vx] = DicomPixelTable::kOutsideFieldOfView;
    }
    else {
      DivideTowardZero(sums + vx, 1, counts[vx], averages + vx);
    }
  }
}

// Calls onRow(values, count) with the voxel values of every row block in
// voxel order (a pixel row itself with compression 1, else the averages of
// its whole compression x compression blocks), and onRowBlockEnd() after
// every row block, a partial last one included, whose pixels belong to no
// voxel. mayHoldPadding: some pixel may be outside the field of view.
template <class OnRow, class OnRowBlockEnd>
void ForEachVoxelRow(const G4int* const* pixels, const DicomSliceGrid& grid, OnRow onRow,
                     OnRowBlockEnd onRowBlockEnd, G4bool mayHoldPadding = false)
{
  const G4int c = grid.compression;
  const G4int rows = grid.rows;
  if (c < 1 || rows <= 0) {
    return;
  }
  const auto nx = static_cast<std::size_t>(std::max(grid.columns / c, 0));
  if (c == 1) {
    for (G4int r = 0; r < rows; ++r) {
      onRow(pixels[r], nx);
      onRowBlockEnd();
    }
    return;
  }
  std::vector<std::uint32_t> sums(nx);
  std::vector<G4int> averages(nx);
  std::vector<G4int> counts(mayHoldPadding ? nx : 0);
  const G4int blockSize = c * c;
  for (G4int r0 = 0; r0 < rows; r0 += c) {
    if (r0 + c <= rows && nx > 0 && mayHoldPadding) {
      AverageInsideFieldOfView(pixels, r0, c, nx, sums.data(), counts.data(), averages.data());
      onRow(averages.data(), nx);
    }
    else if (r0 + c <= rows && nx > 0) {
      // The sums wrap as 32-bit signed integers would; wrapping addition
      // gives the same sum in any order.
      std::fill(sums.begin(), sums.end(), 0u);
      for (G4int r = r0; r < r0 + c; ++r) {
        AddBlockRow(pixels[r], c, nx, sums.data());
      }
      DivideTowardZero(sums.data(), nx, blockSize, averages.data());
      onRow(averages.data(), nx);
    }
    onRowBlockEnd();
  }
}
}  // namespace DicomBlockAveraging

#endif
