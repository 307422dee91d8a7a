// The sub-phantom writer: tests every voxel of the phantom against a placed
// solid and writes the sub-phantom file ("phantom.tvoxp" unless given
// another name), the voxels lying wholly inside it (the layout is in
// docs/file-formats.md, "Sub-phantom file"). The writer owns one flag per
// voxel, kept from one command to the next; each command's file is written
// under a temporary name beside it (DicomOutputFile::TextFile) and renamed
// over it when complete, its text going out through a DicomTextBuffer.
#ifndef DicomSubPhantomWriter_h
#define DicomSubPhantomWriter_h 1

#include <cstddef>
#include <cstdint>
#include <vector>

#include "intersect/DicomIntersectSolid.hh"
#include "intersect/DicomVoxelGrid.hh"
#include "io/DicomLargeMemory.hh"

#include "globals.hh"

class DicomTextBuffer;
class G4Material;
class G4PhantomParameterisation;

class DicomSubPhantomWriter
{
 public:
  DicomSubPhantomWriter() = default;
  DicomSubPhantomWriter(const DicomSubPhantomWriter&) = delete;
  DicomSubPhantomWriter& operator=(const DicomSubPhantomWriter&) = delete;

  // Writes the sub-phantom of the solid in the phantom of `param`. A null
  // material, a phantom too big for its flags and an unwritable file are
  // reported (with the messenger's function as origin, as hosts have always
  // seen it); the first two leave no file. A file that can't be created or
  // written (the system's reason in the report) leaves the earlier one.
  void Write(const DicomIntersectSolid::Placed& solid, const G4PhantomParameterisation& param);
  // The same for the voxels `inside` flags (a byte per voxel by copy
  // number, non-zero inside: an ROI's mask, say); flags of another count
  // than the phantom's voxels are reported and write nothing.
  void Write(const std::vector<std::uint8_t>& inside, const G4PhantomParameterisation& param);
  // Whether the last Write gave its file its new content (true before the
  // first).
  G4bool LastFileWritten() const { return lastFileWritten; }
  // A command that stopped before its Write wrote no file either.
  void CommandRefused() { lastFileWritten = false; }
  // The file the next Write writes (a path; relative ones from the working
  // directory).
  void SetFileName(const G4String& name) { fileName = name; }
  const G4String& FileName() const { return fileName; }

 private:
  // The first and last x index of a row's inside voxels, -1 -1 for none.
  struct RowRange
  {
    G4int first;
    G4int last;
  };
  // The material index of every inside voxel, one byte each in voxel
  // order, each row's followed by a row mark, gathered while the voxels are
  // tested: both value blocks are written from these codes when they are
  // usable (every index coded).
  struct InsideCodes;

  G4bool AllocateInsideFlags(const DicomVoxelGrid& grid);
  static void WriteHead(DicomTextBuffer& out, const std::vector<G4Material*>& materials,
                        const DicomVoxelGrid& grid);
  // The file of the voxels `test` finds inside (see FlagInsideVoxels).
  template <class InsideTest>
  void WriteWith(InsideTest& test, const G4PhantomParameterisation& param);
  // Sets the flags, writes the row block, keeps each row's range and
  // gathers the codes. `test.Row(iy, iz, grid)` starts each row and
  // `test(ix)` says whether its voxel ix is inside.
  template <class InsideTest>
  void FlagInsideVoxels(DicomTextBuffer& out, const DicomVoxelGrid& grid, InsideTest& test,
                        std::vector<RowRange>& rows, InsideCodes& codes);
  template <typename TextOf>
  void WriteInsideVoxelLines(DicomTextBuffer& out, const std::vector<RowRange>& rows,
                             std::size_t nx, TextOf textOf) const;
  template <typename Text>
  static void WriteCodedLines(DicomTextBuffer& out, const InsideCodes& codes,
                              const std::vector<Text>& texts);
  void WriteMaterialIndices(DicomTextBuffer& out, const DicomVoxelGrid& grid,
                            const std::vector<RowRange>& rows,
                            const G4PhantomParameterisation& param, std::size_t nMaterials,
                            const InsideCodes& codes) const;
  void WriteDensities(DicomTextBuffer& out, const DicomVoxelGrid& grid,
                      const std::vector<RowRange>& rows, const G4PhantomParameterisation& param,
                      const std::vector<G4Material*>& materials, const InsideCodes& codes) const;
  const unsigned char* Flags() const
  {
    return static_cast<const unsigned char*>(insideFlags.get());
  }

  G4bool lastFileWritten = true;
  G4String fileName = "phantom.tvoxp";
  // From the C allocator, which can back a large block with huge pages.
  DicomLargeMemory::Block insideFlags;
};

#endif
