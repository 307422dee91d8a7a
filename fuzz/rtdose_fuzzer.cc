// Fuzz target: the RT Dose reader, and the writer on what it reads. The
// input is an RT Dose file (its uncertainty file never exists beside it).
// Checked beyond the sanitizers: a grid read holds one finite dose per voxel
// of its counts, with finite directions; a grid of doses the writer takes (not
// negative, frames along the normal) written again reads back on the same
// grid with each dose within half a pixel step of the largest.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "DicomRTDose.hh"
#include "FuzzSupport.hh"

namespace
{
const char* const kFile = "dose.dcm";
const char* const kCopy = "copy.dcm";
// Larger grids are read, but not written again (time, not coverage).
constexpr std::size_t kLargestCopied = 1 << 16;

bool Finite(const std::array<double, 3>& direction)
{
  const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                  direction[2] * direction[2]);
  return std::isfinite(length);
}

void CheckGrid(const DicomDoseGrid& grid)
{
  const DicomVolumeGeometry& geometry = grid.Geometry();
  if (grid.VoxelCount() != geometry.VoxelCount() ||
      (grid.HasUncertainty() && grid.Uncertainty().size() != grid.VoxelCount()))
    fuzz::Fault("a grid read holds another count of doses than of voxels");
  for (const double dose : grid.Dose()) {
    if (!std::isfinite(dose))
      fuzz::Fault("a dose read is not finite");
  }
  if (!Finite(geometry.rowDirection) || !Finite(geometry.columnDirection) ||
      !Finite(geometry.sliceDirection))
    fuzz::Fault("a direction read is not finite");
}

void CheckCopy(const DicomDoseGrid& grid)
{
  if (grid.VoxelCount() > kLargestCopied ||
      !std::all_of(grid.Dose().begin(), grid.Dose().end(), [](double d) { return d >= 0.; }))
    return;
  if (!WriteDicomRTDose(kCopy, grid))
    return;  // refused with a report: frames off the normal, rows past 65535...
  const std::optional<DicomDoseGrid> copy = ReadDicomRTDose(kCopy);
  if (!copy)
    fuzz::Fault("an RT Dose written can't be read back");
  if (!DicomDoseGridMismatch(grid.Geometry(), copy->Geometry()).empty())
    fuzz::Fault("an RT Dose written reads back on another grid");
  const double largest = *std::max_element(grid.Dose().begin(), grid.Dose().end());
  for (std::size_t voxel = 0; voxel < grid.VoxelCount(); ++voxel) {
    if (std::fabs(copy->Dose()[voxel] - grid.Dose()[voxel]) > largest / 65000 + 1e-300)
      fuzz::Fault("an RT Dose written reads back with other doses");
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::SetUpFuzzing("rtdose_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  fuzz::InWorkDirectory work;
  fuzz::RemoveFilesExcept({});
  fuzz::WriteFile(kFile, data, size);
  const std::optional<DicomDoseGrid> grid = ReadDicomRTDose(kFile);
  if (grid) {
    CheckGrid(*grid);
    CheckCopy(*grid);
  }
  return 0;
}
