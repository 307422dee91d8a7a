#include "dicom/DicomSlicePlacement.hh"

#include <array>
#include <cmath>

#include "io/DicomVectors.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
using DicomVectors::Cross;
using DicomVectors::Dot;
using DicomVectors::Length;
using Vector = DicomVectors::Vector;

// The normal may lean this far from Z (its sideways part over its length,
// about 0.06 degrees) and the gantry tilt be this many degrees: scanners
// write axial orientations with rounding noise in the last digits.
constexpr G4double kAxialTolerance = 1e-3;
constexpr G4double kTiltTolerance = 0.01;

// A direction of unit length, unset when it has none.
std::optional<Vector> Unit(const Vector& v)
{
  const G4double length = Length(v);
  if (!std::isfinite(length) || length < kAxialTolerance) {
    return std::nullopt;
  }
  return Vector{v[0] / length, v[1] / length, v[2] / length};
}

// The unit normal of the orientation given, +Z without one; unset when the
// two directions are parallel, zero or not finite.
std::optional<Vector> UnitNormal(const DicomSliceAttributes& attributes)
{
  if (!attributes.imageOrientation) {
    return Vector{0., 0., 1.};
  }
  const std::array<G4double, 6>& o = *attributes.imageOrientation;
  return Unit(Cross({o[0], o[1], o[2]}, {o[3], o[4], o[5]}));
}

G4String NotAxialReason(const std::optional<Vector>& normal, G4double tilt)
{
  G4ExceptionDescription reason;
  if (!normal) {
    reason << "its Image Orientation (Patient) (0020,0037) gives no slice normal (the row and "
              "column directions are parallel or zero)";
  }
  else if (std::hypot((*normal)[0], (*normal)[1]) > kAxialTolerance) {
    // + 0. writes a negative zero as 0.
    reason << "it is not axial: its normal (" << (*normal)[0] + 0. << ", " << (*normal)[1] + 0.
           << ", " << (*normal)[2] + 0. << ") from Image Orientation (Patient) (0020,0037) is "
           << "not along Z";
  }
  else if (std::abs(tilt) > kTiltTolerance || !std::isfinite(tilt)) {
    reason << "its gantry is tilted by " << tilt << " degrees (Gantry/Detector Tilt (0018,1120))";
  }
  return reason.str();
}
}  // namespace

std::optional<std::array<G4double, 3>> SliceNormal(const DicomSliceAttributes& attributes)
{
  return UnitNormal(attributes);
}

DicomSlicePlacement PlaceSlice(const DicomSliceAttributes& attributes)
{
  const std::optional<Vector> normal = UnitNormal(attributes);
  DicomSlicePlacement placement;
  placement.notAxial = NotAxialReason(normal, attributes.gantryTilt.value_or(0.));
  if (attributes.imagePosition && normal) {
    placement.alongNormal = Dot(*attributes.imagePosition, *normal);
  }
  return placement;
}

G4bool DicomReversedLocations::FirstOf(const std::optional<G4String>& seriesInstanceUID)
{
  return told.insert(seriesInstanceUID.value_or(G4String())).second;
}

std::optional<G4double> SliceZOf(const DicomSliceAttributes& attributes,
                                 const DicomSlicePlacement& placement)
{
  if (!placement.alongNormal) {
    return attributes.sliceLocation;
  }
  const G4double projected = *placement.alongNormal;
  if (attributes.sliceLocation &&
      std::abs(*attributes.sliceLocation - projected) <= kSliceLocationTolerance) {
    return attributes.sliceLocation;
  }
  return projected;
}

G4double ChooseSliceZ(const G4String& fileName, const DicomSliceAttributes& attributes,
                      const DicomSlicePlacement& placement, G4double kept,
                      DicomReversedLocations& reversed)
{
  const std::optional<G4double> z = SliceZOf(attributes, placement);
  if (!z || !attributes.sliceLocation || *z == *attributes.sliceLocation) {
    return z.value_or(kept);
  }
  const G4double location = *attributes.sliceLocation;
  const G4double projected = *z;
  G4ExceptionDescription description;
  if (std::abs(location + projected) <= kSliceLocationTolerance) {
    if (!reversed.FirstOf(attributes.seriesInstanceUID)) {
      return projected;
    }
    description << fileName << ": Slice Location (0020,1041) " << location
                << " runs against the slice normal of Image Orientation (Patient) (0020,0037): "
                   "Image Position (Patient) (0020,0032) puts the slice at "
                << projected
                << " along the normal (a feet-first series often gives its Slice Locations so); "
                   "the slices are placed by Image Position, which is said once for the series";
  }
  else {
    description << fileName << ": Slice Location (0020,1041) " << location
                << " disagrees with Image Position (Patient) (0020,0032), which puts the slice "
                   "at "
                << projected << " along its normal: the slice is placed at " << projected;
  }
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kSliceLocationDisagrees, JustWarning,
                     description);
  return projected;
}

void WarnIfNotAxial(const G4String& fileName, const DicomSlicePlacement& placement)
{
  if (placement.notAxial.empty()) {
    return;
  }
  const G4String description = fileName + ": " + placement.notAxial +
                               ": its phantom files take the image's rows, columns and normal "
                               "as X, Y and Z, not the patient's axes";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kSliceNotAxial, JustWarning,
                     description.c_str());
}

DicomInPlaneOrigin InPlaneOrigin(const DicomSliceAttributes& attributes)
{
  if (!attributes.imagePosition) {
    return std::nullopt;
  }
  const std::array<G4double, 6> o =
      attributes.imageOrientation.value_or(std::array<G4double, 6>{1., 0., 0., 0., 1., 0.});
  const std::optional<Vector> row = Unit({o[0], o[1], o[2]});
  const std::optional<Vector> column = Unit({o[3], o[4], o[5]});
  if (!row || !column) {
    return std::nullopt;
  }
  const Vector& p = *attributes.imagePosition;
  return std::array<G4double, 2>{Dot(p, *row), Dot(p, *column)};
}

G4String ShearAgainst(const DicomInPlaneOrigin& first, const DicomInPlaneOrigin& slice)
{
  if (!first || !slice) {
    return {};
  }
  const G4double alongRow = (*slice)[0] - (*first)[0];
  const G4double alongColumn = (*slice)[1] - (*first)[1];
  if (std::hypot(alongRow, alongColumn) <= kInPlaneTolerance) {
    return {};
  }
  G4ExceptionDescription reason;
  reason << "its Image Position (Patient) (0020,0032) lies " << alongRow << " mm along the rows "
         << "and " << alongColumn << " mm along the columns off the first slice's, so the "
         << "slices are sheared (a gantry tilt, whether the files give it or not)";
  return reason.str();
}
