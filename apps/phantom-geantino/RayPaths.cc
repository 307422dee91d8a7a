#include "RayPaths.hh"

#include <algorithm>
#include <iomanip>

namespace
{
// At least 10 significant digits, as the lengths are compared to 1e-9 mm.
constexpr int kLengthDigits = 15;
}  // namespace

RayPath SummariseRay(const GeantinoTrace& trace, const MaterialOfCopy& materialOf)
{
  RayPath path;
  G4int previous = -1;
  for (const VoxelCrossing& crossing : trace.crossings) {
    if (crossing.length <= 0.) {
      continue;
    }
    // One voxel may be crossed in several steps (a step may stop on its way).
    if (crossing.copyNo != previous) {
      ++path.voxels;
      previous = crossing.copyNo;
    }
    const std::string& name = materialOf(crossing.copyNo);
    auto entry = std::find_if(path.materials.begin(), path.materials.end(),
                              [&](const auto& material) { return material.first == name; });
    if (entry == path.materials.end()) {
      path.materials.emplace_back(name, 0.);
      entry = path.materials.end() - 1;
    }
    entry->second += crossing.length;
    path.total += crossing.length;
  }
  return path;
}

void PrintRayPath(std::ostream& out, std::size_t ray, const RayPath& path)
{
  const std::streamsize precision = out.precision(kLengthDigits);
  for (const auto& [name, length] : path.materials) {
    out << "ray " << ray << " " << name << " " << length << "\n";
  }
  out << "ray " << ray << " total " << path.total << " voxels " << path.voxels << "\n";
  out.precision(precision);
}
