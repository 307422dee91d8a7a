#include "intersect/DicomSubPhantomWriter.hh"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <CLHEP/Units/SystemOfUnits.h>

#include "DicomIntersectVolume.hh"
#include "intersect/DicomCornerTest.hh"
#include "intersect/DicomTextBuffer.hh"
#include "io/DicomOutputFile.hh"
#include "phantom/DicomPhantomHead.hh"

#include "G4Material.hh"
#include "G4PhantomParameterisation.hh"
#include "G4VSolid.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// The messenger's function, as hosts have always seen it in the reports.

// Cubic millimetres in a cubic centimetre: turns a density per mm3 into g/cm3.
constexpr G4double kMm3PerCm3 = 1000.;

// Text through the buffer, numbers in its format.
struct BufferText
{
  DicomTextBuffer& out;
  void Text(std::string_view text) { out.Put(text); }
  template <class Whole>
  void Integer(Whole value)
  {
    out.PutInteger(value);
  }
  void Number(G4double value) { out.PutDouble(value); }
};

// Ends a row's codes; material indices from it on are not coded.
constexpr unsigned char kRowEnd = 255;

// Number of voxels of the grid, or false when it would not fit in memory
// arithmetic; a count of zero or less along an axis gives no voxels.
G4bool CountVoxels(G4int nx, G4int ny, G4int nz, std::size_t& total)
{
  total = 0;
  if (nx <= 0 || ny <= 0 || nz <= 0)
    return true;
  const auto x = static_cast<std::size_t>(nx);
  const auto y = static_cast<std::size_t>(ny);
  const auto z = static_cast<std::size_t>(nz);
  const std::size_t maxSize = std::numeric_limits<std::size_t>::max();
  if (x > maxSize / y || x * y > maxSize / z)
    return false;
  total = x * y * z;
  return true;
}

// The material index of every voxel by copy number. The parameterisation's
// own array is read directly: GetMaterialIndex would check each copy number,
// which the voxel walk keeps in range anyway. A parameterisation without
// one that is a DicomMaterialIndexSource gives each index itself.
class MaterialIndexReader
{
 public:
  explicit MaterialIndexReader(const G4PhantomParameterisation& p)
      : param(p),
        indices(p.GetMaterialIndices()),
        source(indices ? nullptr : dynamic_cast<const DicomMaterialIndexSource*>(&p))
  {
  }
  std::size_t operator()(std::size_t copyNo) const
  {
    if (indices != nullptr)
      return indices[copyNo];
    return source != nullptr ? source->MaterialIndexOf(copyNo) : param.GetMaterialIndex(copyNo);
  }
  // Whether the indices are read without Geant4's checks of GetMaterialIndex.
  G4bool Direct() const { return indices != nullptr || source != nullptr; }

 private:
  const G4PhantomParameterisation& param;
  const std::size_t* indices;
  const DicomMaterialIndexSource* source;
};
}  // namespace

// For each row holding at least one flagged voxel (rows in the order of the
// voxel pass, nx voxels each), writes textOf(copyNo) for its flagged voxels
// in increasing x, between the row's first and last flagged voxel, and then
// ends the line; rows without one write nothing.
template <typename TextOf>
void DicomSubPhantomWriter::WriteInsideVoxelLines(DicomTextBuffer& out,
                                                  const std::vector<RowRange>& rows, std::size_t nx,
                                                  TextOf textOf) const
{
  // Voxels per reservation of the buffer, so that a row of any length fits.
  constexpr std::size_t kChunk = 4096;
  const unsigned char* flags = Flags();
  std::size_t rowStart = 0;
  for (const RowRange& row : rows) {
    if (row.first >= 0) {
      const auto end = static_cast<std::size_t>(row.last) + 1;
      for (auto chunk = static_cast<std::size_t>(row.first); chunk < end; chunk += kChunk) {
        const std::size_t chunkEnd = std::min(end, chunk + kChunk);
        char* cursor = out.Reserve(kChunk * DicomTextBuffer::CachedText::kCapacity);
        for (std::size_t copyNo = rowStart + chunk; copyNo < rowStart + chunkEnd; ++copyNo) {
          if (flags[copyNo] != 0)
            cursor = DicomTextBuffer::PutCached(cursor, textOf(copyNo));
        }
        out.Commit(cursor);
      }
      out.Put('\n');
    }
    rowStart += nx;
  }
}

// The phantom's index array (8 bytes a voxel, far larger than any cache) is
// read once, while the voxels are tested (its loads then overlap the solid's
// arithmetic), instead of once per value block. The codes are not usable
// when an index lies past the material list (the writers report it with the
// voxel's copy number) or doesn't fit a byte, when the parameterisation has
// neither a directly readable index array nor is a DicomMaterialIndexSource,
// or when memory for them is short: the blocks are then written from the
// phantom itself.
struct DicomSubPhantomWriter::InsideCodes
{
  InsideCodes(const DicomVoxelGrid& grid, const G4PhantomParameterisation& param,
              std::size_t nMaterials)
      : materialIndex(param), materialCount(nMaterials)
  {
    std::size_t voxels = 0;
    std::size_t rows = 0;
    if (!materialIndex.Direct() || nMaterials > kRowEnd ||
        !CountVoxels(grid.nx, grid.ny, grid.nz, voxels) ||
        !CountVoxels(grid.ny, grid.nz, 1, rows) ||
        voxels > std::numeric_limits<std::size_t>::max() - rows) {
      return;
    }
    // Not set: only the codes written are read. Room for a code per voxel
    // and a mark per row.
    std::size_t size = 0;
    block = DicomLargeMemory::Allocate(voxels + rows, size);
    end = static_cast<unsigned char*>(block.get());
  }

  const unsigned char* Begin() const { return static_cast<const unsigned char*>(block.get()); }
  G4bool Usable() const { return end != nullptr; }

  DicomLargeMemory::Block block;
  MaterialIndexReader materialIndex;
  std::size_t materialCount;
  // Past the last code written; null when the codes can't be used.
  unsigned char* end = nullptr;
};

// One line per row of the codes: texts[code] for each, the end of the line
// at each row mark.
template <typename Text>
void DicomSubPhantomWriter::WriteCodedLines(DicomTextBuffer& out, const InsideCodes& codes,
                                            const std::vector<Text>& texts)
{
  constexpr std::size_t kChunk = 4096;
  const unsigned char* code = codes.Begin();
  const unsigned char* const end = codes.end;
  const Text* byCode = texts.data();
  while (code < end) {
    const unsigned char* const chunkEnd = code + std::min<std::size_t>(kChunk, end - code);
    char* cursor = out.Reserve(kChunk * DicomTextBuffer::CachedText::kCapacity);
    for (; code < chunkEnd; ++code) {
      if (*code == kRowEnd) {
        *cursor++ = '\n';
      }
      else {
        cursor = DicomTextBuffer::PutCached(cursor, byCode[*code]);
      }
    }
    out.Commit(cursor);
  }
}

namespace
{
// A voxel is inside when its eight corners are in the solid or on it.
class SolidTest
{
 public:
  explicit SolidTest(const DicomIntersectSolid::Placed& placed)
      : solid(*placed.solid), placement(placed.placement), column(placed.placement)
  {
  }
  void Row(G4int iy, G4int iz, const DicomVoxelGrid& grid)
  {
    row = DicomCornerTest::MakeRowTerms(placement, DicomVoxelCentre(iy, grid.ny, grid.hy), grid.hy,
                                        DicomVoxelCentre(iz, grid.nz, grid.hz), grid.hz);
    nx = grid.nx;
    hx = grid.hx;
  }
  G4bool operator()(G4int ix) const
  {
    return DicomCornerTest::VoxelInside(solid, DicomVoxelCentre(ix, nx, hx), hx, column, row);
  }

 private:
  const G4VSolid& solid;
  const DicomIntersectSolid::Placement& placement;
  const DicomCornerTest::XColumn column;
  DicomCornerTest::RowTerms row{};
  G4int nx = 0;
  G4double hx = 0.;
};

// A voxel is inside when its flag is set.
class FlagTest
{
 public:
  explicit FlagTest(const std::vector<std::uint8_t>& insideOf) : inside(insideOf) {}
  void Row(G4int iy, G4int iz, const DicomVoxelGrid& grid)
  {
    rowStart = inside.data() + (static_cast<std::size_t>(iz) * static_cast<std::size_t>(grid.ny) +
                                static_cast<std::size_t>(iy)) *
                                   static_cast<std::size_t>(grid.nx);
  }
  G4bool operator()(G4int ix) const { return rowStart[ix] != 0; }

 private:
  const std::vector<std::uint8_t>& inside;
  const std::uint8_t* rowStart = nullptr;
};
}  // namespace

void DicomSubPhantomWriter::Write(const DicomIntersectSolid::Placed& solid,
                                  const G4PhantomParameterisation& param)
{
  SolidTest test(solid);
  WriteWith(test, param);
}

void DicomSubPhantomWriter::Write(const std::vector<std::uint8_t>& inside,
                                  const G4PhantomParameterisation& param)
{
  const std::size_t voxels = static_cast<std::size_t>(param.GetNoVoxelsX()) *
                             static_cast<std::size_t>(param.GetNoVoxelsY()) *
                             static_cast<std::size_t>(param.GetNoVoxelsZ());
  if (inside.size() != voxels) {
    lastFileWritten = false;
    DicomReport::Issue(DicomOrigin::kIntersectPhantom, DicomCode::kError, FatalException,
                       ("The voxels to write are " + std::to_string(inside.size()) +
                        " flags for a phantom of " + std::to_string(voxels) + " voxels")
                           .c_str());
    return;
  }
  FlagTest test(inside);
  WriteWith(test, param);
}

template <class InsideTest>
void DicomSubPhantomWriter::WriteWith(InsideTest& test, const G4PhantomParameterisation& param)
{
  const std::vector<G4Material*> materials = param.GetMaterials();
  for (std::size_t i = 0; i < materials.size(); ++i) {
    if (materials[i] == nullptr) {
      DicomReport::Issue(DicomOrigin::kIntersectPhantom, DicomCode::kError, FatalException,
                         ("The phantom's material " + std::to_string(i) + " is null").c_str());
      return;
    }
  }

  DicomVoxelGrid grid;
  grid.nx = static_cast<G4int>(param.GetNoVoxelsX());
  grid.ny = static_cast<G4int>(param.GetNoVoxelsY());
  grid.nz = static_cast<G4int>(param.GetNoVoxelsZ());
  grid.hx = param.GetVoxelHalfX();
  grid.hy = param.GetVoxelHalfY();
  grid.hz = param.GetVoxelHalfZ();
  // The flags come first so that a phantom too big for memory leaves no file.
  if (!AllocateInsideFlags(grid))
    return;
  lastFileWritten = false;

  // Written under a temporary name and renamed over its file once complete:
  // a failed command leaves the earlier file as it was.
  DicomOutputFile::TextFile file(fileName);
  // The command still runs to its end (the flags are kept), but a sub-phantom
  // that silently fails to appear would look like success.
  if (!file.IsOpen()) {
    DicomReport::Issue(DicomOrigin::kIntersectPhantom, DicomCode::kError, JustWarning,
                       (G4String("Cannot open ") + fileName + " for writing (" + file.Reason() +
                        "): no sub-phantom file is written")
                           .c_str());
  }
  {
    DicomTextBuffer out(file.Stream());
    WriteHead(out, materials, grid);
    std::vector<RowRange> rows;
    InsideCodes codes(grid, param, materials.size());
    FlagInsideVoxels(out, grid, test, rows, codes);
    WriteMaterialIndices(out, grid, rows, param, materials.size(), codes);
    WriteDensities(out, grid, rows, param, materials, codes);
  }
  const G4bool opened = file.IsOpen();
  lastFileWritten = opened && file.Commit();
  if (opened && !lastFileWritten) {
    DicomReport::Issue(DicomOrigin::kIntersectPhantom, DicomCode::kError, JustWarning,
                       (G4String("Cannot write ") + fileName + " (" + file.Reason() +
                        "): the earlier " + fileName + " is left as it was")
                           .c_str());
  }
}

G4bool DicomSubPhantomWriter::AllocateInsideFlags(const DicomVoxelGrid& grid)
{
  insideFlags.reset();
  std::size_t total = 0;
  G4bool fits = CountVoxels(grid.nx, grid.ny, grid.nz, total);
  if (fits) {
    // Not zeroed: the voxel pass sets every flag.
    std::size_t size = 0;
    insideFlags = DicomLargeMemory::Allocate(total, size);
    fits = insideFlags != nullptr;
  }
  if (!fits) {
    const G4String description = "Cannot hold one flag per voxel for a phantom of " +
                                 std::to_string(grid.nx) + " x " + std::to_string(grid.ny) + " x " +
                                 std::to_string(grid.nz) + " voxels";
    DicomReport::Issue(DicomOrigin::kAllocateInsideFlags, DicomCode::kError, FatalException,
                       description.c_str());
  }
  return fits;
}

// The head of the converter's text phantom files (DicomPhantomHead), its
// numbers formatted by the buffer.
void DicomSubPhantomWriter::WriteHead(DicomTextBuffer& out,
                                      const std::vector<G4Material*>& materials,
                                      const DicomVoxelGrid& grid)
{
  DicomPhantomHead head;
  for (const G4Material* material : materials) {
    head.materialNames.push_back(material->GetName());
  }
  head.voxels = {grid.nx, grid.ny, grid.nz};
  // Formed as 0 - n*h and 0 + n*h so that an empty axis writes "0 0", never "-0".
  const std::pair<G4int, G4double> axes[3] = {
      {grid.nx, grid.hx}, {grid.ny, grid.hy}, {grid.nz, grid.hz}};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const G4double halfExtent = axes[axis].first * axes[axis].second;
    head.extents[2 * axis] = 0. - halfExtent;
    head.extents[2 * axis + 1] = 0. + halfExtent;
  }
  BufferText text{out};
  head.WriteTextTo(text);
}

template <class InsideTest>
void DicomSubPhantomWriter::FlagInsideVoxels(DicomTextBuffer& out, const DicomVoxelGrid& grid,
                                             InsideTest& test, std::vector<RowRange>& rows,
                                             InsideCodes& codes)
{
  unsigned char* const firstFlag = static_cast<unsigned char*>(insideFlags.get());
  unsigned char* flag = firstFlag;
  // Null once the codes can't be used.
  unsigned char* code = codes.end;
  const MaterialIndexReader& materialIndex = codes.materialIndex;
  const std::size_t materialCount = codes.materialCount;

  for (G4int iz = 0; iz < grid.nz; ++iz) {
    for (G4int iy = 0; iy < grid.ny; ++iy) {
      test.Row(iy, iz, grid);
      G4int first = -1;
      G4int last = -1;
      for (G4int ix = 0; ix < grid.nx; ++ix) {
        const G4bool inside = test(ix);
        if (inside) {
          if (first == -1)
            first = ix;
          last = ix;
          if (code != nullptr) {
            const std::size_t index = materialIndex(static_cast<std::size_t>(flag - firstFlag));
            if (index < materialCount)
              *code++ = static_cast<unsigned char>(index);
            else
              code = nullptr;
          }
        }
        *flag++ = inside ? 1 : 0;
      }
      if (code != nullptr && first != -1)
        *code++ = kRowEnd;
      out.PutInteger(first);
      out.Put(' ');
      out.PutInteger(last);
      out.Put('\n');
      rows.push_back(RowRange{first, last});
    }
  }
  codes.end = code;
}

void DicomSubPhantomWriter::WriteMaterialIndices(DicomTextBuffer& out, const DicomVoxelGrid& grid,
                                                 const std::vector<RowRange>& rows,
                                                 const G4PhantomParameterisation& param,
                                                 std::size_t nMaterials,
                                                 const InsideCodes& codes) const
{
  std::vector<DicomTextBuffer::CachedText> indexTexts;
  indexTexts.reserve(nMaterials);
  for (std::size_t i = 0; i < nMaterials; ++i)
    indexTexts.push_back(DicomTextBuffer::MakeCachedText(i));
  if (codes.Usable()) {
    WriteCodedLines(out, codes, indexTexts);
    return;
  }

  const MaterialIndexReader materialIndex(param);
  DicomTextBuffer::CachedText beyondList;
  WriteInsideVoxelLines(out, rows, static_cast<std::size_t>(grid.nx),
                        [&](std::size_t copyNo) -> const DicomTextBuffer::CachedText& {
                          const std::size_t index = materialIndex(copyNo);
                          if (index < nMaterials)
                            return indexTexts[index];
                          beyondList = DicomTextBuffer::MakeCachedText(index);
                          return beyondList;
                        });
}

void DicomSubPhantomWriter::WriteDensities(DicomTextBuffer& out, const DicomVoxelGrid& grid,
                                           const std::vector<RowRange>& rows,
                                           const G4PhantomParameterisation& param,
                                           const std::vector<G4Material*>& materials,
                                           const InsideCodes& codes) const
{
  // Each material's density in g/cm3.
  std::vector<DicomTextBuffer::CachedText> densityTexts;
  densityTexts.reserve(materials.size());
  for (const G4Material* material : materials) {
    densityTexts.push_back(
        DicomTextBuffer::MakeCachedText(material->GetDensity() / CLHEP::gram * kMm3PerCm3));
  }
  if (codes.Usable()) {
    WriteCodedLines(out, codes, densityTexts);
    return;
  }

  const MaterialIndexReader materialIndex(param);
  const DicomTextBuffer::CachedText noDensity = DicomTextBuffer::MakeCachedText(0);
  G4bool indexReported = false;
  WriteInsideVoxelLines(out, rows, static_cast<std::size_t>(grid.nx),
                        [&](std::size_t copyNo) -> const DicomTextBuffer::CachedText& {
                          const std::size_t index = materialIndex(copyNo);
                          if (index < densityTexts.size())
                            return densityTexts[index];
                          // A voxel whose index names no material of the list has no density:
                          // said once per command, and written as 0 so that the line stays whole.
                          if (!indexReported) {
                            const G4String description =
                                "Material index " + std::to_string(index) + " of voxel " +
                                std::to_string(copyNo) + " is beyond the " +
                                std::to_string(materials.size()) + " materials of the phantom";
                            DicomReport::Issue(DicomOrigin::kWriteDensities, DicomCode::kError,
                                               FatalException, description.c_str());
                            indexReported = true;
                          }
                          return noDensity;
                        });
}
