// bench-structures: the RT Structure Set work of bench/run.sh.
//
//   bench-structures write SERIES OUT.dcm COPIES
//     writes OUT.dcm, the structure set of SERIES (its structures.dcm, as
//     dicom-sample writes it) with each ROI drawn COPIES times, each copy
//     shrunk about the image centre (by 6 % a copy), so that 4 ROIs give
//     4 x COPIES of different sizes.
//   bench-structures time STRUCTURES.dcm PHANTOM
//     reads the phantom (ALL.tvoxb and its sidecar) and the structure set,
//     rasterizes every ROI on the phantom's grid, and prints "rasterized N ROIs, V voxels: read R
//     s, rasterized T s" (the times of the two steps alone).
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "DicomStructureSet.hh"
#include "DicomVoxelPhantom.hh"
#include "DicomWriter.hh"

namespace
{
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::optional<DicomStructureSet> Read(const std::string& path)
{
  DicomStructureSetReading reading = ReadDicomStructureSet(path, path);
  if (!reading.set) {
    std::fprintf(stderr, "bench-structures: %s\n", reading.problem.c_str());
  }
  return reading.set;
}

int Write(const std::string& series, const std::string& out, int copies)
{
  const std::optional<DicomStructureSet> sample = Read(series + "/structures.dcm");
  if (!sample) {
    return 1;
  }
  // The centre of the image: that of the body outline's points.
  double centre[2] = {0, 0};
  std::size_t points = 0;
  for (const DicomStructureSet::Contour& contour : sample->rois.front().contours) {
    for (const DicomStructureSet::Point& point : contour.points) {
      centre[0] += point[0];
      centre[1] += point[1];
      ++points;
    }
  }
  centre[0] /= static_cast<double>(points);
  centre[1] /= static_cast<double>(points);
  RtStructureSet set;
  set.frameOfReferenceUID = sample->frameOfReferenceUID;
  for (int copy = 0; copy < copies; ++copy) {
    const double scale = 1 - 0.06 * copy;
    for (const DicomStructureSet::Roi& roi : sample->rois) {
      RtRoi drawn;
      drawn.number = static_cast<int>(set.rois.size() + 1);
      drawn.name = roi.name + "_" + std::to_string(copy + 1);
      for (const DicomStructureSet::Contour& contour : roi.contours) {
        RtContour scaled;
        for (const DicomStructureSet::Point& point : contour.points) {
          scaled.points.push_back({centre[0] + scale * (point[0] - centre[0]),
                                   centre[1] + scale * (point[1] - centre[1]), point[2]});
        }
        drawn.contours.push_back(std::move(scaled));
      }
      set.rois.push_back(std::move(drawn));
    }
  }
  WriteRtStructureSet(out, set, DicomEncoding::ImplicitLittle);
  return 0;
}

int Time(const std::string& structures, const std::string& phantomPath)
{
  const std::optional<DicomVoxelPhantom> phantom = ReadDicomVoxelPhantom(phantomPath);
  const std::optional<DicomStructureGrid> found =
      phantom ? DicomStructureGridOf(*phantom) : std::nullopt;
  if (!found) {
    std::fprintf(stderr, "bench-structures: %s has no patient frame to rasterize on\n",
                 phantomPath.c_str());
    return 1;
  }
  const DicomStructureGrid& grid = *found;
  const Clock::time_point start = Clock::now();
  const std::optional<DicomStructureSet> set = Read(structures);
  if (!set) {
    return 1;
  }
  const double read = SecondsSince(start);
  const Clock::time_point rasterStart = Clock::now();
  const std::vector<DicomStructureMask> masks = RasterizeDicomStructures(*set, grid);
  const double rasterized = SecondsSince(rasterStart);
  std::uint64_t voxels = 0;
  for (const DicomStructureMask& mask : masks) {
    voxels += mask.VoxelCount();
  }
  std::printf(
      "bench-structures: rasterized %zu ROIs, %llu voxels: read %.4f s, rasterized %.4f s\n",
      masks.size(), static_cast<unsigned long long>(voxels), read, rasterized);
  return 0;
}
}  // namespace

int main(int argc, char** argv)
{
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 5) {
    return Write(argv[2], argv[3], std::stoi(argv[4]));
  }
  if (mode == "time" && argc == 4) {
    return Time(argv[2], argv[3]);
  }
  std::fprintf(stderr,
               "usage: bench-structures write SERIES OUT.dcm COPIES\n"
               "       bench-structures time STRUCTURES.dcm PHANTOM\n");
  return 2;
}
