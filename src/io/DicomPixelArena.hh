// Memory for pixel tables, taken from the system in large blocks that Linux
// can back with huge pages (DicomLargeMemory). A merged run keeps a table of
// 1 MiB for every slice: in pages of 4 KiB a hundred of them cost tens of
// thousands of page faults, which take as long as writing the phantom files;
// in huge pages a few dozen. The tables are carved from the blocks one after the other; the
// owner starts again from the first block (Reuse) once no table is left.
#ifndef DicomPixelArena_h
#define DicomPixelArena_h 1

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "globals.hh"
#include "io/DicomLargeMemory.hh"

class DicomPixelArena
{
 public:
  // Room for count values, not set; valid until Reuse or the arena's end.
  G4int* Allocate(std::size_t count)
  {
    const std::size_t bytes = DicomLargeMemory::RoundUp(count * sizeof(G4int), kTableAlignment);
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
  static constexpr std::size_t kBlockSize = std::size_t{32} << 20;
  static constexpr std::size_t kTableAlignment = 64;

  struct Block
  {
    DicomLargeMemory::Block memory;
    std::size_t size;
    std::size_t used;
  };

  static Block MakeBlock(std::size_t bytes)
  {
    Block block{nullptr, 0, 0};
    block.memory = DicomLargeMemory::Allocate(bytes, block.size);
    if (!block.memory) {
      throw std::bad_alloc();
    }
    return block;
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
