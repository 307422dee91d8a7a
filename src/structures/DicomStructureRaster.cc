// RasterizeDicomStructures: the ROIs' contours filled on a phantom grid,
// layer by layer, by scanlines.
//
// Every contour point is first taken into the grid's own coordinates (u, v,
// w: voxel columns, rows and layers from the centre of voxel (0, 0, 0)), by
// the inverse of the grid's axes, so that any orientation is handled the
// same way. A contour is given to the layer whose slab holds its plane. On
// each layer an ROI's contours are filled together: for each voxel row the
// crossings of every edge with the row's centre line are sorted, and the
// voxel centres between the first and second crossing, the third and
// fourth... are inside (even-odd). An edge spans the rows from its lower end
// up to, not including, its upper end, and a crossing at a voxel centre
// takes that voxel, so that shared edges and vertices are counted once.
// The (ROI, layer) pairs are shared out over threads; each fills its own
// runs, joined in layer order at the end.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

#include "DicomStructureSet.hh"
#include "DicomVoxelPhantom.hh"
#include "io/DicomVectors.hh"

namespace
{
using DicomVectors::Cross;
using DicomVectors::Dot;
using DicomVectors::Length;
using Vector = DicomVectors::Vector;

// Coordinates within this many voxels of a whole number are taken as it:
// the rounding of a patient-frame coordinate (a few 1e-13 mm) must not move
// a voxel centre that a contour passes through to the other side.
constexpr double kSnap = 1e-7;
// A contour whose points lie further apart along the slice direction (in
// layers) is not in one image plane.
constexpr double kPlaneTolerance = 0.1;

Vector Scaled(const Vector& a, double factor)
{
  return {a[0] * factor, a[1] * factor, a[2] * factor};
}

double Snapped(double value)
{
  const double whole = std::round(value);
  return std::abs(value - whole) < kSnap ? whole : value;
}

// Patient point → (u, v, w) of the grid, by Cramer's rule on its three axes.
class GridFrame
{
 public:
  explicit GridFrame(const DicomStructureGrid& grid) : origin(grid.firstVoxelCentre)
  {
    const Vector a = Scaled(grid.rowDirection, grid.voxelSize[0]);
    const Vector b = Scaled(grid.columnDirection, grid.voxelSize[1]);
    const Vector c = Scaled(grid.sliceDirection, grid.voxelSize[2]);
    const double volume = Dot(a, Cross(b, c));
    toU = Scaled(Cross(b, c), 1 / volume);
    toV = Scaled(Cross(c, a), 1 / volume);
    toW = Scaled(Cross(a, b), 1 / volume);
  }

  Vector Of(const Vector& point) const
  {
    const Vector d{point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]};
    return {Dot(d, toU), Dot(d, toV), Dot(d, toW)};
  }

 private:
  Vector origin, toU, toV, toW;
};

struct Edge
{
  double vLow, vHigh;  // the rows it spans: vLow <= v < vHigh
  double uAtLow, slope;
};

// One contour in the grid's plane coordinates.
struct PlaneContour
{
  std::vector<std::pair<double, double>> points;  // (u, v)
};

// The contours of one ROI on one layer, and the runs they fill.
struct LayerWork
{
  std::size_t roi;
  std::int32_t layer;
  std::vector<const PlaneContour*> contours;
  std::vector<DicomStructureMask::Run> runs;
};

std::vector<Edge> EdgesOf(const std::vector<const PlaneContour*>& contours)
{
  std::vector<Edge> edges;
  for (const PlaneContour* contour : contours) {
    const auto& points = contour->points;
    for (std::size_t i = 0; i < points.size(); ++i) {
      auto [u1, v1] = points[i];
      auto [u2, v2] = points[(i + 1) % points.size()];
      if (v1 == v2) {
        continue;  // along a row: crosses no row's centre line
      }
      if (v1 > v2) {
        std::swap(u1, u2);
        std::swap(v1, v2);
      }
      edges.push_back({v1, v2, u1, (u2 - u1) / (v2 - v1)});
    }
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& a, const Edge& b) { return a.vLow < b.vLow; });
  return edges;
}

// Runs of `x` from the pairs of sorted crossings, clipped to the grid;
// runs that would touch are joined.
void AddRuns(const std::vector<double>& crossings, std::int32_t layer, std::int32_t row, int nx,
             std::vector<DicomStructureMask::Run>& runs)
{
  const std::size_t before = runs.size();
  for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
    const double begin = std::max(0.0, std::ceil(Snapped(crossings[i])));
    const double end = std::min(static_cast<double>(nx), std::ceil(Snapped(crossings[i + 1])));
    if (begin >= end) {
      continue;
    }
    const auto xBegin = static_cast<std::int32_t>(begin);
    const auto xEnd = static_cast<std::int32_t>(end);
    if (runs.size() > before && runs.back().xEnd >= xBegin) {
      runs.back().xEnd = std::max(runs.back().xEnd, xEnd);
      continue;
    }
    runs.push_back({layer, row, xBegin, xEnd});
  }
}

void FillLayer(LayerWork& work, const DicomStructureGrid& grid)
{
  const std::vector<Edge> edges = EdgesOf(work.contours);
  if (edges.empty()) {
    return;
  }
  double vLowest = edges.front().vLow;
  double vHighest = vLowest;
  for (const Edge& edge : edges) {
    vHighest = std::max(vHighest, edge.vHigh);
  }
  const auto firstRow = static_cast<std::int64_t>(std::max(0.0, std::ceil(vLowest)));
  const auto endRow =
      static_cast<std::int64_t>(std::min(static_cast<double>(grid.ny), std::ceil(vHighest)));
  std::vector<const Edge*> active;
  std::vector<double> crossings;
  std::size_t next = 0;
  for (std::int64_t row = firstRow; row < endRow; ++row) {
    const auto v = static_cast<double>(row);
    while (next < edges.size() && edges[next].vLow <= v) {
      active.push_back(&edges[next++]);
    }
    active.erase(std::remove_if(active.begin(), active.end(),
                                [v](const Edge* edge) { return edge->vHigh <= v; }),
                 active.end());
    crossings.clear();
    for (const Edge* edge : active) {
      crossings.push_back(edge->uAtLow + (v - edge->vLow) * edge->slope);
    }
    std::sort(crossings.begin(), crossings.end());
    AddRuns(crossings, work.layer, static_cast<std::int32_t>(row), grid.nx, work.runs);
  }
}

// Runs `job(index)` for every index below `count` on up to `threads` threads.
template <class Job>
void Share(std::size_t count, unsigned int threads, const Job& job)
{
  if (threads == 0) {
    threads = std::max(1u, std::thread::hardware_concurrency());
  }
  threads = static_cast<unsigned int>(std::min<std::size_t>(threads, count));
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      job(i);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned int t = 1; t < threads; ++t) {
    pool.emplace_back(worker);
  }
  worker();
  for (std::thread& thread : pool) {
    thread.join();
  }
}
}  // namespace

std::string DicomStructureGrid::Unusable() const
{
  std::ostringstream why;
  const auto finite = [](const Vector& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
  };
  if (nx <= 0 || ny <= 0 || nz <= 0) {
    why << "the grid has " << nx << " x " << ny << " x " << nz << " voxels";
  }
  else if (!finite(voxelSize) || std::min({voxelSize[0], voxelSize[1], voxelSize[2]}) <= 0) {
    why << "the grid's voxel size " << voxelSize[0] << " x " << voxelSize[1] << " x "
        << voxelSize[2] << " mm is not positive";
  }
  else if (!finite(firstVoxelCentre) || !finite(rowDirection) || !finite(columnDirection) ||
           !finite(sliceDirection)) {
    why << "the grid's first voxel centre or directions are not finite";
  }
  else {
    const double lengths = Length(rowDirection) * Length(columnDirection) * Length(sliceDirection);
    const double volume = Dot(rowDirection, Cross(columnDirection, sliceDirection));
    if (!(std::abs(volume) > 1e-6 * lengths)) {
      why << "the grid's row, column and slice directions span no volume";
    }
  }
  return why.str();
}

std::optional<DicomStructureGrid> DicomStructureGridOf(const DicomVoxelPhantom& phantom)
{
  if (!phantom.patientFrame) {
    return std::nullopt;
  }
  const DicomPatientFrame& frame = *phantom.patientFrame;
  const auto vector = [](const G4ThreeVector& v) { return Vector{v.x(), v.y(), v.z()}; };
  DicomStructureGrid grid;
  grid.nx = static_cast<int>(phantom.voxelsX);
  grid.ny = static_cast<int>(phantom.voxelsY);
  grid.nz = static_cast<int>(phantom.voxelsZ);
  grid.firstVoxelCentre = vector(frame.firstVoxelCentre);
  grid.rowDirection = vector(frame.rowDirection);
  grid.columnDirection = vector(frame.columnDirection);
  grid.sliceDirection = vector(frame.sliceDirection);
  grid.voxelSize = vector(frame.voxelSize);
  return grid;
}

std::uint64_t DicomStructureMask::VoxelCount() const
{
  std::uint64_t count = 0;
  for (const Run& run : runs) {
    count += static_cast<std::uint64_t>(run.xEnd - run.xBegin);
  }
  return count;
}

std::vector<std::uint8_t> DicomStructureMask::Voxels(const DicomStructureGrid& grid) const
{
  const auto nx = static_cast<std::size_t>(grid.nx);
  const auto ny = static_cast<std::size_t>(grid.ny);
  std::vector<std::uint8_t> voxels(nx * ny * static_cast<std::size_t>(grid.nz), 0);
  for (const Run& run : runs) {
    const std::size_t row =
        (static_cast<std::size_t>(run.z) * ny + static_cast<std::size_t>(run.y)) * nx;
    std::fill(
        voxels.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(run.xBegin)),
        voxels.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(run.xEnd)),
        std::uint8_t{1});
  }
  return voxels;
}

std::vector<DicomStructureMask> RasterizeDicomStructures(const DicomStructureSet& set,
                                                         const DicomStructureGrid& grid,
                                                         unsigned int threads)
{
  std::vector<DicomStructureMask> masks(set.rois.size());
  if (!grid.Unusable().empty()) {
    return masks;
  }
  const GridFrame frame(grid);
  // Every contour in plane coordinates, and the layers each ROI draws on.
  std::vector<std::vector<PlaneContour>> planes(set.rois.size());
  std::vector<LayerWork> work;
  for (std::size_t r = 0; r < set.rois.size(); ++r) {
    const DicomStructureSet::Roi& roi = set.rois[r];
    DicomStructureMask& mask = masks[r];
    mask.roiNumber = roi.number;
    mask.name = roi.name;
    std::vector<std::int32_t> layers;
    planes[r].reserve(roi.contours.size());
    for (const DicomStructureSet::Contour& contour : roi.contours) {
      if (contour.points.empty()) {
        continue;
      }
      PlaneContour plane;
      plane.points.reserve(contour.points.size());
      double wLow = HUGE_VAL;
      double wHigh = -HUGE_VAL;
      for (const DicomStructureSet::Point& point : contour.points) {
        const Vector uvw = frame.Of(point);
        plane.points.emplace_back(Snapped(uvw[0]), Snapped(uvw[1]));
        wLow = std::min(wLow, uvw[2]);
        wHigh = std::max(wHigh, uvw[2]);
      }
      if (wHigh - wLow > kPlaneTolerance) {
        ++mask.contoursNotInPlane;
        continue;
      }
      const double layer = std::floor(Snapped(0.5 * (wLow + wHigh) + 0.5));
      if (!(layer >= 0 && layer < grid.nz)) {
        ++mask.contoursOffGrid;
        continue;
      }
      ++mask.contoursUsed;
      planes[r].push_back(std::move(plane));
      layers.push_back(static_cast<std::int32_t>(layer));
    }
    // One work item per layer, its contours in the ROI's order.
    std::vector<std::size_t> order(layers.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&layers](std::size_t a, std::size_t b) { return layers[a] < layers[b]; });
    for (const std::size_t i : order) {
      if (work.empty() || work.back().roi != r || work.back().layer != layers[i]) {
        work.push_back({r, layers[i], {}, {}});
      }
      work.back().contours.push_back(&planes[r][i]);
    }
  }
  Share(work.size(), threads, [&](std::size_t i) { FillLayer(work[i], grid); });
  for (LayerWork& layer : work) {
    std::vector<DicomStructureMask::Run>& runs = masks[layer.roi].runs;
    runs.insert(runs.end(), layer.runs.begin(), layer.runs.end());
  }
  return masks;
}
