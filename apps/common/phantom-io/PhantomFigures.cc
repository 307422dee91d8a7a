#include "PhantomFigures.hh"

#include <cstdint>

namespace
{
// Adds each voxel the reader hands out to the figures.
class FigureVisitor : public DicomVoxelVisitor
{
 public:
  explicit FigureVisitor(PhantomStatistics& statistics) : statistics_(statistics) {}
  void Head(const DicomVoxelPhantom& head) override
  {
    statistics_.materials.resize(head.MaterialCount());
  }
  void Voxel(std::uint16_t materialIndex, float density) override
  {
    AddToStatistics(statistics_, materialIndex, density);
    ++voxels_;
  }
  std::uint64_t Voxels() const { return voxels_; }

 private:
  PhantomStatistics& statistics_;
  std::uint64_t voxels_ = 0;
};
}  // namespace

DicomVoxelReadOptions ToolReadOptions()
{
  DicomVoxelReadOptions options;
  options.useSidecar = false;
  return options;
}

std::optional<DicomVoxelPhantom> ReadToolPhantom(const std::string& path,
                                                 const std::string& fileName)
{
  return ReadDicomVoxelPhantom(path, fileName, ToolReadOptions());
}

std::optional<DicomVoxelPhantom> ReadToolPhantom(const std::string& path)
{
  return ReadToolPhantom(path, path);
}

std::optional<PhantomFigures> ReadPhantomFigures(const std::string& path,
                                                 const std::string& fileName)
{
  PhantomStatistics statistics;
  FigureVisitor visitor(statistics);
  std::optional<DicomVoxelPhantom> phantom =
      VisitDicomVoxelPhantom(path, fileName, visitor, ToolReadOptions());
  if (!phantom) {
    return std::nullopt;
  }
  if (phantom->subPhantom) {
    for (const DicomUnplacedRow& row : phantom->unplacedRows) {
      statistics.unplaced += row.materialIndices.size();
    }
    // Every voxel of the grid is inside (visited) or outside the solid.
    statistics.outsideSolid = phantom->VoxelCount() - visitor.Voxels();
  }
  return PhantomFigures{std::move(*phantom), std::move(statistics)};
}
