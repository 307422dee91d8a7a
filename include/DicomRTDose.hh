// A dose grid as DICOM RT Dose (written through GDCM, read by the
// converter's own element reader), and as a volume file.
//
// The RT Dose is one multi-frame image on the grid: a frame per slice of
// voxels, Image Position (Patient) the centre of the first voxel, Image
// Orientation (Patient) the grid's row and column directions, Pixel Spacing
// its row then column spacing, and Grid Frame Offset Vector the frames'
// distances from the first along the image normal (0, dz, 2dz, ...). Pixels
// are unsigned 16-bit, the dose being pixel x Dose Grid Scaling (Dose Units
// GY, Dose Type PHYSICAL): each voxel's dose within 1/130000 of the largest.
// Dose Summation Type is PLAN, with a Referenced RT Plan Sequence, when the
// options name the plan the dose was computed for; without one it is
// PLAN_OVERVIEW, the one term DICOM defines for a dose that references no
// plan or treatment record (a simulated beam is not a plan's delivery). The uncertainty, when the
// grid has one, is a second RT Dose beside it in the same series ("NAME-uncertainty.dcm" for
// "NAME.dcm"): the same grid, Dose Type ERROR (DICOM's "physical dose
// uncertainty"), one standard deviation in Gy.
//
// Both take the CT's Study Instance UID and Frame of Reference UID from the
// grid's reference, so that a planning system loads the dose on that CT;
// each file gets its own SOP Instance UID and the pair a new series. A grid
// without those UIDs is refused (origin "WriteDicomRTDose", code "Missing
// UID"), unless the options ask for new ones: such a dose has a study and
// frame of its own and needs to be registered to the CT by hand.
#ifndef DicomRTDose_h
#define DicomRTDose_h 1

#include <optional>
#include <string>

#include "DicomDoseGrid.hh"
#include "DicomPhantomExport.hh"
#include "DicomVolumeFile.hh"

struct DicomRTDoseOptions
{
  // The RT Plan (or RT Ion Plan) the dose was computed for: its SOP Class
  // and SOP Instance UIDs; none when empty.
  std::string referencedPlanClassUID = "1.2.840.10008.5.1.4.1.1.481.5";
  std::string referencedPlanInstanceUID;
  // Dose Comment (3004,0006), at most 64 characters; Series Description.
  std::string comment;
  std::string seriesDescription = "Simulated dose";
  // A grid without the CT's study or frame of reference gets new UIDs in
  // place of being refused.
  bool newUIDsWhenMissing = false;
};

// "DIR/NAME-uncertainty.dcm" for "DIR/NAME.dcm" (and for a NAME without
// ".dcm", NAME-uncertainty.dcm).
DICOM_PHANTOM_API std::string DicomRTDoseUncertaintyPath(const std::string& dosePath);

// Writes the dose to `path` and, when the grid has an uncertainty, the
// uncertainty to DicomRTDoseUncertaintyPath(path). Each file is written under
// a temporary name and renamed when complete. False, with a report naming
// the file and why, when the grid can't be written (no voxels, a dose that
// is negative or not finite, frames not along the image normal, more than
// 65535 rows or columns) or a file fails.
DICOM_PHANTOM_API bool WriteDicomRTDose(const std::string& path, const DicomDoseGrid& grid,
                                        const DicomRTDoseOptions& options = {});

// Reads an RT Dose back as a dose grid (dose = pixel x Dose Grid Scaling),
// with its study, frame of reference and patient; with the uncertainty of
// DicomRTDoseUncertaintyPath(path) when that file exists (it must be an RT
// Dose of Dose Type ERROR on the same grid). Reads single- and multi-frame
// RT Doses of 16 or 32 bits whose frames are evenly spaced along the
// normal. Empty, with a report (origin "ReadDicomRTDose") naming the file
// and what is wrong, otherwise.
DICOM_PHANTOM_API std::optional<DicomDoseGrid> ReadDicomRTDose(const std::string& path);

// The dose (or its uncertainty) as a volume file of 32-bit floats, Gy.
DICOM_PHANTOM_API bool WriteDicomDoseVolume(const std::string& path, DicomVolumeFormat format,
                                            const DicomDoseGrid& grid, bool uncertainty = false);

#endif
