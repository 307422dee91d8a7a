/*
 * Answers questions about a voxel grid (sizes, layer bounds, which voxel holds a point, the same
 * point in patient coordinates), looks for voxels that can't be used, and loads the grid from a
 * path. Voxels lie in flat arrays with X running fastest, then Y, then Z, and the geometry is
 * worked out from the extents and counts on each call. Both public ways of loading end in one
 * private Read, which picks the folder or the file reader; a visitor, when given, is handed the
 * voxels.
 */
#include "DicomVoxelPhantom.hh"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "reader/DicomFolderPhantomReader.hh"
#include "reader/DicomPhantomFileReader.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
constexpr const char* kOrigin = DicomOrigin::kReadVoxelPhantom;

// The voxel index holding `coordinate` along an axis of `count` voxels from
// `lower` to `upper`; none outside [lower, upper).
std::optional<std::size_t> IndexAlong(G4double coordinate, G4double lower, G4double upper,
                                      std::size_t count)
{
  // Negated so that a coordinate that is not a number fails too. Passing also proves lower <
  // upper, so the division below can't be by zero.
  if (!(coordinate >= lower && coordinate < upper)) {
    return std::nullopt;
  }
  const auto index = static_cast<std::size_t>(
      std::floor((coordinate - lower) / (upper - lower) * static_cast<G4double>(count)));
  // From -10 to 10 with 4 voxels, 5 gives 15 / 20 * 4 = 3. A coordinate just under `upper` can
  // round up to `count` itself, which this brings back to the last voxel; `count` must be at least
  // 1.
  return std::min(index, count - 1);
}

// The first problem of a kind at `voxel`, or one more voxel of it.
void Note(std::optional<DicomVoxelProblem>& problem, DicomVoxelProblem::Kind kind,
          const DicomVoxelPhantom& phantom, std::size_t voxel)
{
  // Position, index, density and file stay those of the first voxel noted; later ones only raise
  // the count.
  if (problem) {
    ++problem->voxels;
    return;
  }
  DicomVoxelProblem found;
  found.kind = kind;
  found.voxels = 1;
  const std::size_t layerVoxels = phantom.LayerVoxelCount();
  // With 4 voxels in X and 12 in a layer, voxel 17 is in layer 1, row 5 / 4 = 1, column 17 % 4 =
  // 1.
  found.layer = voxel / layerVoxels;
  found.row = voxel % layerVoxels / phantom.voxelsX;
  found.column = voxel % phantom.voxelsX;
  found.materialIndex = phantom.materialIndices[voxel];
  found.density = phantom.densities[voxel];
  const std::vector<std::string>& files = phantom.layerFiles;
  // A single file stands for all layers; otherwise the layer picks its own, and a layer beyond the
  // list gets an empty name.
  found.file = files.size() == 1            ? files.front()
               : found.layer < files.size() ? files[found.layer]
                                            : std::string();
  problem = found;
}
}  // namespace

std::string DicomVoxelProblem::Text() const
{
  std::ostringstream text;
  text << file << ": " << voxels << (voxels == 1 ? " voxel" : " voxels");
  if (kind == Kind::IndexPastMaterials) {
    text << " with a material index past the material list";
  }
  else {
    text << " of density -1 (a CT number outside the calibration)";
  }
  text << "; the first at layer " << layer << ", row " << row << ", column " << column
       << " (material index " << materialIndex << ", density " << density << ")";
  return text.str();
}

// The counts must not be zero: the divisions are in floating point and would give infinity or
// not-a-number instead of stopping.
G4ThreeVector DicomVoxelPhantom::VoxelSize() const
{
  return G4ThreeVector((xMax - xMin) / static_cast<G4double>(voxelsX),
                       (yMax - yMin) / static_cast<G4double>(voxelsY),
                       (zMax - zMin) / static_cast<G4double>(voxelsZ));
}

G4double DicomVoxelPhantom::LayerZMin(std::size_t layer) const
{
  return zMin + VoxelSize().z() * static_cast<G4double>(layer);
}

G4double DicomVoxelPhantom::LayerZMax(std::size_t layer) const
{
  // The last layer ends at zMax itself, free of rounding, and any other ends exactly where the
  // next begins. With Z from 0 to 10 in 4 layers, layer 1 spans 2.5 to 5.
  return layer + 1 == voxelsZ ? zMax : LayerZMin(layer + 1);
}

// The indices are not checked against the counts. With xMin -10 and voxels 5 wide, x = 0 gives
// -7.5.
G4ThreeVector DicomVoxelPhantom::VoxelCentre(std::size_t x, std::size_t y, std::size_t z) const
{
  const G4ThreeVector size = VoxelSize();
  return G4ThreeVector(xMin + (static_cast<G4double>(x) + 0.5) * size.x(),
                       yMin + (static_cast<G4double>(y) + 0.5) * size.y(),
                       zMin + (static_cast<G4double>(z) + 0.5) * size.z());
}

// A point on a face shared by two voxels belongs to the one with the higher index, and a point on
// an upper face of the grid to none.
std::optional<std::array<std::size_t, 3>> DicomVoxelPhantom::VoxelAt(
    const G4ThreeVector& point) const
{
  const auto x = IndexAlong(point.x(), xMin, xMax, voxelsX);
  const auto y = IndexAlong(point.y(), yMin, yMax, voxelsY);
  const auto z = IndexAlong(point.z(), zMin, zMax, voxelsZ);
  if (!x || !y || !z) {
    return std::nullopt;
  }
  return std::array<std::size_t, 3>{*x, *y, *z};
}

G4ThreeVector DicomVoxelPhantom::ToPatient(const G4ThreeVector& phantomPoint) const
{
  if (!patientFrame) {
    return phantomPoint;
  }
  // Offsets are taken from the centre of the first voxel, not the grid's corner, because the frame
  // is anchored at that centre; using the corner would shift points by half a voxel.
  const G4ThreeVector d = phantomPoint - VoxelCentre(0, 0, 0);
  return patientFrame->firstVoxelCentre + d.x() * patientFrame->rowDirection +
         d.y() * patientFrame->columnDirection + d.z() * patientFrame->sliceDirection;
}

G4ThreeVector DicomVoxelPhantom::ToPhantom(const G4ThreeVector& patientPoint) const
{
  if (!patientFrame) {
    return patientPoint;
  }
  // The three directions are orthonormal: the inverse is the transpose.
  const G4ThreeVector d = patientPoint - patientFrame->firstVoxelCentre;
  return VoxelCentre(0, 0, 0) + G4ThreeVector(d.dot(patientFrame->rowDirection),
                                              d.dot(patientFrame->columnDirection),
                                              d.dot(patientFrame->sliceDirection));
}

std::optional<std::array<std::size_t, 3>> DicomVoxelPhantom::VoxelAtPatient(
    const G4ThreeVector& point) const
{
  // ToPhantom would return the point unchanged here, and the lookup would then take patient
  // coordinates for phantom ones.
  if (!patientFrame) {
    return std::nullopt;
  }
  return VoxelAt(ToPhantom(point));
}

std::vector<DicomVoxelProblem> DicomVoxelPhantom::Problems() const
{
  std::optional<DicomVoxelProblem> pastMaterials;
  std::optional<DicomVoxelProblem> outsideCalibration;
  const std::size_t materials = MaterialCount();
  // Only voxels that have both an index and a density are examined, so emptied arrays yield no
  // problem.
  const std::size_t count = std::min(materialIndices.size(), densities.size());
  for (std::size_t voxel = 0; voxel < count; ++voxel) {
    const std::uint16_t index = materialIndices[voxel];
    // Skipped before both tests: this marker is no material index, and the density stored with it
    // is not examined.
    if (index == kOutsideSolid) {
      continue;
    }
    if (index >= materials) {
      Note(pastMaterials, DicomVoxelProblem::Kind::IndexPastMaterials, *this, voxel);
    }
    // Not an alternative to the test above: one voxel can count towards both problems.
    if (densities[voxel] == kOutsideCalibrationDensity) {
      Note(outsideCalibration, DicomVoxelProblem::Kind::OutsideCalibration, *this, voxel);
    }
  }
  std::vector<DicomVoxelProblem> problems;
  for (const auto& problem : {pastMaterials, outsideCalibration}) {
    if (problem) {
      problems.push_back(*problem);
    }
  }
  return problems;
}

// One report for each kind of problem, not for each voxel; false is returned only if the reports
// let the run go on.
bool DicomVoxelPhantom::Check() const
{
  const std::vector<DicomVoxelProblem> problems = Problems();
  for (const DicomVoxelProblem& problem : problems) {
    DicomReport::Issue(kOrigin, "Unusable voxels", FatalException, problem.Text().c_str());
  }
  return problems.empty();
}

std::optional<DicomVoxelPhantom> ReadDicomVoxelPhantom(const std::string& path)
{
  return ReadDicomVoxelPhantom(path, path);
}

namespace
{
// A folder's stack, held whole, its voxels then handed out.
std::optional<DicomVoxelPhantom> VisitFolder(const std::string& path, const std::string& fileName,
                                             DicomVoxelVisitor& visitor)
{
  std::optional<DicomVoxelPhantom> phantom = ReadDicomFolderPhantom(path, fileName);
  if (phantom) {
    // The visitor gets the head before any voxel, then the voxels in storage order.
    visitor.Head(*phantom);
    for (std::size_t voxel = 0; voxel < phantom->materialIndices.size(); ++voxel) {
      visitor.Voxel(phantom->materialIndices[voxel], phantom->densities[voxel]);
    }
    // The caller gets the phantom without voxels, as the visitor has had them.
    phantom->materialIndices = {};
    phantom->densities = {};
  }
  return phantom;
}

// Reads a folder or a file, an allocation that fails reported as such.
std::optional<DicomVoxelPhantom> Read(const std::string& path, const std::string& fileName,
                                      DicomVoxelVisitor* visitor,
                                      const DicomVoxelReadOptions& options)
{
  std::optional<DicomVoxelPhantom> phantom;
  const G4String failed = DicomReport::UnlessOutOfMemory(
      kOrigin, [&fileName] { return G4String("reading " + fileName); },
      [&] {
        std::error_code error;
        // Given an error code, is_directory returns false instead of throwing, so a path that
        // can't be examined goes to the file reader. With textPhantomOnly even a folder does.
        if (options.textPhantomOnly || !std::filesystem::is_directory(path, error)) {
          phantom = ReadDicomPhantomFile(path, fileName, visitor, options);
        }
        else {
          phantom = visitor ? VisitFolder(path, fileName, *visitor)
                            : ReadDicomFolderPhantom(path, fileName);
        }
      });
  // A non-empty text means memory ran out: whatever was read is dropped, though a visitor may have
  // received voxels already.
  if (!failed.empty()) {
    return std::nullopt;
  }
  return phantom;
}
}  // namespace

std::optional<DicomVoxelPhantom> ReadDicomVoxelPhantom(const std::string& path,
                                                       const std::string& fileName,
                                                       const DicomVoxelReadOptions& options)
{
  return Read(path, fileName, nullptr, options);
}

std::optional<DicomVoxelPhantom> VisitDicomVoxelPhantom(const std::string& path,
                                                        const std::string& fileName,
                                                        DicomVoxelVisitor& visitor,
                                                        const DicomVoxelReadOptions& options)
{
  return Read(path, fileName, &visitor, options);
}
