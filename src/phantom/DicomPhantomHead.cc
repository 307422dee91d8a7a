#include "phantom/DicomPhantomHead.hh"

#include <cstddef>
#include <utility>

#include "DicomPhantomZSliceHeader.hh"
#include "io/DicomOutputFile.hh"

namespace
{
constexpr std::size_t kMaterialNameWidth = 40;

template <class Value>
void AppendBinary(std::vector<char>& bytes, Value value)
{
  const auto* first = reinterpret_cast<const char*>(&value);
  bytes.insert(bytes.end(), first, first + sizeof(Value));
}

// Text through an output stream, numbers in its own format.
struct StreamText
{
  std::ostream& out;
  void Text(std::string_view text) { out << text; }
  template <class Whole>
  void Integer(Whole value)
  {
    out << value;
  }
  void Number(G4double value) { out << value; }
};

std::array<G4double, 6> SliceExtents(const DicomSliceGrid& grid, const DicomSlicePlace& place)
{
  const auto x = DicomVoxelSpan(place.pixelSpacingX, grid.columns, grid.compression);
  const auto y = DicomVoxelSpan(place.pixelSpacingY, grid.rows, grid.compression);
  return {x[0],
          x[1],
          y[0],
          y[1],
          place.sliceLocation - place.sliceThickness / 2,
          place.sliceLocation + place.sliceThickness / 2};
}
}  // namespace

std::array<G4double, 2> DicomVoxelSpan(G4double spacing, G4int pixels, G4int compression)
{
  const G4double start = -(spacing * pixels) / 2;
  const G4int covered = compression >= 1 ? pixels / compression * compression : pixels;
  if (covered == pixels) {
    // The image's own half-width, so that the bounds stay what they were.
    return {start, (spacing * pixels) / 2};
  }
  return {start, start + spacing * covered};
}

DicomPhantomHead DicomPhantomHead::SliceText(std::vector<G4String> names,
                                             const DicomSliceGrid& grid,
                                             const DicomSlicePlace& place)
{
  DicomPhantomHead head;
  head.materialNames = std::move(names);
  head.voxels = {grid.columns / grid.compression, grid.rows / grid.compression, 1};
  head.extents = SliceExtents(grid, place);
  head.blankAfterVoxels = true;
  return head;
}

DicomPhantomHead DicomPhantomHead::SliceBinary(std::vector<G4String> names,
                                               const DicomSliceGrid& grid,
                                               const DicomSlicePlace& place)
{
  DicomPhantomHead head;
  head.materialNames = std::move(names);
  head.voxels = {grid.rows / grid.compression, grid.columns / grid.compression, 1};
  head.extents = SliceExtents(grid, place);
  return head;
}

DicomPhantomHead DicomPhantomHead::MergedText(const DicomPhantomZSliceHeader& merged,
                                              G4int compression)
{
  DicomPhantomHead head;
  head.materialNames = merged.GetMaterialNames();
  head.voxels = {merged.GetVoxelsX() / compression, merged.GetVoxelsY() / compression,
                 merged.GetVoxelsZ()};
  head.extents = {merged.GetXMin(), merged.GetXMax(), merged.GetYMin(),
                  merged.GetYMax(), merged.GetZMin(), merged.GetZMax()};
  return head;
}

DicomPhantomHead DicomPhantomHead::MergedBinary(const DicomPhantomZSliceHeader& merged,
                                                G4int compression)
{
  const G4int nx = merged.GetVoxelsX();
  const G4int ny = merged.GetVoxelsY();
  const G4int nz = merged.GetVoxelsZ();
  // Half-widths from the header's own counts: the file is centred on zero
  // along all three axes.
  const G4double hX = (merged.GetXMax() - merged.GetXMin()) / nx * 0.5;
  const G4double hY = (merged.GetYMax() - merged.GetYMin()) / ny * 0.5;
  const G4double hZ = (merged.GetZMax() - merged.GetZMin()) / nz * 0.5;
  DicomPhantomHead head;
  head.materialNames = merged.GetMaterialNames();
  head.voxels = {nx / compression, ny / compression, nz};
  head.extents = {-hX * nx, hX * nx, -hY * ny, hY * ny, -hZ * nz, hZ * nz};
  return head;
}

void DicomPhantomHead::WriteText(std::ostream& fout) const
{
  StreamText out{fout};
  WriteTextTo(out);
}

void DicomPhantomHead::WriteBinary(FILE* fout) const
{
  const std::vector<char> head = Binary();
  DicomOutputFile::CountHandedOver(std::fwrite(head.data(), 1, head.size(), fout));
}

std::vector<char> DicomPhantomHead::Binary() const
{
  std::vector<char> head;
  AppendBinary(head, static_cast<G4int>(materialNames.size()));
  for (const G4String& name : materialNames) {
    G4String padded = name.substr(0, kMaterialNameWidth);
    padded.resize(kMaterialNameWidth, ' ');
    head.insert(head.end(), padded.begin(), padded.end());
  }
  for (const G4int count : voxels) {
    AppendBinary(head, count);
  }
  for (const G4double extent : extents) {
    AppendBinary(head, static_cast<G4float>(extent));
  }
  return head;
}
