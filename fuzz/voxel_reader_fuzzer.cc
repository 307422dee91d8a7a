// Fuzz target: the library's voxel reader (ReadDicomVoxelPhantom and
// VisitDicomVoxelPhantom) on files made from the input. The first byte picks
// what the rest is: 0 ALL.tvoxb, 1 a per-slice NAME.tvoxb, 2 ALL.tvox and,
// after a zero byte, its sidecar ALL.json, 3 a folder of two per-slice text
// files (the two parts around a zero byte) listed by a fixed Data.dat.
// Checked beyond the sanitizers: a phantom read holds one index and one
// density per voxel, at most 65535 materials, no index a sub-phantom's mark
// outside a sub-phantom, extents that give a size, unit patient-frame
// directions; visiting the same input sees as many voxels (inside ones for a
// sub-phantom) as reading holds.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "DicomVoxelPhantom.hh"
#include "FuzzSupport.hh"

namespace
{
struct Counter : DicomVoxelVisitor
{
  void Voxel(std::uint16_t, float) override { ++voxels; }
  std::size_t voxels = 0;
};

// The two parts of `text` around its first zero byte (all of it, and
// nothing, without one).
std::pair<std::string_view, std::string_view> Parts(std::string_view text)
{
  const std::size_t zero = text.find('\0');
  if (zero == std::string_view::npos) {
    return {text, std::string_view()};
  }
  return {text.substr(0, zero), text.substr(zero + 1)};
}

// The path to read: the files of the mode written.
std::string WriteInput(unsigned char mode, std::string_view rest)
{
  const auto [first, second] = Parts(rest);
  switch (mode % 4) {
    case 0:
      fuzz::WriteFile("ALL.tvoxb", rest);
      return "ALL.tvoxb";
    case 1:
      fuzz::WriteFile("slice.tvoxb", rest);
      return "slice.tvoxb";
    case 2:
      fuzz::WriteFile("ALL.tvox", first);
      fuzz::WriteFile("ALL.json", second);
      return "ALL.tvox";
    default:
      fuzz::WriteFile("Data.dat", std::string_view("1\n2\na\nb\n1\nWater 2\n"));
      fuzz::WriteFile("a.tvox", first);
      fuzz::WriteFile("b.tvox", second);
      return ".";
  }
}

void Check(const DicomVoxelPhantom& phantom)
{
  const std::size_t voxels = phantom.VoxelCount();
  if (phantom.materialIndices.size() != voxels || phantom.densities.size() != voxels) {
    fuzz::Fault("a phantom read has not one index and one density per voxel");
  }
  if (phantom.MaterialCount() > DicomVoxelPhantom::kMaximumMaterials) {
    fuzz::Fault("a phantom read names more than 65535 materials");
  }
  if (!phantom.subPhantom) {
    for (const std::uint16_t index : phantom.materialIndices) {
      if (index == DicomVoxelPhantom::kOutsideSolid) {
        fuzz::Fault("a phantom that is no sub-phantom has voxels outside a solid");
      }
    }
  }
  if (!(phantom.xMin < phantom.xMax && phantom.yMin < phantom.yMax &&
        phantom.zMin < phantom.zMax)) {
    fuzz::Fault("a phantom read has an extent of no size");
  }
  if (phantom.patientFrame) {
    for (const G4ThreeVector& direction :
         {phantom.patientFrame->rowDirection, phantom.patientFrame->columnDirection}) {
      if (std::isfinite(direction.mag()) && std::fabs(direction.mag() - 1.) > 1e-9) {
        fuzz::Fault("a patient-frame direction is not of unit length");
      }
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::SetUpFuzzing("voxel_reader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0) {
    return 0;
  }
  const fuzz::InWorkDirectory inWorkDirectory;
  const std::string path =
      WriteInput(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::optional<DicomVoxelPhantom> phantom = ReadDicomVoxelPhantom(path);
  Counter counter;
  const std::optional<DicomVoxelPhantom> visited = VisitDicomVoxelPhantom(path, path, counter);
  if (phantom.has_value() != visited.has_value()) {
    fuzz::Fault("reading and visiting the same files disagree on whether they are a phantom");
  }
  if (phantom) {
    Check(*phantom);
    std::size_t held = phantom->materialIndices.size();
    if (phantom->subPhantom) {
      held = 0;
      for (const std::uint16_t index : phantom->materialIndices) {
        held += index == DicomVoxelPhantom::kOutsideSolid ? 0 : 1;
      }
      for (const DicomUnplacedRow& row : phantom->unplacedRows) {
        held += row.materialIndices.size();
      }
    }
    if (counter.voxels != held) {
      fuzz::Fault("visiting hands out another number of voxels than reading holds");
    }
  }
  fuzz::RemoveFilesExcept({});
  return 0;
}
