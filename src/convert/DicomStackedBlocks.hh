// The voxel blocks of a merged phantom, written slice by slice as each
// slice is read: the four blocks of a slice (text indices, text densities,
// binary indices, binary densities) each go to the end of a temporary file
// of their own beside ALL.tvox and ALL.tvoxb, and where each slice's part
// lies is kept. Once the last slice is read, the phantom files are made of
// their head and these parts, slice by slice in any order (ascending Z): a
// merged conversion holds one slice's pixels at a time, whatever the length
// of the series.
//
// A temporary file that can't be created or written gives its reason, and
// the phantom file it would have become is then not written.
#ifndef DicomStackedBlocks_h
#define DicomStackedBlocks_h 1

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "globals.hh"
#include "io/DicomOutputFile.hh"
#include "phantom/DicomBlockAveraging.hh"
#include "phantom/DicomVoxelWriter.hh"

class DicomStackedBlocks
{
 public:
  // The temporary files are made in `folder` (empty: the current
  // directory), beside the phantom files NAME.tvox and NAME.tvoxb.
  DicomStackedBlocks(std::string folder, std::string name, DicomVoxelWriter& voxels);
  ~DicomStackedBlocks();
  DicomStackedBlocks(const DicomStackedBlocks&) = delete;
  DicomStackedBlocks& operator=(const DicomStackedBlocks&) = delete;

  // One slice's blocks written after those of the slices before it; the
  // temporary files are created with the first.
  void Add(const DicomVoxelWriter::Pixels& pixels, const DicomSliceGrid& grid);
  std::size_t Size() const { return parts.size(); }

  // Why the text or the binary blocks can't be used; empty when they can.
  // Their collected output is handed to them first.
  std::string TextFault();
  std::string BinaryFault();
  // Every slice's part of the text (or binary) file at the end of `text`
  // (`binary`): the index blocks of the slices in `order`, then their
  // density blocks. False when a copy failed (noted against the file).
  G4bool CopyTextTo(std::ostream& text, const std::vector<std::size_t>& order);
  G4bool CopyBinaryTo(FILE* binary, const std::vector<std::size_t>& order);
  // Called after each slice's block is copied, with the blocks copied since
  // the observer was set (two per slice and file); an empty one stops it.
  void ObserveCopies(std::function<void(std::uint64_t)> observer);

  // The temporary files removed and every part forgotten.
  void Clear();

 private:
  // The blocks in the order of BlockFiles, and a slice's part of each.
  static constexpr std::size_t kBlocks = 4;
  struct Part
  {
    std::array<std::uint64_t, kBlocks> begin{};
    std::array<std::uint64_t, kBlocks> end{};
  };

  void Create();
  std::array<std::int64_t, kBlocks> Positions();
  // Copies block `block` of the slices in `order` to `to` from `offset` on;
  // false on failure, else moves `offset` past them.
  G4bool CopyBlocks(std::size_t block, const std::vector<std::size_t>& order, int to,
                    std::uint64_t& offset);
  int DescriptorOf(std::size_t block) const;
  std::uint64_t BytesOf(std::size_t block, const std::vector<std::size_t>& order) const;

  std::string folder;
  std::string name;
  DicomVoxelWriter& voxels;
  std::unique_ptr<DicomOutputFile::TextFile> indexText;
  std::unique_ptr<DicomOutputFile::TextFile> densityText;
  std::unique_ptr<DicomOutputFile::BinaryFile> indices;
  std::unique_ptr<DicomOutputFile::BinaryFile> densities;
  // A part of a block whose position could not be had: the block is unusable.
  std::array<G4bool, kBlocks> lost{};
  std::vector<Part> parts;
  std::function<void(std::uint64_t)> copyObserver;
  std::uint64_t copied = 0;
};

#endif
