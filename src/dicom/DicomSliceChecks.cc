#include "dicom/DicomSliceChecks.hh"

#include <cmath>
#include <initializer_list>

#include "dicom/DicomSliceRefusal.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
void WarnAboutMissingAttributes(const G4String& fileName, const DicomSliceAttributes& attributes,
                                const DicomSliceGeometry& used)
{
  struct Required
  {
    G4bool given;
    const char* name;
    G4double kept;
  };
  const Required required[] = {
      {attributes.rows.has_value(), "Rows (0028,0010)", static_cast<G4double>(used.rows)},
      {attributes.columns.has_value(), "Columns (0028,0011)", static_cast<G4double>(used.columns)},
      {attributes.sliceThickness || used.zFromNeighbours, "Slice Thickness (0018,0050)",
       used.sliceThickness},
      // Image Position places a slice without Slice Location.
      {attributes.sliceLocation || attributes.imagePosition,
       "Slice Location (0020,1041) or Image Position (Patient) (0020,0032)", used.sliceLocation}};
  for (const Required& attribute : required) {
    if (!attribute.given) {
      G4ExceptionDescription description;
      description << fileName << " has no " << attribute.name << ": the value " << attribute.kept
                  << " of the previous slice (or the default) is used";
      DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kMissingAttribute, JustWarning,
                         description);
    }
  }
}

// A file without Modality is converted as a CT slice: hand-made and older
// files often lack it.
void WarnAboutMissingModality(const G4String& fileName, const DicomSliceAttributes& attributes)
{
  if (!ModalityMissing(attributes)) {
    return;
  }
  G4ExceptionDescription description;
  description << fileName << " has no Modality (0008,0060): it is taken as a CT slice";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kMissingAttribute, JustWarning,
                     description);
}

// Pixels are read as 8-bit values or, for any other Bits Allocated, as
// 16-bit ones: a width other than 16 (0, 12...) must not pass unsaid (wider
// ones are refused before).
void WarnAboutPixelWidth(const G4String& fileName, short bitsAllocated)
{
  if (bitsAllocated == 8 || bitsAllocated == 16) {
    return;
  }
  G4ExceptionDescription description;
  description << fileName << ": Bits Allocated (0028,0100) is " << bitsAllocated
              << ", not 8 or 16: its pixels are read as 16-bit signed values";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kUnusualPixelWidth, JustWarning,
                     description);
}

struct AxisExtent
{
  G4bool given;  // the axis has voxels
  const char* axis;
  const char* source;  // what it is computed from, for the report
  G4double low;
  G4double high;
};

// A size that is not positive or not a number gives a phantom that looks
// whole but has no usable extent: the slice is refused. The file's own
// values have been judged before (DicomGeometryValues), so what is left here
// is a value kept from before, such as the thickness 0 of a first slice
// without Slice Thickness (whose absence has a warning of its own).
G4bool RefuseUnusableExtents(const G4String& fileName, std::initializer_list<AxisExtent> extents)
{
  for (const AxisExtent& extent : extents) {
    const G4bool usable =
        std::isfinite(extent.low) && std::isfinite(extent.high) && extent.low < extent.high;
    if (extent.given && !usable) {
      G4ExceptionDescription description;
      description << fileName << ": the phantom's extent along " << extent.axis << ", from "
                  << extent.low << " to " << extent.high << " (" << extent.source
                  << "), is not a finite, positive size: the slice is skipped";
      DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kUnusableGeometry, FatalException,
                         description);
      return false;
    }
  }
  return true;
}
}  // namespace

G4bool CheckSliceAttributes(const G4String& fileName, const DicomSliceAttributes& attributes,
                            const DicomSliceGeometry& used)
{
  WarnAboutMissingAttributes(fileName, attributes, used);
  WarnAboutMissingModality(fileName, attributes);
  WarnAboutPixelWidth(fileName, used.bitsAllocated);
  const G4double halfX = (used.pixelSpacingX * used.columns) / 2;
  const G4double halfY = (used.pixelSpacingY * used.rows) / 2;
  return RefuseUnusableExtents(
      fileName, {{used.columns > 0, "X", "Pixel Spacing (0028,0030) times Columns", -halfX, halfX},
                 {used.rows > 0, "Y", "Pixel Spacing (0028,0030) times Rows", -halfY, halfY},
                 {!used.zFromNeighbours, "Z", "the slice's Z and Slice Thickness (0018,0050)",
                  used.sliceLocation - used.sliceThickness / 2,
                  used.sliceLocation + used.sliceThickness / 2}});
}
