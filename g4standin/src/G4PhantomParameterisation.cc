#include "G4PhantomParameterisation.hh"

#include <algorithm>
#include <cmath>

#include "G4GeometryTolerance.hh"
#include "G4LogicalVolume.hh"
#include "G4SolidHelpers.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"

namespace
{
// Brings a voxel index back into [0, nVoxels); true when it had to.
G4bool ClampIndex(G4int& index, std::size_t nVoxels)
{
  if (index < 0) {
    index = 0;
    return true;
  }
  if (index >= static_cast<G4int>(nVoxels)) {
    index = static_cast<G4int>(nVoxels) - 1;
    return true;
  }
  return false;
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

void G4PhantomParameterisation::SetNoVoxels(std::size_t nx, std::size_t ny, std::size_t nz)
{
  fNoVoxelsX = nx;
  fNoVoxelsY = ny;
  fNoVoxelsZ = nz;
  fNoVoxelsXY = nx * ny;
  fNoVoxels = nx * ny * nz;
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

  // A gap of a quarter of the surface tolerance between the voxels and the
  // container's surface is already large enough for the navigation to
  // notice.
  const G4double toleranceForWarning = 0.25 * kCarTolerance;
  const G4double toleranceForError = kCarTolerance;
  if (worst < toleranceForWarning) {
    return;
  }
  const G4bool isError = worst >= toleranceForError;
  // Geant4 indents the lines of the warning further than those of the error.
  const char* const indent = isError ? "        " : "          ";
  G4ExceptionDescription message;
  message << "Voxels do not fully fill the container: " << ContainerName() << G4endl << indent
          << "DiffX= " << diffX << G4endl << indent << "DiffY= " << diffY << G4endl << indent
          << "DiffZ= " << diffZ << G4endl << indent
          << "Maximum difference is: " << (isError ? toleranceForError : toleranceForWarning);
  if (isError) {
    G4Exception("G4PhantomParameterisation::CheckVoxelsFillContainer()", "GeomNav0002",
                FatalException, message);
  }
  else {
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
  // Geant4 checks the copy number here and again when it looks up the index.
  CheckCopyNo(copyNo);
  if (copyNo < 0) {
    CheckCopyNo(copyNo);
    return nullptr;
  }
  return GetMaterial(static_cast<std::size_t>(copyNo));
}

G4ThreeVector G4PhantomParameterisation::GetTranslation(const G4int copyNo) const
{
  // Geant4 checks the copy number here and again when it splits it.
  CheckCopyNo(copyNo);
  std::size_t nx = 0;
  std::size_t ny = 0;
  std::size_t nz = 0;
  ComputeVoxelIndices(copyNo, nx, ny, nz);
  if (copyNo < 0 || static_cast<std::size_t>(copyNo) >= fNoVoxels) {
    return G4ThreeVector();
  }
  return G4ThreeVector(static_cast<G4double>(2 * nx + 1) * fVoxelHalfX - fContainerWallX,
                       static_cast<G4double>(2 * ny + 1) * fVoxelHalfY - fContainerWallY,
                       static_cast<G4double>(2 * nz + 1) * fVoxelHalfZ - fContainerWallZ);
}

std::size_t G4PhantomParameterisation::GetMaterialIndex(std::size_t copyNo) const
{
  if (!AcceptCopyNo(static_cast<G4long>(copyNo)) || fMaterialIndices == nullptr) {
    return 0;
  }
  return fMaterialIndices[copyNo];
}

std::size_t G4PhantomParameterisation::GetMaterialIndex(std::size_t nx, std::size_t ny,
                                                        std::size_t nz) const
{
  return GetMaterialIndex(nx + fNoVoxelsX * ny + fNoVoxelsXY * nz);
}

G4Material* G4PhantomParameterisation::GetMaterial(std::size_t copyNo) const
{
  if (!AcceptCopyNo(static_cast<G4long>(copyNo))) {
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
  return GetMaterial(nx + fNoVoxelsX * ny + fNoVoxelsXY * nz);
}

void G4PhantomParameterisation::ComputeVoxelIndices(const G4int copyNo, std::size_t& nx,
                                                    std::size_t& ny, std::size_t& nz) const
{
  if (!AcceptCopyNo(copyNo)) {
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
    G4ExceptionDescription message;
    message << "Copy number is negative or too big!" << G4endl << "        Copy number: " << copyNo
            << G4endl << "        Total number of voxels: " << fNoVoxels;
    G4Exception("G4PhantomParameterisation::CheckCopyNo()", "GeomNav0002", FatalErrorInArgument,
                message);
  }
}

G4bool G4PhantomParameterisation::AcceptCopyNo(G4long copyNo) const
{
  CheckCopyNo(copyNo);
  return copyNo >= 0 && static_cast<std::size_t>(copyNo) < fNoVoxels;
}

G4String G4PhantomParameterisation::ContainerName() const
{
  // Geant4 needs the container built before these reports.
  return fContainerSolid != nullptr ? fContainerSolid->GetName() : G4String("(none)");
}

G4int G4PhantomParameterisation::GetReplicaNo(const G4ThreeVector& localPoint,
                                              const G4ThreeVector& localDir)
{
  const G4double beyondX = std::fabs(localPoint.x()) - fContainerWallX;
  const G4double beyondY = std::fabs(localPoint.y()) - fContainerWallY;
  const G4double beyondZ = std::fabs(localPoint.z()) - fContainerWallZ;
  // Geant4 names the point outside only when it is beyond the walls along
  // all three axes.
  if (beyondX > kCarTolerance && beyondY > kCarTolerance && beyondZ > kCarTolerance) {
    G4ExceptionDescription message;
    message << "Point outside voxels!" << G4endl << "        localPoint - " << localPoint
            << " - is outside container solid: " << ContainerName() << G4endl
            << "DIFFERENCE WITH PHANTOM WALLS X: " << beyondX << " Y: " << beyondY
            << " Z: " << beyondZ;
    G4Exception("G4PhantomParameterisation::GetReplicaNo()", "GeomNav0003", FatalErrorInArgument,
                message);
  }
  G4int nx =
      ReplicaIndexAlong(localPoint.x(), localDir.x(), fContainerWallX, fVoxelHalfX, fNoVoxelsX);
  G4int ny =
      ReplicaIndexAlong(localPoint.y(), localDir.y(), fContainerWallY, fVoxelHalfY, fNoVoxelsY);
  G4int nz =
      ReplicaIndexAlong(localPoint.z(), localDir.z(), fContainerWallZ, fVoxelHalfZ, fNoVoxelsZ);
  // Every axis is brought into the grid, whatever the others needed.
  G4bool corrected = ClampIndex(nx, fNoVoxelsX);
  corrected = ClampIndex(ny, fNoVoxelsY) || corrected;
  corrected = ClampIndex(nz, fNoVoxelsZ) || corrected;
  const G4bool farFromUpperWalls = std::fabs(localPoint.x() - fContainerWallX) > kCarTolerance &&
                                   std::fabs(localPoint.y() - fContainerWallY) > kCarTolerance &&
                                   std::fabs(localPoint.z() - fContainerWallZ) > kCarTolerance;
  if (corrected && farFromUpperWalls) {
    G4ExceptionDescription message;
    message << "Corrected the copy number! It was negative or too big" << G4endl
            << "          LocalPoint: " << localPoint << G4endl
            << "          LocalDir: " << localDir << G4endl
            << "          Voxel container size: " << fContainerWallX << " " << fContainerWallY
            << " " << fContainerWallZ << G4endl
            << "          LocalPoint - wall: " << localPoint.x() - fContainerWallX << " "
            << localPoint.y() - fContainerWallY << " " << localPoint.z() - fContainerWallZ;
    G4Exception("G4PhantomParameterisation::GetReplicaNo()", "GeomNav1002", JustWarning, message);
  }
  return nx + static_cast<G4int>(fNoVoxelsX) * ny + static_cast<G4int>(fNoVoxelsXY) * nz;
}

// Counted from the lower wall, shifted by one tolerance so that a point
// just below a voxel's lower wall already belongs to it. Within a tolerance
// times the voxel half width (Geant4's unit for it) above that wall, a
// point moving backwards belongs to the voxel before, and one at the upper
// end of the grid to the last voxel.
G4int G4PhantomParameterisation::ReplicaIndexAlong(G4double local, G4double direction,
                                                   G4double wall, G4double half,
                                                   std::size_t nVoxels) const
{
  const G4double position = (local + wall + kCarTolerance) / (half * 2.);
  G4int index = G4SolidHelpers::TruncateToInt(position);
  if (position - index < kCarTolerance * half) {
    if (direction < 0) {
      if (index != 0) {
        --index;
      }
    }
    else if (index == static_cast<G4int>(nVoxels)) {
      --index;
    }
  }
  return index;
}
