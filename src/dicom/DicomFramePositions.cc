#include "dicom/DicomFramePositions.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>

#include "dicom/DicomGeometryValues.hh"
#include "dicom/DicomSlicePlacement.hh"

namespace
{
using Vector = std::array<G4double, 3>;

// The first frame's location along the normal, unset when the file gives
// neither a Slice Location nor an Image Position.
std::optional<G4double> FirstLocation(const DicomSliceAttributes& image)
{
  if (image.sliceLocation) {
    return image.sliceLocation;
  }
  return PlaceSlice(image).alongNormal;
}

// The frames' locations along the normal, or why there are none.
struct Locations
{
  std::vector<G4double> values;
  G4String refusal;
};

Locations FromVector(const std::optional<std::vector<G4double>>& vector, const char* name,
                     std::size_t frames)
{
  if (!vector) {
    return {{},
            G4String("its Frame Increment Pointer names ") + name +
                ", which the file does not hold as numbers"};
  }
  if (vector->size() != frames) {
    std::ostringstream why;
    why << name << " holds " << vector->size() << " values for " << frames << " frames";
    return {{}, why.str()};
  }
  return {*vector, {}};
}

Locations FromSpacing(const DicomSliceAttributes& image, std::size_t frames)
{
  const G4double spacing = image.spacingBetweenSlices.value_or(0.);
  if (!image.spacingBetweenSlices || !(spacing > 0.) || !std::isfinite(spacing)) {
    return {{},
            "it has neither a Frame Increment Pointer (0028,0009) to a vector of positions nor "
            "a positive Spacing Between Slices (0018,0088)"};
  }
  Locations locations;
  for (std::size_t k = 0; k < frames; ++k) {
    locations.values.push_back(static_cast<G4double>(k) * spacing);
  }
  return locations;
}

// Offsets from the first frame's location are made locations here.
Locations FromOffsets(Locations offsets, const DicomSliceAttributes& image)
{
  if (!offsets.refusal.empty()) {
    return offsets;
  }
  const std::optional<G4double> first = FirstLocation(image);
  if (!first) {
    return {{},
            "it has neither Slice Location (0020,1041) nor Image Position (Patient) (0020,0032) "
            "to count the frames' offsets from"};
  }
  for (G4double& value : offsets.values) {
    value += *first;
  }
  return offsets;
}

Locations LocationsOf(const DicomSliceAttributes& image, std::size_t frames)
{
  using namespace DicomTags;
  const unsigned int pointer = image.frameIncrementPointer.value_or(kSpacingBetweenSlices);
  if (pointer == kSliceLocationVector) {
    return FromVector(image.sliceLocationVector, "Slice Location Vector (0018,2005)", frames);
  }
  if (pointer == kGridFrameOffsetVector) {
    Locations offsets =
        FromVector(image.gridFrameOffsetVector, "Grid Frame Offset Vector (3004,000C)", frames);
    const G4bool relative = offsets.refusal.empty() && offsets.values.front() == 0.;
    return relative ? FromOffsets(offsets, image) : offsets;
  }
  if (pointer == kSpacingBetweenSlices) {
    return FromOffsets(FromSpacing(image, frames), image);
  }
  return {{},
          "its Frame Increment Pointer (0028,0009) names " + DicomTags::Text(pointer) +
              ", which does not place frames in space"};
}

// The attributes a functional group sets, over those of `frame`.
void Overlay(DicomSliceAttributes& frame, const DicomSliceAttributes& group)
{
  const auto over = [](auto& target, const auto& source) {
    if (source) {
      target = source;
    }
  };
  over(frame.imagePosition, group.imagePosition);
  over(frame.imageOrientation, group.imageOrientation);
  over(frame.pixelSpacing, group.pixelSpacing);
  over(frame.sliceThickness, group.sliceThickness);
  over(frame.rescaleIntercept, group.rescaleIntercept);
  over(frame.rescaleSlope, group.rescaleSlope);
  over(frame.unreadableGeometry, group.unreadableGeometry);
}

// A plan of no frame that says why (its other members keep their defaults).
DicomFramePlan Unplaced(const G4String& why)
{
  DicomFramePlan plan;
  plan.refusal = why;
  return plan;
}

DicomFramePlan EnhancedPlan(const DicomSliceAttributes& image)
{
  const DicomFunctionalGroups& groups = *image.functionalGroups;
  const auto frames = static_cast<std::size_t>(image.numberOfFrames.value_or(1));
  if (groups.perFrame.size() != frames) {
    std::ostringstream why;
    why << "its Per-frame Functional Groups Sequence (5200,9230) holds " << groups.perFrame.size()
        << " items for " << frames << " frames";
    return Unplaced(why.str());
  }
  DicomFramePlan plan;
  for (std::size_t k = 0; k < frames; ++k) {
    DicomSliceAttributes frame = image;
    frame.functionalGroups.reset();
    frame.numberOfFrames = 1;
    Overlay(frame, groups.shared);
    Overlay(frame, groups.perFrame[k]);
    const std::optional<G4double> location = PlaceSlice(frame).alongNormal;
    if (!frame.imagePosition || !location) {
      std::ostringstream why;
      why << "its functional groups give frame " << k + 1
          << " no Image Position (Patient) (0020,0032) along a slice normal";
      return Unplaced(why.str());
    }
    frame.sliceLocation = location;
    plan.frames.push_back(std::move(frame));
  }
  return plan;
}

// A frame whose own geometry can't be used (an unreadable value in its
// functional groups, a position that a huge spacing steps out of bounds)
// leaves the image unplaced.
DicomFramePlan Judged(DicomFramePlan plan)
{
  for (std::size_t k = 0; k < plan.frames.size(); ++k) {
    const G4String unusable = DicomGeometryValues::Unusable(plan.frames[k]);
    if (!unusable.empty()) {
      std::ostringstream why;
      why << "frame " << k + 1 << " is unusable: " << unusable;
      return Unplaced(why.str());
    }
  }
  return plan;
}

DicomSliceAttributes FrameOf(const DicomSliceAttributes& image, const Vector& normal,
                             G4double location, G4double firstLocation)
{
  DicomSliceAttributes frame = image;
  frame.numberOfFrames = 1;
  frame.sliceLocationVector.reset();
  frame.gridFrameOffsetVector.reset();
  frame.sliceLocation = location;
  if (image.imagePosition) {
    for (std::size_t i = 0; i < 3; ++i) {
      (*frame.imagePosition)[i] += (location - firstLocation) * normal[i];
    }
  }
  return frame;
}
}  // namespace

namespace DicomFramePositions
{
G4bool IsMultiFrame(const DicomSliceAttributes& image)
{
  return image.numberOfFrames.value_or(1) > 1 || image.functionalGroups != nullptr;
}

DicomFramePlan Plan(const DicomSliceAttributes& image, long bytesLeft)
{
  const G4int count = image.numberOfFrames.value_or(1);
  if (bytesLeft >= 0 &&
      static_cast<std::uint64_t>(std::max(count, 0)) > static_cast<std::uint64_t>(bytesLeft)) {
    std::ostringstream why;
    why << "its Number of Frames (0028,0008) is " << count << ", more than the " << bytesLeft
        << " bytes of the file from its first pixel can hold";
    return Unplaced(why.str());
  }
  if (image.functionalGroups) {
    return Judged(EnhancedPlan(image));
  }
  const auto frames = static_cast<std::size_t>(image.numberOfFrames.value_or(1));
  const std::optional<Vector> normal = SliceNormal(image);
  if (!normal) {
    return Unplaced(
        "its Image Orientation (Patient) (0020,0037) gives no slice normal to step along");
  }
  const Locations locations = LocationsOf(image, frames);
  if (!locations.refusal.empty()) {
    return Unplaced(locations.refusal);
  }
  if (locations.values.empty()) {
    return Unplaced("it holds no frame");
  }
  // Image Position is that of the first frame; the others are moved from it.
  const G4double first = locations.values.front();
  DicomFramePlan plan;
  plan.frames.reserve(frames);
  for (const G4double location : locations.values) {
    plan.frames.push_back(FrameOf(image, *normal, location, first));
  }
  return Judged(std::move(plan));
}

G4String FrameName(const G4String& sliceName, std::size_t frame)
{
  std::ostringstream name;
  name << sliceName << "_f" << std::setfill('0') << std::setw(4) << frame + 1;
  return name.str();
}
}  // namespace DicomFramePositions
