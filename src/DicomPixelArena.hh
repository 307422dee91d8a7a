// Memory for pixel tables, taken from the system in large blocks that Linux
// can back with huge pages. A merged run keeps a table of 1 MiB for every
// slice: in pages of 4 KiB a hundred of them cost tens of thousands of page
// faults, which take as long as writing the phantom files; in huge pages a
// few dozen. The tables are carved from the blocks one after the other; the
// owner starts again from the first block (Reuse) once no table is left.
#ifndef DicomPixelArena_h
#define DicomPixelArena_h 1

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "globals.hh"

class DicomPixelArena
{
 public:
  // Room for count values, not set; valid until Reuse or the arena's end.
  G4int* Allocate(std::size_t count)
  {
    const std::size_t bytes = RoundUp(count * sizeof(G4int), kTableAlignment);
    for (; current < blocks.size(); ++current) {
      Block& block = blocks[current];
      if (block.size - block.used >= bytes) {
        return Take(block, bytes);
      }
    }
    blocks.push_back(MakeBlock(std::max(bytes, kBlockSize)));
    current = blocks.size() - 1;
    return Take(blocks.back(), bytes);
  }

  // Every table is gone: the blocks are used again from the start.
  void Reuse()
  {
    for (Block& block : blocks) {
      block.used = 0;
    }
    current = 0;
  }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kBlockSize = std::size_t{32} << 20;
  static constexpr std::size_t kTableAlignment = 64;

  struct FreeMemory
  {
    void operator()(void* memory) const { std::free(memory); }
  };
  struct Block
  {
    std::unique_ptr<void, FreeMemory> memory;
    std::size_t size;
    std::size_t used;
  };

  static std::size_t RoundUp(std::size_t bytes, std::size_t unit)
  {
    return (bytes + unit - 1) / unit * unit;
  }

  static Block MakeBlock(std::size_t bytes)
  {
    const std::size_t size = RoundUp(bytes, kHugePage);
    void* memory = std::aligned_alloc(kHugePage, size);
    if (memory == nullptr) {
      throw std::bad_alloc();
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: without it the block is still good memory.
    madvise(memory, size, MADV_HUGEPAGE);
#endif
    return Block{std::unique_ptr<void, FreeMemory>(memory), size, 0};
  }

  static G4int* Take(Block& block, std::size_t bytes)
  {
    auto* start = static_cast<char*>(block.memory.get()) + block.used;
    block.used += bytes;
    return reinterpret_cast<G4int*>(start);
  }

  std::vector<Block> blocks;
  std::size_t current = 0;
};

#endif
