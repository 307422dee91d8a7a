/*
 * Decides whether a slice's geometry values can be used and words the reason when they can't.
 * Unusable reports a value that could not be read first, then the first failure among five numeric
 * checks. Each check returns an empty string for an absent or acceptable value, and otherwise
 * joins the attribute's name, tag and values from Named to the rule that was broken. An empty
 * string means "no fault" throughout.
 */
#include "dicom/DicomGeometryValues.hh"

#include <cmath>
#include <cstddef>
#include <sstream>

#include "dicom/DicomElementReader.hh"

namespace
{
using namespace DicomGeometryValues;

struct Attribute
{
  const char* name;
  const char* holds;  // what its value must be
};

// The default case serves Image Orientation, so a further tag passed to this function needs a case
// of its own or its messages will name the wrong attribute.
Attribute AttributeOf(unsigned int tag)
{
  switch (tag) {
    case DicomTags::kPixelSpacing:
      return {"Pixel Spacing", "one or two decimal numbers"};
    case DicomTags::kSliceThickness:
      return {"Slice Thickness", "a decimal number"};
    case DicomTags::kSliceLocation:
      return {"Slice Location", "a decimal number"};
    case DicomTags::kImagePosition:
      return {"Image Position (Patient)", "three decimal numbers"};
    case DicomTags::kGantryTilt:
      return {"Gantry/Detector Tilt", "a decimal number"};
    case DicomTags::kNumberOfFrames:
      return {"Number of Frames", "one whole number of at most 32 bits"};
    case DicomTags::kSpacingBetweenSlices:
      return {"Spacing Between Slices", "a decimal number"};
    default:
      return {"Image Orientation (Patient)", "six decimal numbers"};
  }
}

// "its NAME (GGGG,EEEE) is " and the values as the file lists them.
template <typename Values>
G4String Named(unsigned int tag, const Values& values)
{
  std::ostringstream text;
  // The default six digits would print 1000.0004 as 1000, and the message would then seem to
  // refuse a value that lies on the limit.
  text.precision(10);
  text << "its " << AttributeOf(tag).name << " " << DicomTags::Text(tag) << " is ";
  const char* separator = "";
  for (const G4double value : values) {
    text << separator << value;
    separator = "\\";
  }
  return text.str();
}

// Quotes the text as it was read, since there are no numbers to list.
G4String Unreadable(const DicomUnreadableValue& value)
{
  const Attribute attribute = AttributeOf(value.tag);
  return G4String("its ") + attribute.name + " " + DicomTags::Text(value.tag) + " is \"" +
         value.text + "\", not " + attribute.holds;
}

G4bool IsSize(G4double value)
{
  // Both limits are allowed. NaN fails every comparison and so counts as out of range, here and in
  // IsCoordinate.
  return value >= kSmallestSize && value <= kLargestSize;
}

G4bool IsCoordinate(G4double value)
{
  return std::abs(value) <= kLargestCoordinate;
}

G4String SizeRule(const char* what)
{
  std::ostringstream text;
  text << ": " << what << " must lie between " << kSmallestSize << " and " << kLargestSize << " mm";
  return text.str();
}

G4String CoordinateRule()
{
  std::ostringstream text;
  text << ": no part of a patient lies more than " << kLargestCoordinate
       << " mm from the origin of the patient frame";
  return text.str();
}

G4String SpacingFault(const std::optional<DicomPixelSpacing>& spacing)
{
  // One bad value is enough to refuse the pair, and the message lists both.
  if (!spacing || (IsSize(spacing->x) && IsSize(spacing->y))) {
    return {};
  }
  // In the file's order: row spacing, then column spacing.
  const G4double values[] = {spacing->y, spacing->x};
  return Named(DicomTags::kPixelSpacing, values) + SizeRule("a pixel spacing");
}

G4String ThicknessFault(const std::optional<G4double>& thickness)
{
  if (!thickness || IsSize(*thickness)) {
    return {};
  }
  const G4double values[] = {*thickness};
  return Named(DicomTags::kSliceThickness, values) + SizeRule("a slice thickness");
}

G4String LocationFault(const std::optional<G4double>& location)
{
  if (!location || IsCoordinate(*location)) {
    return {};
  }
  const G4double values[] = {*location};
  return Named(DicomTags::kSliceLocation, values) + CoordinateRule();
}

G4String PositionFault(const std::optional<std::array<G4double, 3>>& position)
{
  if (!position || (IsCoordinate((*position)[0]) && IsCoordinate((*position)[1]) &&
                    IsCoordinate((*position)[2]))) {
    return {};
  }
  return Named(DicomTags::kImagePosition, *position) + CoordinateRule();
}

G4bool IsUnitRightAngle(const std::array<G4double, 6>& o)
{
  const G4double row = o[0] * o[0] + o[1] * o[1] + o[2] * o[2];
  const G4double column = o[3] * o[3] + o[4] * o[4] + o[5] * o[5];
  const G4double dot = o[0] * o[3] + o[1] * o[4] + o[2] * o[5];
  // The square roots make the tolerance apply to lengths, not their squares: a row of length
  // 1.0008 passes, though its square, about 1.0016, would not. For 1, 0, 0, 0, 0.8, 0 the column's
  // length is 0.2 short of 1 and the test fails.
  return std::abs(std::sqrt(row) - 1) <= kOrientationTolerance &&
         std::abs(std::sqrt(column) - 1) <= kOrientationTolerance &&
         std::abs(dot) <= kOrientationTolerance;
}

G4String OrientationFault(const std::optional<std::array<G4double, 6>>& orientation)
{
  if (!orientation || IsUnitRightAngle(*orientation)) {
    return {};
  }
  std::ostringstream rule;
  rule << ": its row and column directions must be unit vectors at a right angle (within "
       << kOrientationTolerance << ")";
  return Named(DicomTags::kImageOrientation, *orientation) + rule.str();
}
}  // namespace

namespace DicomGeometryValues
{
G4String Unusable(const DicomSliceAttributes& attributes)
{
  // The checks below see only parsed numbers and pass over unset ones, so an unreadable value has
  // to be caught here. Gantry tilt, Number of Frames and Spacing Between Slices are judged in this
  // step alone.
  if (attributes.unreadableGeometry) {
    return Unreadable(*attributes.unreadableGeometry);
  }
  // All five checks run before the loop starts; their order in the list decides which fault is
  // reported. A slice with both spacing and thickness at 0 is refused for its Pixel Spacing.
  for (const G4String& fault :
       {SpacingFault(attributes.pixelSpacing), ThicknessFault(attributes.sliceThickness),
        LocationFault(attributes.sliceLocation), PositionFault(attributes.imagePosition),
        OrientationFault(attributes.imageOrientation)}) {
    if (!fault.empty()) {
      return fault;
    }
  }
  return {};
}
}  // namespace DicomGeometryValues
