// Where a slice lies in the patient frame, from Image Position and
// Orientation (Patient) and Gantry/Detector Tilt.
//
// The slice normal is the cross product of the row and column directions;
// the slice's place along the stack is its Image Position projected on that
// normal. Without Image Orientation the image is taken as axial (normal +Z),
// as hand-made and older files are. A stack is a box of voxels only when its
// normal lies along Z and the gantry is not tilted: otherwise the phantom's
// axes are the image's own and the slices of a series are sheared or turned
// against one another.
#ifndef DicomSlicePlacement_h
#define DicomSlicePlacement_h 1

#include <array>
#include <optional>
#include <set>

#include "dicom/DicomSliceAttributes.hh"
#include "globals.hh"

struct DicomSlicePlacement
{
  // Image Position projected on the slice normal; unset without Image
  // Position (or with orientation vectors that give no normal).
  std::optional<G4double> alongNormal;
  // Why the slice is not part of a box of voxels; empty when it is axial and
  // untilted.
  G4String notAxial;
};

DicomSlicePlacement PlaceSlice(const DicomSliceAttributes& attributes);

// The unit normal of the slice, +Z without Image Orientation; unset when the
// orientation gives none.
std::optional<std::array<G4double, 3>> SliceNormal(const DicomSliceAttributes& attributes);

// The series whose Slice Location runs against their slice normal (the
// negative of Image Position along it, as feet-first series often give it)
// have been told about: that is said once per series, not per slice.
class DicomReversedLocations
{
 public:
  // True the first time for the series (by Series Instance UID; the files
  // without one are one series).
  G4bool FirstOf(const std::optional<G4String>& seriesInstanceUID);

 private:
  std::set<G4String> told;
};

// The Z the slice is given by its own attributes: Slice Location when it
// agrees with the projection of Image Position (or when there is no Image
// Position), else the projection; unset when the file holds neither.
std::optional<G4double> SliceZOf(const DicomSliceAttributes& attributes,
                                 const DicomSlicePlacement& placement);

// The Z the slice is given: Slice Location when it agrees with the
// projection of Image Position (or when there is no Image Position), the
// projection when Slice Location is absent or disagrees (a warning naming the
// file then; once per series in `reversed` where Slice Location runs against
// the normal), `kept` (the previous slice's) when the file has neither.
G4double ChooseSliceZ(const G4String& fileName, const DicomSliceAttributes& attributes,
                      const DicomSlicePlacement& placement, G4double kept,
                      DicomReversedLocations& reversed);

// A slice converted on its own may be oblique or tilted: its phantom is in
// the image's axes, which a warning naming the file says.
void WarnIfNotAxial(const G4String& fileName, const DicomSlicePlacement& placement);

// Image Position within the image plane: its components along the row and
// the column directions (axial without Image Orientation); unset without
// Image Position or with orientation vectors of no length.
using DicomInPlaneOrigin = std::optional<std::array<G4double, 2>>;
DicomInPlaneOrigin InPlaneOrigin(const DicomSliceAttributes& attributes);

// Why a slice does not line up with the first slice of a stack: its origin
// lies off the first one's within the image plane by more than
// kInPlaneTolerance, so that the stack is sheared (a gantry tilt, whether
// the files give it or not). Empty when it lines up or either is unknown.
G4String ShearAgainst(const DicomInPlaneOrigin& first, const DicomInPlaneOrigin& slice);

// Image Positions of one stack may differ by this much (mm) within the
// plane: rounding of their decimal strings, far below a pixel.
constexpr G4double kInPlaneTolerance = 0.1;

// How far Slice Location may lie from the projection of Image Position, in
// mm: both are decimal strings of a few significant digits.
constexpr G4double kSliceLocationTolerance = 0.01;

#endif
