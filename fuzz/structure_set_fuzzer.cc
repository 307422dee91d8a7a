// Fuzz target: the RT Structure Set reader and the rasterizer. An input that
// starts with "RASTER" is a set of contours for the rasterizer alone: after
// the marker, a byte of ROIs and for each a byte of contours, each a byte of
// points and then three 16-bit coordinates a point (in 1/16 mm, so that
// points fall on, beside and between voxel centres); any other input is a
// structure set file, read, then rasterized on two grids (axial, and turned
// and compressed) that cover the patient frame near its origin.
// Checked beyond the sanitizers: a structure set read holds only finite
// points within the reader's bounds and ROIs of distinct numbers, a
// refused one names the file; every mask's runs lie on the grid in
// ascending order without touching, and its voxel count is that of its
// voxels.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "DicomStructureSet.hh"
#include "FuzzSupport.hh"

namespace
{
const char* const kFile = "rs.dcm";
const char* const kRasterMarker = "RASTER";

DicomStructureGrid AxialGrid()
{
  DicomStructureGrid grid;
  grid.nx = 24;
  grid.ny = 20;
  grid.nz = 6;
  grid.firstVoxelCentre = {-60, -50, -15};
  grid.voxelSize = {5, 5, 5};
  return grid;
}

// Turned by 30 degrees in the image plane, voxels of two 1.5 mm pixels.
DicomStructureGrid TurnedGrid()
{
  DicomStructureGrid grid;
  grid.nx = 17;
  grid.ny = 13;
  grid.nz = 4;
  grid.firstVoxelCentre = {-40.75, -20.75, -7.5};
  grid.rowDirection = {std::sqrt(3.) / 2, 0.5, 0};
  grid.columnDirection = {-0.5, std::sqrt(3.) / 2, 0};
  grid.voxelSize = {3, 3, 2.5};
  return grid;
}

void CheckMask(const DicomStructureMask& mask, const DicomStructureGrid& grid)
{
  const DicomStructureMask::Run* before = nullptr;
  for (const DicomStructureMask::Run& run : mask.runs) {
    if (run.z < 0 || run.z >= grid.nz || run.y < 0 || run.y >= grid.ny || run.xBegin < 0 ||
        run.xBegin >= run.xEnd || run.xEnd > grid.nx)
      fuzz::Fault("a run lies off the grid or holds no voxel");
    if (before != nullptr &&
        !(before->z < run.z || (before->z == run.z && before->y < run.y) ||
          (before->z == run.z && before->y == run.y && before->xEnd < run.xBegin)))
      fuzz::Fault("runs out of order, overlapping or touching");
    before = &run;
  }
  std::uint64_t inside = 0;
  for (const std::uint8_t voxel : mask.Voxels(grid)) {
    inside += voxel;
  }
  if (inside != mask.VoxelCount())
    fuzz::Fault("a mask's voxel count is not that of its voxels");
}

void Rasterize(const DicomStructureSet& set)
{
  for (const DicomStructureGrid& grid : {AxialGrid(), TurnedGrid()}) {
    const std::vector<DicomStructureMask> masks = RasterizeDicomStructures(set, grid, 2);
    if (masks.size() != set.rois.size())
      fuzz::Fault("not one mask per ROI");
    for (const DicomStructureMask& mask : masks) {
      CheckMask(mask, grid);
    }
  }
}

void CheckRead(const DicomStructureSet& set)
{
  std::set<int> numbers;
  for (const DicomStructureSet::Roi& roi : set.rois) {
    if (!numbers.insert(roi.number).second)
      fuzz::Fault("two ROIs of one number were read");
    for (const DicomStructureSet::Contour& contour : roi.contours) {
      if (contour.points.size() > DicomStructureSet::kLargestContourPoints)
        fuzz::Fault("a contour of more points than the reader allows");
      for (const DicomStructureSet::Point& point : contour.points) {
        for (const double coordinate : point) {
          if (!(std::abs(coordinate) <= 1e4))
            fuzz::Fault("a point beyond the reader's bounds was read");
        }
      }
    }
  }
}

// The contours a RASTER input spells out.
DicomStructureSet ContoursOf(const std::uint8_t* data, std::size_t size)
{
  std::size_t at = 0;
  const auto byte = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  const auto coordinate = [&]() {
    const auto low = byte();
    const auto high = byte();
    return static_cast<std::int16_t>(low | high << 8) / 16.;
  };
  DicomStructureSet set;
  const int rois = byte() % 8;
  for (int r = 0; r < rois; ++r) {
    DicomStructureSet::Roi roi;
    roi.number = r + 1;
    const int contours = byte() % 8;
    for (int c = 0; c < contours; ++c) {
      DicomStructureSet::Contour contour;
      const int points = byte();
      for (int p = 0; p < points; ++p) {
        const double x = coordinate();
        const double y = coordinate();
        const double z = coordinate();
        contour.points.push_back({x, y, z});
      }
      roi.contours.push_back(std::move(contour));
    }
    set.rois.push_back(std::move(roi));
  }
  return set;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::SetUpFuzzing("structure_set_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::size_t marker = std::strlen(kRasterMarker);
  if (size >= marker && std::memcmp(data, kRasterMarker, marker) == 0) {
    Rasterize(ContoursOf(data + marker, size - marker));
    return 0;
  }
  fuzz::InWorkDirectory inWork;
  fuzz::WriteFile(kFile, data, size);
  const DicomStructureSetReading reading = ReadDicomStructureSet(kFile, kFile);
  if (!reading.set) {
    if (reading.problem.rfind(kFile, 0) != 0)
      fuzz::Fault("a refusal that does not name the file");
    return 0;
  }
  CheckRead(*reading.set);
  Rasterize(*reading.set);
  return 0;
}
