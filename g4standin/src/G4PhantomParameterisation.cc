#include "G4PhantomParameterisation.hh"

#include <algorithm>
#include <cmath>
#include <limits>

#include "G4GeometryTolerance.hh"
#include "G4LogicalVolume.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"

namespace
{
template <class Number>
void ReportBadCopyNo(Number copyNo, std::size_t nVoxels)
{
  G4ExceptionDescription message;
  message << "Copy number is negative or too big! Copy number: " << copyNo
          << ", total number of voxels: " << nVoxels;
  G4Exception("G4PhantomParameterisation::CheckCopyNo()", "GeomNav0002", FatalErrorInArgument,
              message);
}

G4bool ProductFits(std::size_t a, std::size_t b)
{
  return a == 0 || b <= std::numeric_limits<std::size_t>::max() / a;
}
}  // namespace

G4PhantomParameterisation::G4PhantomParameterisation()
    : kCarTolerance(G4GeometryTolerance::GetInstance()->GetSurfaceTolerance())
{
}

void G4PhantomParameterisation::SetVoxelDimensions(G4double halfx, G4double halfy, G4double halfz)
{
  fVoxelHalfX = halfx;
  fVoxelHalfY = halfy;
  fVoxelHalfZ = halfz;
}

// Counts whose product does not fit a std::size_t cannot be numbered: they
// are reported and the grid is left empty.
void G4PhantomParameterisation::SetNoVoxels(std::size_t nx, std::size_t ny, std::size_t nz)
{
  if (!ProductFits(nx, ny) || !ProductFits(nx * ny, nz)) {
    G4ExceptionDescription message;
    message << "The number of voxels " << nx << " x " << ny << " x " << nz
            << " is too large to be numbered.";
    G4Exception("G4PhantomParameterisation::SetNoVoxels()", "GeomNav0002", FatalErrorInArgument,
                message);
    nx = ny = nz = 0;
  }
  fNoVoxelsX = nx;
  fNoVoxelsY = ny;
  fNoVoxelsZ = nz;
  fNoVoxelsXY = nx * ny;
  fNoVoxels = fNoVoxelsXY * nz;
}

void G4PhantomParameterisation::BuildContainerSolid(G4VPhysicalVolume* pPhysicalVol)
{
  if (pPhysicalVol == nullptr || pPhysicalVol->GetLogicalVolume() == nullptr) {
    G4Exception("G4PhantomParameterisation::BuildContainerSolid()", "GeomNav0002",
                FatalErrorInArgument,
                "The container volume given has no logical volume (or is null).");
    return;
  }
  BuildContainerSolid(pPhysicalVol->GetLogicalVolume()->GetSolid());
}

// The walls are where the voxel grid ends: the voxel counts and half widths
// must be set before, as the voxel positions are measured from them.
void G4PhantomParameterisation::BuildContainerSolid(G4VSolid* pMotherSolid)
{
  fContainerSolid = pMotherSolid;
  fContainerWallX = static_cast<G4double>(fNoVoxelsX) * fVoxelHalfX;
  fContainerWallY = static_cast<G4double>(fNoVoxelsY) * fVoxelHalfY;
  fContainerWallZ = static_cast<G4double>(fNoVoxelsZ) * fVoxelHalfZ;
}

void G4PhantomParameterisation::CheckVoxelsFillContainer(G4double contX, G4double contY,
                                                         G4double contZ) const
{
  const G4double diffX = contX - static_cast<G4double>(fNoVoxelsX) * fVoxelHalfX;
  const G4double diffY = contY - static_cast<G4double>(fNoVoxelsY) * fVoxelHalfY;
  const G4double diffZ = contZ - static_cast<G4double>(fNoVoxelsZ) * fVoxelHalfZ;
  const G4double worst = std::max({std::fabs(diffX), std::fabs(diffY), std::fabs(diffZ)});

  // A gap of more than a quarter of the surface tolerance between the voxels
  // and the container's surface is already large enough for the navigation
  // to notice.
  const G4double toleranceForWarning = 0.25 * kCarTolerance;
  const G4double toleranceForError = kCarTolerance;
  if (worst < toleranceForWarning) {
    return;
  }
  G4ExceptionDescription message;
  message << "Voxels do not fully fill the container: "
          << (fContainerSolid != nullptr ? fContainerSolid->GetName()
                                         : G4String("(container solid not built)"))
          << "\n        DiffX= " << diffX << "\n        DiffY= " << diffY
          << "\n        DiffZ= " << diffZ;
  if (worst >= toleranceForError) {
    message << "\n        Maximum difference allowed is: " << toleranceForError;
    G4Exception("G4PhantomParameterisation::CheckVoxelsFillContainer()", "GeomNav0002",
                FatalException, message);
  }
  else {
    message << "\n        Maximum difference without a warning is: " << toleranceForWarning;
    G4Exception("G4PhantomParameterisation::CheckVoxelsFillContainer()", "GeomNav1002", JustWarning,
                message);
  }
}

void G4PhantomParameterisation::ComputeTransformation(const G4int copyNo,
                                                      G4VPhysicalVolume* pv) const
{
  pv->SetTranslation(GetTranslation(copyNo));
}

G4VSolid* G4PhantomParameterisation::ComputeSolid(const G4int, G4VPhysicalVolume* pv)
{
  return pv->GetLogicalVolume()->GetSolid();
}

G4Material* G4PhantomParameterisation::ComputeMaterial(const G4int copyNo, G4VPhysicalVolume*,
                                                       const G4VTouchable*)
{
  if (!AcceptSignedCopyNo(copyNo)) {
    return nullptr;
  }
  return GetMaterial(static_cast<std::size_t>(copyNo));
}

G4ThreeVector G4PhantomParameterisation::GetTranslation(const G4int copyNo) const
{
  if (!AcceptSignedCopyNo(copyNo)) {
    return G4ThreeVector();
  }
  std::size_t nx = 0;
  std::size_t ny = 0;
  std::size_t nz = 0;
  ComputeVoxelIndices(copyNo, nx, ny, nz);
  return G4ThreeVector(static_cast<G4double>(2 * nx + 1) * fVoxelHalfX - fContainerWallX,
                       static_cast<G4double>(2 * ny + 1) * fVoxelHalfY - fContainerWallY,
                       static_cast<G4double>(2 * nz + 1) * fVoxelHalfZ - fContainerWallZ);
}

std::size_t G4PhantomParameterisation::GetMaterialIndex(std::size_t copyNo) const
{
  if (!AcceptCopyNo(copyNo) || fMaterialIndices == nullptr) {
    return 0;
  }
  return fMaterialIndices[copyNo];
}

std::size_t G4PhantomParameterisation::GetMaterialIndex(std::size_t nx, std::size_t ny,
                                                        std::size_t nz) const
{
  return GetMaterialIndex(CopyNoOf(nx, ny, nz));
}

G4Material* G4PhantomParameterisation::GetMaterial(std::size_t copyNo) const
{
  if (!AcceptCopyNo(copyNo)) {
    return nullptr;
  }
  const std::size_t index = GetMaterialIndex(copyNo);
  if (index >= fMaterials.size()) {
    G4ExceptionDescription message;
    message << "Material index " << index << " of voxel " << copyNo << " is beyond the "
            << fMaterials.size() << " materials set.";
    G4Exception("G4PhantomParameterisation::GetMaterial()", "GeomNav0002", FatalErrorInArgument,
                message);
    return nullptr;
  }
  return fMaterials[index];
}

G4Material* G4PhantomParameterisation::GetMaterial(std::size_t nx, std::size_t ny,
                                                   std::size_t nz) const
{
  return GetMaterial(CopyNoOf(nx, ny, nz));
}

void G4PhantomParameterisation::ComputeVoxelIndices(const G4int copyNo, std::size_t& nx,
                                                    std::size_t& ny, std::size_t& nz) const
{
  if (!AcceptSignedCopyNo(copyNo)) {
    nx = ny = nz = 0;
    return;
  }
  const auto voxel = static_cast<std::size_t>(copyNo);
  nx = voxel % fNoVoxelsX;
  ny = (voxel / fNoVoxelsX) % fNoVoxelsY;
  nz = voxel / fNoVoxelsXY;
}

void G4PhantomParameterisation::CheckCopyNo(const G4long copyNo) const
{
  if (copyNo < 0 || static_cast<std::size_t>(copyNo) >= fNoVoxels) {
    ReportBadCopyNo(copyNo, fNoVoxels);
  }
}

G4bool G4PhantomParameterisation::AcceptSignedCopyNo(G4long copyNo) const
{
  if (copyNo < 0) {
    ReportBadCopyNo(copyNo, fNoVoxels);
    return false;
  }
  return AcceptCopyNo(static_cast<std::size_t>(copyNo));
}

G4bool G4PhantomParameterisation::AcceptCopyNo(std::size_t copyNo) const
{
  if (copyNo >= fNoVoxels) {
    ReportBadCopyNo(copyNo, fNoVoxels);
    return false;
  }
  return true;
}

std::size_t G4PhantomParameterisation::CopyNoOf(std::size_t nx, std::size_t ny,
                                                std::size_t nz) const
{
  return nx + fNoVoxelsX * ny + fNoVoxelsXY * nz;
}

G4int G4PhantomParameterisation::GetReplicaNo(const G4ThreeVector& localPoint,
                                              const G4ThreeVector& localDir)
{
  const G4bool outside = std::fabs(localPoint.x()) > fContainerWallX + kCarTolerance ||
                         std::fabs(localPoint.y()) > fContainerWallY + kCarTolerance ||
                         std::fabs(localPoint.z()) > fContainerWallZ + kCarTolerance;
  if (outside) {
    G4ExceptionDescription message;
    message << "Point outside voxels! Local point " << localPoint << " lies beyond the walls ("
            << fContainerWallX << ", " << fContainerWallY << ", " << fContainerWallZ
            << "); the nearest voxel is taken.";
    G4Exception("G4PhantomParameterisation::GetReplicaNo()", "GeomNav1002", JustWarning, message);
  }
  const G4int ix =
      VoxelIndexAlong(localPoint.x(), localDir.x(), fContainerWallX, fVoxelHalfX, fNoVoxelsX);
  const G4int iy =
      VoxelIndexAlong(localPoint.y(), localDir.y(), fContainerWallY, fVoxelHalfY, fNoVoxelsY);
  const G4int iz =
      VoxelIndexAlong(localPoint.z(), localDir.z(), fContainerWallZ, fVoxelHalfZ, fNoVoxelsZ);
  return static_cast<G4int>(CopyNoOf(static_cast<std::size_t>(ix), static_cast<std::size_t>(iy),
                                     static_cast<std::size_t>(iz)));
}

// The index along one axis of the voxel holding a coordinate. A coordinate
// within the tolerance of a wall between two voxels belongs to the voxel the
// direction points into; the result is kept within the grid.
G4int G4PhantomParameterisation::VoxelIndexAlong(G4double local, G4double direction, G4double wall,
                                                 G4double half, std::size_t nVoxels) const
{
  if (nVoxels == 0 || !(half > 0.)) {
    return 0;
  }
  const G4double width = 2. * half;
  const G4double fromWall = local + wall;
  const G4double nearestWall = std::round(fromWall / width);
  G4double index = std::floor(fromWall / width);
  if (std::fabs(fromWall - nearestWall * width) < kCarTolerance) {
    index = direction < 0. ? nearestWall - 1. : nearestWall;
  }
  const auto last = static_cast<G4double>(nVoxels - 1);
  if (!(index > 0.)) {
    return 0;
  }
  return static_cast<G4int>(std::min(index, last));
}
