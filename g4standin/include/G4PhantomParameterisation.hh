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
//
// A copy number outside the grid is reported (FatalErrorInArgument,
// "GeomNav0002") as Geant4 reports it. Geant4 then reads past its arrays;
// the stand-in gives a null material, material index 0 and a zero
// translation instead.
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

  void BuildContainerSolid(G4VPhysicalVolume* pPhysicalVol);
  void BuildContainerSolid(G4VSolid* pMotherSolid);

  // The voxel that holds a point given in the container's frame. Along each
  // axis the index is that of the voxel the point is in (measured from the
  // lower wall, one tolerance early); a point within a tolerance of a
  // voxel's lower wall that moves backwards belongs to the voxel before. An
  // index outside the grid is brought back into it, with a warning
  // ("GeomNav1002") only when the point is more than a tolerance away from
  // every upper wall, as Geant4 does.
  virtual G4int GetReplicaNo(const G4ThreeVector& localPoint, const G4ThreeVector& localDir);

  void SetMaterials(std::vector<G4Material*>& mates) { fMaterials = mates; }
  void SetMaterialIndices(std::size_t* matInd) { fMaterialIndices = matInd; }

  // Voxel HALF widths.
  void SetVoxelDimensions(G4double halfx, G4double halfy, G4double halfz);
  // The total is the product as std::size_t arithmetic gives it (Geant4
  // checks nothing here).
  void SetNoVoxels(std::size_t nx, std::size_t ny, std::size_t nz);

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

  G4bool SkipEqualMaterials() const { return bSkipEqualMaterials; }
  void SetSkipEqualMaterials(G4bool skip) { bSkipEqualMaterials = skip; }

  // 0 when no index array has been set.
  std::size_t GetMaterialIndex(std::size_t nx, std::size_t ny, std::size_t nz) const;
  std::size_t GetMaterialIndex(std::size_t copyNo) const;

  // A material index beyond the materials set is reported by the stand-in
  // (FatalErrorInArgument, "GeomNav0002") and gives null; Geant4 reads past
  // its list.
  G4Material* GetMaterial(std::size_t nx, std::size_t ny, std::size_t nz) const;
  G4Material* GetMaterial(std::size_t copyNo) const;

  // Reports (with the container's HALF lengths) when the voxels do not fill
  // the container: FatalException from a surface tolerance on, a warning
  // from a quarter of it.
  void CheckVoxelsFillContainer(G4double contX, G4double contY, G4double contZ) const;

 private:
  // The voxel indices of a copy number (after checking it).
  void ComputeVoxelIndices(const G4int copyNo, std::size_t& nx, std::size_t& ny,
                           std::size_t& nz) const;
  // Reports a copy number outside the grid.
  void CheckCopyNo(const G4long copyNo) const;

  // CheckCopyNo, answering whether the copy number is inside the grid.
  G4bool AcceptCopyNo(G4long copyNo) const;
  G4String ContainerName() const;
  // The index along one axis that GetReplicaNo gives, before it is brought
  // into the grid.
  G4int ReplicaIndexAlong(G4double local, G4double direction, G4double wall, G4double half,
                          std::size_t nVoxels) const;

 protected:
  G4double fVoxelHalfX = 0., fVoxelHalfY = 0., fVoxelHalfZ = 0.;
  std::size_t fNoVoxelsX = 0, fNoVoxelsY = 0, fNoVoxelsZ = 0;
  std::size_t fNoVoxelsXY = 0;
  std::size_t fNoVoxels = 0;
  std::vector<G4Material*> fMaterials;
  std::size_t* fMaterialIndices = nullptr;
  G4VSolid* fContainerSolid = nullptr;
  G4double fContainerWallX = 0., fContainerWallY = 0., fContainerWallZ = 0.;
  G4double kCarTolerance;
  G4bool bSkipEqualMaterials = true;
};

#endif
