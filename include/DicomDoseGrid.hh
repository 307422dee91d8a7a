// Dose on a phantom's voxels: one dose (Gy) per voxel of the phantom's grid,
// optionally with its uncertainty (one standard deviation, Gy), the grid
// placed in the DICOM patient frame of the CT the phantom was made from, and
// the CT's identifiers, so that the dose is written as an RT Dose
// (DicomRTDose.hh) or a volume file (DicomVolumeFile.hh) that lies on that
// CT in a planning system or viewer.
//
// Voxel offsets are those of the phantom files and of Geant4's phantom
// parameterisation (its copy number): (z * ny + y) * nx + x. A scorer that
// accumulates energy per copy number turns it into dose with DoseOfEnergy,
// from each voxel's own density and the voxel volume.
#ifndef DicomDoseGrid_h
#define DicomDoseGrid_h 1

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "DicomPhantomExport.hh"
#include "DicomVolumeGeometry.hh"

// The CT a dose belongs to, by its DICOM identifiers (empty: not known).
// The RT Dose takes the CT's study and frame of reference, so that a
// planning system finds the CT it lies on; the patient's name and ID are
// copied when known.
struct DicomDoseReference
{
  std::string studyInstanceUID;
  std::string frameOfReferenceUID;
  std::string seriesInstanceUID;  // the CT's series
  std::string patientName;
  std::string patientID;
};

class DICOM_PHANTOM_API DicomDoseGrid
{
 public:
  DicomDoseGrid() = default;
  // A grid of zero dose and no uncertainty.
  DicomDoseGrid(const DicomVolumeGeometry& geometry, const DicomDoseReference& reference);

  const DicomVolumeGeometry& Geometry() const { return geometry; }
  const DicomDoseReference& Reference() const { return reference; }
  void SetReference(const DicomDoseReference& to) { reference = to; }
  std::size_t VoxelCount() const { return dose.size(); }

  // Gy per voxel, by voxel offset.
  std::vector<double>& Dose() { return dose; }
  const std::vector<double>& Dose() const { return dose; }

  // One standard deviation of each voxel's dose (Gy); empty when the grid
  // has none.
  bool HasUncertainty() const { return !uncertainty.empty(); }
  std::vector<double>& Uncertainty() { return uncertainty; }
  const std::vector<double>& Uncertainty() const { return uncertainty; }
  // Gives the grid an uncertainty of zero in every voxel (kept if it has one).
  void EnableUncertainty();

  // The dose (Gy) of `energyMeV` deposited in a voxel of `densityGPerCm3`
  // and `volumeMm3`: 0 for a voxel of no mass (density 0 or less).
  static double DoseOfEnergy(double energyMeV, double densityGPerCm3, double volumeMm3);
  // The volume of one voxel, mm3.
  double VoxelVolume() const;

  // The largest dose, its voxel and that voxel's centre in the patient
  // frame; empty for a grid of no voxels.
  struct Maximum
  {
    double dose = 0.;
    std::size_t offset = 0;
    std::array<double, 3> centre{0., 0., 0.};
  };
  std::optional<Maximum> MaximumDose() const;

  // The patient-frame centre of the voxel at `offset`.
  std::array<double, 3> VoxelCentre(std::size_t offset) const;

 private:
  DicomVolumeGeometry geometry;
  DicomDoseReference reference;
  std::vector<double> dose;
  std::vector<double> uncertainty;
};

class DicomVoxelPhantom;

// The grid of a phantom read back (ReadDicomVoxelPhantom) in the patient
// frame of its sidecar; without a patient frame, in the phantom frame (its
// own voxel centres, the axes as directions).
DICOM_PHANTOM_API DicomVolumeGeometry DicomVolumeGeometryOf(const DicomVoxelPhantom& phantom);

// A grid of zero dose on a phantom's voxels, with the CT's UIDs of its
// sidecar (empty without one): what a scorer fills, copy number by copy
// number, and WriteDicomRTDose writes.
DICOM_PHANTOM_API DicomDoseGrid DicomDoseGridOn(const DicomVoxelPhantom& phantom);

// Whether two grids cover the same voxels: the same counts, and voxel
// sizes, first centres and directions within 1e-3 mm (what an RT Dose's
// decimal strings keep). Why not, in words, when they don't; empty when they do.
DICOM_PHANTOM_API std::string DicomDoseGridMismatch(const DicomVolumeGeometry& a,
                                                    const DicomVolumeGeometry& b);

// The dose of independent runs (batches) on one grid, taken together: the
// doses add up. The uncertainty of the sum adds the batches' own in
// quadrature when each batch has one; otherwise, with two or more batches
// of equal histories, it is estimated from their spread (the batch method:
// sqrt(K / (K - 1) * sum over batches of (D_i - mean)^2)); one batch
// without uncertainty gives a sum without. The batches must share their grid
// and frame of reference: a mismatch is reported (origin
// "SumDicomDoseGrids", naming the batch and what differs) and gives nothing.
DICOM_PHANTOM_API std::optional<DicomDoseGrid> SumDicomDoseGrids(
    const std::vector<DicomDoseGrid>& batches);

#endif
