// The voxel blocks of a merged phantom, written slice by slice as each
// slice is read, and where each slice's part of each block lies.
//
// While the slices come in ascending Z (as "Data.dat" lists them when
// dicom-index wrote it) and each is written in one pass (one-digit material
// indices), the blocks go straight to their places in the phantom files:
// with the count of slices listed, the head's length and the blocks' sizes
// fix where slice k's part of each block lies; only the heads are left to
// write at the end. Otherwise, and from the first slice that breaks that
// order on, the four blocks of a slice (text indices, text densities, binary
// indices, binary densities) each go to the end of a temporary file of their
// own beside ALL.tvox and ALL.tvoxb, and once the last slice is read the
// phantom files are made of their heads and the parts, copied slice by slice
// in ascending Z. Either way a merged conversion holds one slice's pixels at
// a time, whatever the length of the series.
//
// A file that can't be created or written gives its reason, and the phantom
// file it would have become is then not written.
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
#include "phantom/DicomPhantomHead.hh"
#include "phantom/DicomVoxelWriter.hh"

class DicomStackedBlocks
{
 public:
  // The files are made in `folder` (empty: the current directory), beside
  // (or as) the phantom files NAME.tvox and NAME.tvoxb.
  DicomStackedBlocks(std::string folder, std::string name, DicomVoxelWriter& voxels);
  ~DicomStackedBlocks();
  DicomStackedBlocks(const DicomStackedBlocks&) = delete;
  DicomStackedBlocks& operator=(const DicomStackedBlocks&) = delete;

  // Before the first slice: the phantom files are begun with room for these
  // heads and for `listed` slices of the grid, so that slices that come in
  // ascending Z go straight to their places.
  void Begin(const DicomPhantomHead& textHead, const DicomPhantomHead& binaryHead,
             std::size_t listed, const DicomSliceGrid& grid);
  // One slice's blocks, the slice at `z`, written after those of the slices
  // before it.
  void Add(const DicomVoxelWriter::Pixels& pixels, const DicomSliceGrid& grid, G4double z);
  std::size_t Size() const { return parts.size(); }

  // Every slice's blocks lie where the phantom files with these heads keep
  // them, in `order`: the files are written once their heads are
  // (PlacedText, PlacedBinary).
  G4bool InPlace(const std::vector<std::size_t>& order, const DicomPhantomHead& textHead,
                 const DicomPhantomHead& binaryHead) const;
  DicomOutputFile::TextFile& PlacedText() { return *placed.text; }
  DicomOutputFile::BinaryFile& PlacedBinary() { return *placed.binary; }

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

  // The files removed and every part forgotten.
  void Clear();

 private:
  // The blocks in the order of BlockFiles, and a slice's part of each: the
  // file that holds it and where.
  static constexpr std::size_t kBlocks = 4;
  struct Part
  {
    std::array<int, kBlocks> file{};
    std::array<std::uint64_t, kBlocks> begin{};
    std::array<std::uint64_t, kBlocks> end{};
  };
  // The phantom files written in place while the slices allow it.
  struct Placed
  {
    std::unique_ptr<DicomOutputFile::TextFile> text;
    std::unique_ptr<DicomOutputFile::BinaryFile> binary;
    std::uint64_t textHead = 0;
    std::uint64_t binaryHead = 0;
    std::size_t listed = 0;
    std::uint64_t indexTextBytes = 0;
    std::uint64_t blockBytes = 0;
    // Where the next slice's density text goes.
    std::uint64_t densityTextEnd = 0;
    G4bool intact = false;
    G4bool failed = false;
    // Slices whose blocks are in these files.
    std::size_t slices = 0;
  };

  G4bool AddInPlace(const DicomVoxelWriter::Pixels& pixels, const DicomSliceGrid& grid);
  void AddAtEnds(const DicomVoxelWriter::Pixels& pixels, const DicomSliceGrid& grid);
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
  Placed placed;
  G4double lastZ = 0.;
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
