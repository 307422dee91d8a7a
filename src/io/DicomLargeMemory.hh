// Large blocks of memory that Linux can back with huge pages (2 MiB). A
// block of tens of megabytes taken in pages of 4 KiB costs a page fault per
// page on first use, thousands of them, which on a virtual machine can take
// longer than the work done in the block; in huge pages a few dozen.
#ifndef DicomLargeMemory_h
#define DicomLargeMemory_h 1

#include <cstddef>
#include <cstdlib>
#include <memory>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace DicomLargeMemory
{
constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct Free
{
  void operator()(void* memory) const { std::free(memory); }
};
using Block = std::unique_ptr<void, Free>;

inline std::size_t RoundUp(std::size_t bytes, std::size_t unit)
{
  return (bytes + unit - 1) / unit * unit;
}

// A block of at least `bytes` bytes, not set; empty when the system has no
// such block to give. From a huge page up, its size (returned in `size`) is
// rounded up to whole huge pages; smaller blocks are plain ones.
inline Block Allocate(std::size_t bytes, std::size_t& size)
{
  if (bytes < kHugePage) {
    size = bytes;
    return Block(std::malloc(bytes == 0 ? 1 : bytes));
  }
  size = RoundUp(bytes, kHugePage);
  Block block(std::aligned_alloc(kHugePage, size));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (block) {
    // Only advice: without it the block is still good memory.
    madvise(block.get(), size, MADV_HUGEPAGE);
  }
#endif
  return block;
}
}  // namespace DicomLargeMemory

#endif
