// A voxel phantom placed in a Geant4 geometry in one call: the container
// box, the voxel box, the parameterisation (DicomPhantomParameterisation)
// and its regular-navigation placement (G4PVParameterised along kUndefined,
// regular structure id 1), with the materials of every voxel.
//
//   G4VPhysicalVolume* MyDetector::Construct()
//   {
//     ... world ...
//     auto phantom = ReadDicomVoxelPhantom("ALL.tvox");
//     geometry = DicomPhantomGeometry::Build(*phantom, worldLogical);
//     return worldPhysical;
//   }
//
// The container is placed in the mother volume in the phantom frame (the
// frame of the text head's extents: no rotation, its centre at the middle
// of the extents) or in the DICOM patient frame of the phantom's sidecar:
// rotated so that the voxel X, Y and Z axes run along the row, column and
// slice directions and moved so that voxel (0, 0, 0) is centred at the
// first voxel centre. A point given in patient coordinates (an isocentre)
// then lies in the voxel the scanner saw there.
//
// The copy number of a voxel is its offset in the phantom, (z*ny + y)*nx +
// x, except for a patient frame whose slice direction turns the axes
// left-handed (slices that ascend against row x column): Geant4 places no
// mirror images of a parameterised volume, so there the container's Z runs
// along row x column and its layers are the phantom's in reverse order
// (VoxelOffsetOf gives the phantom's offset of a copy number).
//
// Materials (the options below): each name is a material the host defined,
// one of the tissue materials file named, or a NIST material. By default
// every voxel keeps its own density within 1 %: the names' materials are
// derived per density bin (same composition, the bin's mean density, named
// e.g. "G4_LUNG_ICRP@0.294"), tens to hundreds of them for a CT; since
// neighbouring voxels then rarely share a material, skipping equal materials
// saves little. nominalDensities keeps one material per name at its own
// density, in the phantom's index order.
//
// The volumes, solids and materials belong to Geant4's stores; the object
// owns the parameterisation (and through it the voxels' material indices,
// 8 bytes per voxel) and must outlive the geometry's use. Build it once, on
// the master thread (in Construct()); the workers of a multi-threaded run
// share it. Problems are reported through G4Exception before any volume is
// made, and the result is then null: the voxels DicomVoxelPhantom::Check
// finds unusable (its reports), and an unknown material, a density that is
// not positive, a patient frame the phantom lacks or too many voxels
// (origin "DicomPhantomGeometry::Build", FatalErrorInArgument).
#ifndef DicomPhantomGeometry_h
#define DicomPhantomGeometry_h 1

#include <cstddef>
#include <memory>
#include <vector>

#include "DicomPhantomExport.hh"
#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class DicomPhantomParameterisation;
class DicomVoxelPhantom;
class G4LogicalVolume;
class G4Material;
class G4VPhysicalVolume;

struct DICOM_PHANTOM_API DicomPhantomGeometryOptions
{
  enum class Frame
  {
    Phantom,
    Patient,
  };
  Frame frame = Frame::Phantom;
  // One material per name at its nominal density, in place of the density
  // bins.
  G4bool nominalDensities = false;
  // Every voxel's density lies within this fraction of its material's.
  G4double densityTolerance = 0.01;
  G4bool skipEqualMaterials = true;
  // The material of the voxels a sub-phantom does not hold.
  G4String outsideMaterial = "G4_AIR";
  // A "DicomMaterials.txt" to define the tissue materials from first
  // (DefineDicomMaterials); none when empty.
  G4String tissueMaterialsFile;
  // The volumes are named NAME "Container" and NAME "Voxel".
  G4String name = "phantom";
};

class DICOM_PHANTOM_API DicomPhantomGeometry
{
 public:
  static std::unique_ptr<DicomPhantomGeometry> Build(
      const DicomVoxelPhantom& phantom, G4LogicalVolume* mother,
      const DicomPhantomGeometryOptions& options = DicomPhantomGeometryOptions());
  ~DicomPhantomGeometry();
  DicomPhantomGeometry(const DicomPhantomGeometry&) = delete;
  DicomPhantomGeometry& operator=(const DicomPhantomGeometry&) = delete;

  G4VPhysicalVolume* GetContainer() const { return container; }
  G4VPhysicalVolume* GetVoxels() const { return voxels; }
  DicomPhantomParameterisation* GetParameterisation() const { return parameterisation.get(); }
  // The parameterisation's materials (density bins, or one per name).
  const std::vector<G4Material*>& GetMaterials() const { return materials; }

  // The container's placement: a point q of its frame lies at
  // rotation*q + translation in the mother's.
  const G4RotationMatrix& GetRotation() const { return rotation; }
  const G4ThreeVector& GetTranslation() const { return translation; }

  // The phantom's voxel offset of a copy number, and back.
  std::size_t VoxelOffsetOf(G4int copyNo) const;
  G4int CopyNoOf(std::size_t voxelOffset) const;
  // The copy number of the voxel holding a point of the mother's frame;
  // -1 outside the phantom.
  G4int CopyNoAt(const G4ThreeVector& motherPoint) const;
  // The centre of a voxel in the mother's frame.
  G4ThreeVector VoxelCentre(G4int copyNo) const;

 private:
  DicomPhantomGeometry() = default;

  std::unique_ptr<DicomPhantomParameterisation> parameterisation;
  std::vector<G4Material*> materials;
  G4VPhysicalVolume* container = nullptr;
  G4VPhysicalVolume* voxels = nullptr;
  G4RotationMatrix rotation;
  G4ThreeVector translation;
  std::size_t counts[3] = {0, 0, 0};
  G4double halves[3] = {0., 0., 0.};
  G4bool layersReversed = false;
};

#endif
