// A voxel phantom read back into memory: its material names, its voxel grid
// with the extents it fills, one material index and one density per voxel,
// and, when the sidecar "NAME.json" lies beside the phantom file, where the
// phantom lies in the DICOM patient frame of its series.
//
// ReadDicomVoxelPhantom reads every phantom the project writes
// (docs/file-formats.md): a text phantom file (NAME.tvox, ALL.tvox), a binary
// one (NAME.tvoxb, ALL.tvoxb), a sub-phantom file (phantom.tvoxp) and a
// folder whose "Data.dat" lists per-slice files, whose heads are stacked in
// ascending Z through DicomPhantomZSliceHeader's merge. Material names are
// read as they stand: they need not be Geant4 materials yet.
//
// The phantom frame is the frame of the text head's extents (real Z): voxel
// (x, y, z) fills [xMin + x*sx, xMin + (x+1)*sx) along X, and so on, with
// voxel row 0 the top row of the image and layer 0 the lowest Z. Voxels are
// stored x fastest, then y, then z: offset (z*ny + y)*nx + x.
//
// Held per voxel: a 16-bit material index and a float density (6 bytes).
#ifndef DicomVoxelPhantom_h
#define DicomVoxelPhantom_h 1

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DicomPhantomExport.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

// Where the phantom lies in the patient frame of its series, from its
// sidecar. The phantom's X axis (voxel column index) runs along
// rowDirection, Y (voxel row index) along columnDirection and Z (layer
// index) along sliceDirection; all three are unit vectors.
struct DicomPatientFrame
{
  // Patient-frame position (mm) of the centre of voxel (0, 0, 0).
  G4ThreeVector firstVoxelCentre;
  G4ThreeVector rowDirection;
  G4ThreeVector columnDirection;
  // rowDirection x columnDirection, the image's normal: layers follow one
  // another along it (the converter stacks slices by their position on it).
  G4ThreeVector sliceDirection;
  // Voxel sizes along X, Y and Z (mm).
  G4ThreeVector voxelSize;
  // The series' UIDs as the sidecar holds them; empty when it holds none.
  std::string seriesInstanceUID;
  std::string studyInstanceUID;
  std::string frameOfReferenceUID;
};

// A sub-phantom row whose inside voxels the file can't place: it lists fewer
// values than its first..last range holds (the solid is not convex along X
// there) and does not say which voxels of the range they are. The grid holds
// the whole row as outside the solid; the values are kept here, in file order.
struct DicomUnplacedRow
{
  std::size_t layer = 0;
  std::size_t row = 0;
  std::size_t first = 0;
  std::size_t last = 0;
  std::vector<std::uint16_t> materialIndices;
  std::vector<float> densities;
};

// Voxels that a geometry can't use, one entry per kind found: how many there
// are and where the first lies (its file, layer, row and column).
struct DICOM_PHANTOM_API DicomVoxelProblem
{
  enum class Kind
  {
    IndexPastMaterials,  // a material index at or past the material count
    OutsideCalibration,  // density -1: a CT number outside the calibration
  };
  Kind kind = Kind::IndexPastMaterials;
  std::size_t voxels = 0;
  std::string file;
  std::size_t layer = 0;
  std::size_t row = 0;
  std::size_t column = 0;
  // The first such voxel's material index and density.
  std::uint32_t materialIndex = 0;
  float density = 0.f;

  // "FILE: N voxels ... the first at layer L, row R, column C ..."
  std::string Text() const;
};

class DICOM_PHANTOM_API DicomVoxelPhantom
{
 public:
  // The material index of a voxel a sub-phantom does not hold (outside its
  // solid); its density is 0.
  static constexpr std::uint16_t kOutsideSolid = 0xFFFF;
  // The most materials a phantom may name.
  static constexpr std::size_t kMaximumMaterials = 65535;
  // The density the converter writes for a CT number outside its calibration.
  static constexpr float kOutsideCalibrationDensity = -1.f;

  std::vector<G4String> materialNames;
  std::size_t voxelsX = 0;
  std::size_t voxelsY = 0;
  std::size_t voxelsZ = 0;
  // Extents in the phantom frame (mm): the sidecar's full precision when
  // there is one, the head's otherwise.
  G4double xMin = 0., xMax = 0.;
  G4double yMin = 0., yMax = 0.;
  G4double zMin = 0., zMax = 0.;
  std::vector<std::uint16_t> materialIndices;
  std::vector<float> densities;  // g/cm3 (the calibration's unit)
  // Read from a sub-phantom file: the voxels it does not hold carry
  // kOutsideSolid. Its extents are centred on 0, as the file gives them.
  bool subPhantom = false;
  std::vector<DicomUnplacedRow> unplacedRows;
  std::optional<DicomPatientFrame> patientFrame;
  // The file each layer was read from (one entry for a single file, one per
  // slice for a folder), for reports.
  std::vector<std::string> layerFiles;

  std::size_t MaterialCount() const { return materialNames.size(); }
  std::size_t LayerVoxelCount() const { return voxelsX * voxelsY; }
  std::size_t VoxelCount() const { return voxelsX * voxelsY * voxelsZ; }
  std::size_t VoxelOffset(std::size_t x, std::size_t y, std::size_t z) const
  {
    return (z * voxelsY + y) * voxelsX + x;
  }

  G4ThreeVector VoxelSize() const;
  G4double LayerZMin(std::size_t layer) const;
  G4double LayerZMax(std::size_t layer) const;
  // Centre of voxel (x, y, z) in the phantom frame.
  G4ThreeVector VoxelCentre(std::size_t x, std::size_t y, std::size_t z) const;
  // The voxel holding a point of the phantom frame; none outside the grid.
  std::optional<std::array<std::size_t, 3>> VoxelAt(const G4ThreeVector& point) const;

  // Between the phantom frame and the patient frame: patient =
  // firstVoxelCentre + (x - xc)*rowDirection + (y - yc)*columnDirection +
  // (z - zc)*sliceDirection, (xc, yc, zc) the centre of voxel (0, 0, 0) in
  // the phantom frame. Both need the patient frame (the point comes back
  // unchanged without it).
  G4ThreeVector ToPatient(const G4ThreeVector& phantomPoint) const;
  G4ThreeVector ToPhantom(const G4ThreeVector& patientPoint) const;
  // The voxel holding a patient-frame point; none outside the grid or
  // without a patient frame.
  std::optional<std::array<std::size_t, 3>> VoxelAtPatient(const G4ThreeVector& point) const;

  // The voxels a geometry can't use, found by one pass over the voxels:
  // material indices past the material list (kOutsideSolid aside) and
  // densities of -1.
  std::vector<DicomVoxelProblem> Problems() const;
  // Reports each problem through G4Exception (FatalException, origin
  // "ReadDicomVoxelPhantom", code "Unusable voxels"); true when there is none.
  bool Check() const;
};

// Receives the voxels of a phantom file as they are read (VisitDicomVoxelPhantom).
class DICOM_PHANTOM_API DicomVoxelVisitor
{
 public:
  virtual ~DicomVoxelVisitor() = default;
  // Before the first voxel: the phantom's material names and voxel counts
  // (its extents may yet be replaced by the sidecar's).
  virtual void Head(const DicomVoxelPhantom& /*head*/) {}
  // One voxel the file holds: its material index and density.
  virtual void Voxel(std::uint16_t materialIndex, float density) = 0;
};

struct DicomVoxelReadOptions
{
  // Take the extents and the patient frame from the sidecar beside the file;
  // without, the head's extents stay and there is no patient frame.
  bool useSidecar = true;
  // Read the file as a text phantom whatever its name: a path to a folder, a
  // binary phantom and a sub-phantom's body are refused.
  bool textPhantomOnly = false;
};

// Reads the phantom at `path` (see the head of this file); reports every
// problem through G4Exception naming the file and where in it (origin
// "ReadDicomVoxelPhantom"; FatalException for what refuses the phantom,
// JustWarning for a sidecar that disagrees with the head beyond its
// rounding or can't be used). Empty when refused.
DICOM_PHANTOM_API std::optional<DicomVoxelPhantom> ReadDicomVoxelPhantom(const std::string& path);
// The same, the reports naming the file `fileName` (its name in the folder
// a tool works on, say).
DICOM_PHANTOM_API std::optional<DicomVoxelPhantom> ReadDicomVoxelPhantom(
    const std::string& path, const std::string& fileName,
    const DicomVoxelReadOptions& options = DicomVoxelReadOptions());

// Reads the phantom as ReadDicomVoxelPhantom does, with the same checks and
// reports, but hands its voxels to `visitor` instead of holding them, so
// that the memory taken does not grow with the phantom (a folder of slices
// excepted: it is stacked in memory first). The result is the phantom
// without voxels (its head, patient frame and a sub-phantom's unplaced
// rows). The visitor sees every voxel of a text or binary phantom in voxel
// order, and the inside voxels of a sub-phantom row by row, those of its
// unplaced rows last. Empty when refused: the visitor may have seen voxels
// before a value late in the file was found wrong.
DICOM_PHANTOM_API std::optional<DicomVoxelPhantom> VisitDicomVoxelPhantom(
    const std::string& path, const std::string& fileName, DicomVoxelVisitor& visitor,
    const DicomVoxelReadOptions& options = DicomVoxelReadOptions());

#endif
