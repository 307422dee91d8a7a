/*
 * Checks a voxel phantom's grid, works out where its box lies in a mother volume, and builds the
 * Geant4 volumes: a container filled by one parameterised voxel volume. Build runs the checks
 * first and creates volumes only once the placement and the materials are known. In the patient
 * frame the layers may run against the slice order, so a copy number and a voxel offset in the
 * phantom's arrays can differ. The conversions at the end rely on the counts, half widths,
 * rotation, translation and reversal flag that Build stores, and they must stay in step with the
 * order given to the parameterisation.
 */
#include "DicomPhantomGeometry.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "DicomPhantomParameterisation.hh"
#include "DicomVoxelPhantom.hh"
#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4PVParameterised.hh"
#include "G4PVPlacement.hh"
#include "G4Transform3D.hh"
#include "geometry/DicomVoxelMaterials.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// Row and column directions this far from unit length or from a right
// angle are no rotation.
constexpr G4double kDirectionTolerance = 1e-6;

// Callers still return a failure after this, so none of them relies on the fatal severity to end
// the run.
void Report(const char* code, const std::string& text)
{
  DicomReport::Issue(DicomOrigin::kBuildPhantomGeometry, code, FatalErrorInArgument, text.c_str());
}

// The grid the phantom's counts and extents give; reported when unusable.
G4bool CheckGrid(const DicomVoxelPhantom& phantom)
{
  const std::size_t counts[3] = {phantom.voxelsX, phantom.voxelsY, phantom.voxelsZ};
  const G4double widths[3] = {phantom.xMax - phantom.xMin, phantom.yMax - phantom.yMin,
                              phantom.zMax - phantom.zMin};
  std::size_t total = 1;
  for (int axis = 0; axis < 3; ++axis) {
    // The negated comparison also catches a NaN width, and isfinite catches an infinite one. Build
    // later divides by the counts and CopyNoAt by the half widths, so neither may be zero.
    if (counts[axis] == 0 || !(widths[axis] > 0.) || !std::isfinite(widths[axis])) {
      std::ostringstream text;
      text << "The phantom's grid of " << phantom.voxelsX << " x " << phantom.voxelsY << " x "
           << phantom.voxelsZ << " voxels over " << widths[0] << " x " << widths[1] << " x "
           << widths[2] << " mm has no voxel to place";
      Report(DicomCode::kUnusableGeometry, text.str());
      return false;
    }
    total *= counts[axis];
  }
  // Each voxel becomes one copy, numbered by a G4int. With 32 bits the limit is 2147483647, so 512
  // x 512 x 8192 voxels, which make 2147483648, are refused by one.
  if (total > static_cast<std::size_t>(std::numeric_limits<G4int>::max())) {
    std::ostringstream text;
    text << "The phantom's " << total << " voxels are more than Geant4's copy numbers can number ("
         << std::numeric_limits<G4int>::max() << ")";
    Report(DicomCode::kBadVoxelCount, text.str());
    return false;
  }
  // Build hands these arrays on as bare pointers with the three counts, so their lengths have to
  // match the grid before that.
  if (phantom.materialIndices.size() != total || phantom.densities.size() != total) {
    std::ostringstream text;
    text << "The phantom holds " << phantom.materialIndices.size() << " material indices and "
         << phantom.densities.size() << " densities for its " << total << " voxels";
    Report(DicomCode::kBadVoxelCount, text.str());
    return false;
  }
  return true;
}

// The rotation starts as the identity, which PhantomPlacement leaves as it is. With layersReversed
// set, copy layer 0 holds the phantom's last layer.
struct Placement
{
  G4RotationMatrix rotation;
  G4ThreeVector translation;
  G4bool layersReversed = false;
};

// The container's rotation and translation in the patient frame: local
// axes along the row, column and row x column directions, voxel (0, 0, 0)
// at the first voxel centre.
std::optional<Placement> PatientPlacement(const DicomVoxelPhantom& phantom, const G4double half[3])
{
  if (!phantom.patientFrame) {
    Report(DicomCode::kUnusableGeometry,
           "The phantom has no patient frame (no sidecar beside its file, or one without the "
           "image position and orientation) to be placed in");
    return std::nullopt;
  }
  const DicomPatientFrame& frame = *phantom.patientFrame;
  const G4ThreeVector& row = frame.rowDirection;
  const G4ThreeVector& column = frame.columnDirection;
  if (std::abs(row.mag() - 1.) > kDirectionTolerance ||
      std::abs(column.mag() - 1.) > kDirectionTolerance ||
      std::abs(row.dot(column)) > kDirectionTolerance) {
    std::ostringstream text;
    text << "The patient frame's row direction " << row << " and column direction " << column
         << " are not perpendicular unit vectors";
    Report(DicomCode::kUnusableGeometry, text.str());
    return std::nullopt;
  }
  Placement placement;
  const G4ThreeVector normal = row.cross(column);
  // A rotation can't mirror, so the local z axis has to be row x column even where the slices
  // advance the other way. With row (1,0,0), column (0,1,0) and slice direction (0,0,-1) the
  // product is -1, and the layers are reversed instead of the axis.
  placement.layersReversed = frame.sliceDirection.dot(normal) < 0.;
  placement.rotation = G4RotationMatrix(row, column, normal);
  const G4double layers = static_cast<G4double>(phantom.voxelsZ) - 1.;
  // The centre of voxel (0, 0, 0) in the container's own frame, whose origin is the middle of the
  // box. Four voxels of half width 1 put it at -3 along x. Three layers of half width 2 put it at
  // -4 along z, or at +4 when reversed, since the first slice is then the top layer.
  const G4ThreeVector firstCentre(-(static_cast<G4double>(phantom.voxelsX) - 1.) * half[0],
                                  -(static_cast<G4double>(phantom.voxelsY) - 1.) * half[1],
                                  (placement.layersReversed ? layers : -layers) * half[2]);
  // Solves rotation * firstCentre + translation = firstVoxelCentre, so the rotation has to be set
  // before this line.
  placement.translation = frame.firstVoxelCentre - placement.rotation * firstCentre;
  return placement;
}

Placement PhantomPlacement(const DicomVoxelPhantom& phantom)
{
  Placement placement;
  placement.translation =
      G4ThreeVector((phantom.xMin + phantom.xMax) / 2., (phantom.yMin + phantom.yMax) / 2.,
                    (phantom.zMin + phantom.zMax) / 2.);
  return placement;
}

// Reverses the order of the layers of a per-voxel array.
void ReverseLayers(std::vector<std::size_t>& values, std::size_t layerSize, std::size_t layers)
{
  // Swaps whole layers from both ends inwards: of 5 layers, 0 changes with 4 and 1 with 3, while 2
  // stays. At least one layer is required, as layers - 1 would wrap round at zero; CheckGrid
  // ensures it.
  for (std::size_t low = 0, high = layers - 1; low < high; ++low, --high) {
    std::swap_ranges(values.begin() + static_cast<std::ptrdiff_t>(low * layerSize),
                     values.begin() + static_cast<std::ptrdiff_t>((low + 1) * layerSize),
                     values.begin() + static_cast<std::ptrdiff_t>(high * layerSize));
  }
}
}  // namespace

DicomPhantomGeometry::~DicomPhantomGeometry() = default;

std::unique_ptr<DicomPhantomGeometry> DicomPhantomGeometry::Build(
    const DicomVoxelPhantom& phantom, G4LogicalVolume* mother,
    const DicomPhantomGeometryOptions& options)
{
  if (mother == nullptr) {
    Report(DicomCode::kNullArgument, "No mother volume to place the phantom in");
    return nullptr;
  }
  // The grid is checked first, and the phantom's own Check runs only when it passes.
  if (!CheckGrid(phantom) || !phantom.Check()) {
    return nullptr;
  }
  const G4double half[3] = {
      (phantom.xMax - phantom.xMin) / (2. * static_cast<G4double>(phantom.voxelsX)),
      (phantom.yMax - phantom.yMin) / (2. * static_cast<G4double>(phantom.voxelsY)),
      (phantom.zMax - phantom.zMin) / (2. * static_cast<G4double>(phantom.voxelsZ))};
  const std::optional<Placement> placement =
      options.frame == DicomPhantomGeometryOptions::Frame::Patient
          ? PatientPlacement(phantom, half)
          : std::optional<Placement>(PhantomPlacement(phantom));
  if (!placement) {
    return nullptr;
  }
  const DicomVoxelMaterials::Voxels voxels{&phantom.materialNames,   phantom.materialIndices.data(),
                                           phantom.densities.data(), phantom.voxelsX,
                                           phantom.voxelsY,          phantom.voxelsZ};
  DicomVoxelMaterials::Options materialOptions;
  materialOptions.nominalDensities = options.nominalDensities;
  materialOptions.densityTolerance = options.densityTolerance;
  materialOptions.outsideMaterial = options.outsideMaterial;
  materialOptions.tissueMaterialsFile = options.tissueMaterialsFile;
  std::optional<DicomVoxelMaterials::Result> made =
      DicomVoxelMaterials::Make(voxels, materialOptions);
  // An empty list is refused here because front() is taken from it below to fill the logical
  // volumes.
  if (!made || made->materials.empty()) {
    return nullptr;
  }

  std::unique_ptr<DicomPhantomGeometry> geometry(new DicomPhantomGeometry);
  geometry->rotation = placement->rotation;
  geometry->translation = placement->translation;
  geometry->layersReversed = placement->layersReversed;
  geometry->counts[0] = phantom.voxelsX;
  geometry->counts[1] = phantom.voxelsY;
  geometry->counts[2] = phantom.voxelsZ;
  std::copy(half, half + 3, geometry->halves);
  geometry->materials = std::move(made->materials);
  // The indices come in the phantom's voxel order but are looked up by copy number. They must be
  // reversed before AdoptMaterialIndices takes them over, and VoxelOffsetOf has to apply the same
  // reversal.
  if (geometry->layersReversed) {
    ReverseLayers(made->voxelMaterials, phantom.LayerVoxelCount(), phantom.voxelsZ);
  }

  auto* parameterisation = new DicomPhantomParameterisation;
  geometry->parameterisation.reset(parameterisation);
  parameterisation->SetVoxelDimensions(half[0], half[1], half[2]);
  parameterisation->SetNoVoxels(phantom.voxelsX, phantom.voxelsY, phantom.voxelsZ);
  parameterisation->SetMaterials(geometry->materials);
  parameterisation->AdoptMaterialIndices(std::move(made->voxelMaterials));
  parameterisation->SetSkipEqualMaterials(options.skipEqualMaterials);

  G4Material* filling = geometry->materials.front();
  // Derived from the voxel half widths rather than from the extents again, so that the box and the
  // voxels filling it come from the same numbers.
  const G4double wall[3] = {half[0] * static_cast<G4double>(phantom.voxelsX),
                            half[1] * static_cast<G4double>(phantom.voxelsY),
                            half[2] * static_cast<G4double>(phantom.voxelsZ)};
  const G4String containerName = options.name + "Container";
  auto* containerLogical = new G4LogicalVolume(new G4Box(containerName, wall[0], wall[1], wall[2]),
                                               filling, containerName);
  // The G4Transform3D form turns the box itself and then shifts it, which is the mapping
  // VoxelCentre applies and CopyNoAt inverts. The constructor taking a rotation pointer would
  // expect the inverse rotation.
  geometry->container = new G4PVPlacement(G4Transform3D(geometry->rotation, geometry->translation),
                                          containerLogical, containerName, mother, false, 0);
  // The voxel counts and half widths have to be set on the parameterisation before this, as the
  // container's walls are worked out from them.
  parameterisation->BuildContainerSolid(geometry->container);
  parameterisation->CheckVoxelsFillContainer(wall[0], wall[1], wall[2]);

  const G4String voxelName = options.name + "Voxel";
  auto* voxelLogical =
      new G4LogicalVolume(new G4Box(voxelName, half[0], half[1], half[2]), filling, voxelName);
  auto* voxelsPlaced =
      new G4PVParameterised(voxelName, voxelLogical, containerLogical, kUndefined,
                            static_cast<G4int>(phantom.VoxelCount()), parameterisation);
  // Marks the voxels as a regular structure, which lets Geant4 use its regular navigation for
  // them.
  voxelsPlaced->SetRegularStructureId(1);
  geometry->voxels = voxelsPlaced;
  return geometry;
}

// Mirrors the layer and keeps the position within it. For 2 x 3 x 4 voxels a layer holds 6: copy 7
// is place 1 of layer 1 and becomes (4 - 1 - 1) * 6 + 1 = 13, and 13 gives 7 again. The copy
// number isn't checked, so it must lie in the grid.
std::size_t DicomPhantomGeometry::VoxelOffsetOf(G4int copyNo) const
{
  const auto copy = static_cast<std::size_t>(copyNo);
  if (!layersReversed) {
    return copy;
  }
  const std::size_t layer = counts[0] * counts[1];
  return (counts[2] - 1 - copy / layer) * layer + copy % layer;
}

G4int DicomPhantomGeometry::CopyNoOf(std::size_t voxelOffset) const
{
  // Reversing the layers is its own inverse.
  return static_cast<G4int>(VoxelOffsetOf(static_cast<G4int>(voxelOffset)));
}

G4int DicomPhantomGeometry::CopyNoAt(const G4ThreeVector& motherPoint) const
{
  const G4ThreeVector local = rotation.inverse() * (motherPoint - translation);
  std::size_t index[3] = {0, 0, 0};
  for (int axis = 0; axis < 3; ++axis) {
    const G4double count = static_cast<G4double>(counts[axis]);
    // Counts voxel widths from the lower wall. With 4 voxels of half width 1, local -3 gives 0.5
    // and so index 0, while the upper wall at 4 gives index 4, which is outside. A lower wall
    // therefore belongs to the grid and an upper one doesn't.
    const G4double position =
        std::floor((local[axis] + count * halves[axis]) / (2. * halves[axis]));
    // Written as a negation so that a NaN coordinate also ends as -1, before the cast to an
    // unsigned index.
    if (!(position >= 0. && position < count)) {
      return -1;
    }
    index[axis] = static_cast<std::size_t>(position);
  }
  // x runs fastest, then y, then z. This is a copy number; VoxelOffsetOf turns it into an offset
  // in the phantom's arrays.
  return static_cast<G4int>((index[2] * counts[1] + index[1]) * counts[0] + index[0]);
}

// Splits the copy number in the order CopyNoAt composes it and returns the centre in the mother's
// frame. No layer reversal is needed, since copy numbers already follow the container's local
// axes.
G4ThreeVector DicomPhantomGeometry::VoxelCentre(G4int copyNo) const
{
  const auto copy = static_cast<std::size_t>(copyNo);
  const std::size_t index[3] = {copy % counts[0], copy / counts[0] % counts[1],
                                copy / (counts[0] * counts[1])};
  G4ThreeVector local;
  for (int axis = 0; axis < 3; ++axis) {
    // Index 0 of 4 voxels with half width 1 gives 1 - 4 = -3, and index 3 gives 7 - 4 = 3.
    local[axis] = static_cast<G4double>(2 * index[axis] + 1) * halves[axis] -
                  static_cast<G4double>(counts[axis]) * halves[axis];
  }
  return rotation * local + translation;
}
