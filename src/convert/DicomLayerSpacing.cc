#include "convert/DicomLayerSpacing.hh"

#include <algorithm>
#include <cmath>

#include "G4GeometryTolerance.hh"

namespace
{
// Positions are decimal strings that scanners round to 0.01 mm or finer,
// so a distance between two of them may be off by 0.01 mm; a slice placed
// 1 % of a layer off its true position shifts its tissue by far less than
// the partial-volume blur of the slice itself.
constexpr G4double kLeastSpacingTolerance = 0.01;
constexpr G4double kRelativeSpacingTolerance = 0.01;

// The distance most neighbouring slices are apart: the median of the
// distances (the lower one of an even count), which one gap or one odd
// distance does not move.
G4double TypicalDistance(const std::vector<DicomStackedSlice>& slices)
{
  std::vector<G4double> distances;
  for (std::size_t i = 1; i < slices.size(); ++i) {
    distances.push_back(slices[i].z - slices[i - 1].z);
  }
  const std::size_t middle = (distances.size() - 1) / 2;
  std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(middle),
                   distances.end());
  return distances[middle];
}

G4String Placed(const DicomStackedSlice& slice)
{
  G4ExceptionDescription text;
  text << slice.name << " (Z " << slice.z << ")";
  return text.str();
}

// Why two neighbouring slices break the series' spacing `typical`; empty
// when they keep it.
G4String DistanceFault(const DicomStackedSlice& lower, const DicomStackedSlice& upper,
                       G4double typical)
{
  // Each of the two positions may be off by the tolerance.
  const G4double distance = upper.z - lower.z;
  const G4double tolerance = 2 * SpacingTolerance(typical);
  if (std::abs(distance - typical) <= tolerance) {
    return {};
  }
  G4ExceptionDescription fault;
  fault << "slices " << Placed(lower) << " and " << Placed(upper) << " are " << distance
        << " mm apart where the series' slices are " << typical << " mm apart";
  const G4double steps = std::round(distance / typical);
  if (steps >= 2 && std::abs(distance - steps * typical) <= tolerance) {
    const auto missing = static_cast<long>(steps) - 1;
    fault << " (" << missing << (missing == 1 ? " slice is" : " slices are") << " missing)";
  }
  return fault.str();
}

// Why two neighbouring slices are one layer; empty when they are apart.
G4String SameZFault(const DicomStackedSlice& lower, const DicomStackedSlice& upper)
{
  if (upper.z - lower.z > SpacingTolerance(0.)) {
    return {};
  }
  G4ExceptionDescription fault;
  fault << "slices " << lower.name << " and " << upper.name << " lie at one Z, " << lower.z
        << " and " << upper.z;
  return fault.str();
}

// Why a slice lies off its layer's centre in the even stack from the first
// slice to the last (distances each within the tolerance that add up);
// empty when every slice lies on its layer.
G4String DriftFault(const std::vector<DicomStackedSlice>& slices, G4double spacing)
{
  const G4double tolerance = SpacingTolerance(spacing);
  for (std::size_t k = 1; k + 1 < slices.size(); ++k) {
    const G4double centre = slices.front().z + static_cast<G4double>(k) * spacing;
    if (std::abs(slices[k].z - centre) > tolerance) {
      G4ExceptionDescription fault;
      fault << "slice " << Placed(slices[k]) << " lies " << std::abs(slices[k].z - centre)
            << " mm off its layer's centre " << centre << " in the even spacing of " << spacing
            << " mm from slice " << Placed(slices.front()) << " to slice " << Placed(slices.back());
      return fault.str();
    }
  }
  return {};
}

// Half a layer beyond the outer slices' centres: half the spacing, or half
// the slices' common Slice Thickness where it is the spacing (so that the
// bounds are the ones the thickness gives, digit for digit).
G4double HalfLayer(const std::vector<DicomStackedSlice>& slices, G4double spacing)
{
  const std::optional<G4double> thickness = slices.front().thickness;
  const G4bool common =
      thickness && std::all_of(slices.begin(), slices.end(), [&](const DicomStackedSlice& slice) {
        return slice.thickness == thickness;
      });
  const G4double tolerance = G4GeometryTolerance::GetInstance()->GetRadialTolerance();
  return common && std::abs(*thickness - spacing) <= tolerance ? 0.5 * *thickness : 0.5 * spacing;
}

DicomLayerLayout SingleLayer(const DicomStackedSlice& slice)
{
  DicomLayerLayout layout;
  if (!slice.thickness) {
    layout.fault = "slice " + slice.name +
                   " is the only slice and has no Slice Thickness (0018,0050): its layer has no "
                   "height";
    return layout;
  }
  layout.zMin = slice.z - 0.5 * *slice.thickness;
  layout.zMax = slice.z + 0.5 * *slice.thickness;
  return layout;
}
}  // namespace

G4double SpacingTolerance(G4double spacing)
{
  return std::max(kLeastSpacingTolerance, kRelativeSpacingTolerance * std::abs(spacing));
}

DicomLayerLayout LayOutLayers(const std::vector<DicomStackedSlice>& slices)
{
  if (slices.size() == 1) {
    return SingleLayer(slices.front());
  }
  DicomLayerLayout layout;
  for (std::size_t i = 1; i < slices.size() && layout.fault.empty(); ++i) {
    layout.fault = SameZFault(slices[i - 1], slices[i]);
  }
  const G4double typical = TypicalDistance(slices);
  for (std::size_t i = 1; i < slices.size() && layout.fault.empty(); ++i) {
    layout.fault = DistanceFault(slices[i - 1], slices[i], typical);
  }
  const G4double spacing =
      (slices.back().z - slices.front().z) / static_cast<G4double>(slices.size() - 1);
  if (layout.fault.empty()) {
    layout.fault = DriftFault(slices, spacing);
  }
  const G4double half = HalfLayer(slices, spacing);
  layout.zMin = slices.front().z - half;
  layout.zMax = slices.back().z + half;
  layout.spacing = spacing;
  return layout;
}
