// Parameterisation of a regular grid of equal box voxels filling a container
// box: the voxel phantom. Voxel (ix, iy, iz) has copy number
// ix + Nx*iy + Nx*Ny*iz (x fastest) and its centre, in the container's frame,
// at (2*i + 1)*half - N*half along each axis.
//
// Call SetVoxelDimensions and SetNoVoxels before BuildContainerSolid, which
// fixes the container walls the voxel positions are measured from. The
// material index array is neither copied nor owned: it must hold one entry
// per voxel, in copy-number order, for as long as the parameterisation is
// used.
#ifndef G4PHANTOMPARAMETERISATION_HH
#define G4PHANTOMPARAMETERISATION_HH

#include <cstddef>
#include <vector>

#include "G4ThreeVector.hh"
#include "G4VPVParameterisation.hh"
#include "globals.hh"

class G4PhantomParameterisation : public G4VPVParameterisation
{
 public:
  G4PhantomParameterisation();
  ~G4PhantomParameterisation() override = default;

  // Voxel positions never involve a rotation.
  void ComputeTransformation(const G4int copyNo, G4VPhysicalVolume* pv) const override;
  // The single voxel box: the parameterised volume's own solid.
  G4VSolid* ComputeSolid(const G4int copyNo, G4VPhysicalVolume* pv) override;
  G4Material* ComputeMaterial(const G4int copyNo, G4VPhysicalVolume* currentVol,
                              const G4VTouchable* parentTouch = nullptr) override;

  // Voxel HALF widths.
  void SetVoxelDimensions(G4double halfx, G4double halfy, G4double halfz);
  void SetNoVoxels(std::size_t nx, std::size_t ny, std::size_t nz);
  void SetMaterials(std::vector<G4Material*>& mates) { fMaterials = mates; }
  void SetMaterialIndices(std::size_t* matInd) { fMaterialIndices = matInd; }

  void BuildContainerSolid(G4VPhysicalVolume* pPhysicalVol);
  void BuildContainerSolid(G4VSolid* pMotherSolid);

  // Reports (with the container's HALF lengths) when the voxels do not fill
  // the container: FatalException beyond the surface tolerance, a warning
  // beyond a quarter of it.
  void CheckVoxelsFillContainer(G4double contX, G4double contY, G4double contZ) const;

  // The voxel that holds a point given in the container's frame. A point on
  // the wall between two voxels belongs to the one the direction points into;
  // points outside the container are reported and taken to the nearest voxel.
  virtual G4int GetReplicaNo(const G4ThreeVector& localPoint, const G4ThreeVector& localDir);

  G4double GetVoxelHalfX() const { return fVoxelHalfX; }
  G4double GetVoxelHalfY() const { return fVoxelHalfY; }
  G4double GetVoxelHalfZ() const { return fVoxelHalfZ; }
  std::size_t GetNoVoxelsX() const { return fNoVoxelsX; }
  std::size_t GetNoVoxelsY() const { return fNoVoxelsY; }
  std::size_t GetNoVoxelsZ() const { return fNoVoxelsZ; }
  std::size_t GetNoVoxels() const { return fNoVoxels; }
  std::vector<G4Material*> GetMaterials() const { return fMaterials; }
  std::size_t* GetMaterialIndices() const { return fMaterialIndices; }
  G4VSolid* GetContainerSolid() const { return fContainerSolid; }

  G4ThreeVector GetTranslation(const G4int copyNo) const;

  // 0 when no index array has been set. An out-of-range copy number is
  // reported (FatalErrorInArgument) and gives 0.
  std::size_t GetMaterialIndex(std::size_t copyNo) const;
  std::size_t GetMaterialIndex(std::size_t nx, std::size_t ny, std::size_t nz) const;
  // The material of a voxel; an out-of-range copy number or material index
  // is reported (FatalErrorInArgument) and gives null.
  G4Material* GetMaterial(std::size_t copyNo) const;
  G4Material* GetMaterial(std::size_t nx, std::size_t ny, std::size_t nz) const;

  void ComputeVoxelIndices(const G4int copyNo, std::size_t& nx, std::size_t& ny,
                           std::size_t& nz) const;
  void CheckCopyNo(const G4long copyNo) const;

  G4bool SkipEqualMaterials() const { return fSkipEqualMaterials; }
  void SetSkipEqualMaterials(G4bool skip) { fSkipEqualMaterials = skip; }

 private:
  // True for a copy number of an existing voxel; otherwise reports it.
  G4bool AcceptSignedCopyNo(G4long copyNo) const;
  G4bool AcceptCopyNo(std::size_t copyNo) const;
  std::size_t CopyNoOf(std::size_t nx, std::size_t ny, std::size_t nz) const;
  G4int VoxelIndexAlong(G4double local, G4double direction, G4double wall, G4double half,
                        std::size_t nVoxels) const;

  G4double fVoxelHalfX = 0.;
  G4double fVoxelHalfY = 0.;
  G4double fVoxelHalfZ = 0.;
  std::size_t fNoVoxelsX = 0;
  std::size_t fNoVoxelsY = 0;
  std::size_t fNoVoxelsZ = 0;
  std::size_t fNoVoxelsXY = 0;
  std::size_t fNoVoxels = 0;
  std::vector<G4Material*> fMaterials;
  std::size_t* fMaterialIndices = nullptr;
  G4VSolid* fContainerSolid = nullptr;
  G4double fContainerWallX = 0.;
  G4double fContainerWallY = 0.;
  G4double fContainerWallZ = 0.;
  G4double kCarTolerance;
  G4bool fSkipEqualMaterials = true;
};

#endif
