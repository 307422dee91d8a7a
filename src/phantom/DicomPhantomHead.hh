// The heads of the phantom files the converter writes, formed in one place:
// the text head (material count, "index name" lines, voxel counts, one line
// of extents per axis) and the binary head (the same in host byte order, the
// names padded to 40 bytes, the extents as floats). docs/file-formats.md
// gives both layouts and their quirks: the per-slice binary head gives the
// row count first, unlike its text twin, and the merged binary head is
// centred on zero along all three axes.
#ifndef DicomPhantomHead_h
#define DicomPhantomHead_h 1

#include <array>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <vector>

#include "globals.hh"
#include "phantom/DicomBlockAveraging.hh"

class DicomPhantomZSliceHeader;

// Where a slice lies: its pixel spacing and its place along z.
struct DicomSlicePlace
{
  G4double pixelSpacingX;
  G4double pixelSpacingY;
  G4double sliceLocation;
  G4double sliceThickness;
};

// Where the voxels of a slice lie along one axis of `pixels` pixels: from
// where the image starts, -(spacing x pixels) / 2, over the pixels that
// whole blocks of `compression` take. The pixels of a partial last block
// belong to no voxel, so the span ends short of the image's far edge; with
// a factor that divides the pixels it is the image, +-(spacing x pixels) / 2.
std::array<G4double, 2> DicomVoxelSpan(G4double spacing, G4int pixels, G4int compression);

struct DicomPhantomHead
{
  std::vector<G4String> materialNames;
  // In the order the file gives them.
  std::array<G4int, 3> voxels{};
  // Lower and upper extent along x, y and z.
  std::array<G4double, 6> extents{};
  // The per-slice text head has always had a blank after its voxel counts.
  G4bool blankAfterVoxels = false;

  static DicomPhantomHead SliceText(std::vector<G4String> names, const DicomSliceGrid& grid,
                                    const DicomSlicePlace& place);
  static DicomPhantomHead SliceBinary(std::vector<G4String> names, const DicomSliceGrid& grid,
                                      const DicomSlicePlace& place);
  static DicomPhantomHead MergedText(const DicomPhantomZSliceHeader& merged, G4int compression);
  static DicomPhantomHead MergedBinary(const DicomPhantomZSliceHeader& merged, G4int compression);

  // The text head through `out`, which formats the numbers as its file has
  // them: out.Text(std::string_view), out.Integer(whole number),
  // out.Number(G4double).
  template <class TextOut>
  void WriteTextTo(TextOut& out) const;
  // The numbers as the stream's own formatting gives them.
  void WriteText(std::ostream& fout) const;
  // All in one write.
  void WriteBinary(FILE* fout) const;
  // The bytes WriteBinary writes.
  std::vector<char> Binary() const;
};

template <class TextOut>
void DicomPhantomHead::WriteTextTo(TextOut& out) const
{
  out.Integer(materialNames.size());
  out.Text("\n");
  for (std::size_t i = 0; i < materialNames.size(); ++i) {
    out.Integer(i);
    out.Text(" ");
    out.Text(materialNames[i]);
    out.Text("\n");
  }
  out.Integer(voxels[0]);
  out.Text(" ");
  out.Integer(voxels[1]);
  out.Text(" ");
  out.Integer(voxels[2]);
  out.Text(blankAfterVoxels ? " \n" : "\n");
  for (std::size_t axis = 0; axis < 3; ++axis) {
    out.Number(extents[2 * axis]);
    out.Text(" ");
    out.Number(extents[2 * axis + 1]);
    out.Text("\n");
  }
}

#endif
