// Ordering the slices of a series and the warnings about the order: missing
// Slice Locations, duplicate positions, positions a merged run can't lay out
// as even layers, and slices whose grid differs from the first.
#include <algorithm>
#include <array>
#include <cmath>

#include "SeriesIndex.hh"
#include "convert/DicomLayerSpacing.hh"

namespace
{
// Positions closer than this are the same position (mm).
constexpr double kSameLocation = 1e-6;
// Warnings of one kind beyond this many are summed up in one line.
constexpr std::size_t kWarningsShownPerKind = 5;

// Adds the warnings of one kind, at most kWarningsShownPerKind of them and a
// line that counts the rest.
void AddWarnings(std::vector<std::string>& warnings, const std::vector<std::string>& ofOneKind,
                 const std::string& kind)
{
  const std::size_t shown = std::min(ofOneKind.size(), kWarningsShownPerKind);
  warnings.insert(warnings.end(), ofOneKind.begin(), ofOneKind.begin() + static_cast<long>(shown));
  if (ofOneKind.size() > shown) {
    warnings.push_back("... and " + std::to_string(ofOneKind.size() - shown) + " more slices " +
                       kind);
  }
}

bool LocationBefore(const SliceAttributes& a, const SliceAttributes& b)
{
  if (a.sliceLocation.has_value() != b.sliceLocation.has_value()) {
    return a.sliceLocation.has_value();
  }
  if (a.sliceLocation && *a.sliceLocation != *b.sliceLocation) {
    return *a.sliceLocation < *b.sliceLocation;
  }
  return a.name < b.name;
}

using Vector = std::array<double, 3>;

// The slice normal of the series: row x column cosines of the first slice
// that has an orientation (all slices of a series share it).
std::optional<Vector> SeriesNormal(const std::vector<SliceAttributes>& slices)
{
  for (const SliceAttributes& slice : slices) {
    if (slice.imageOrientation) {
      const std::array<double, 6>& c = *slice.imageOrientation;
      return Vector{c[1] * c[5] - c[2] * c[4], c[2] * c[3] - c[0] * c[5],
                    c[0] * c[4] - c[1] * c[3]};
    }
  }
  return std::nullopt;
}

// A slice and where it lies along the axis the series is ordered by.
struct PlacedSlice
{
  SliceAttributes slice;
  std::optional<double> at;
};

// Positions along the normal when every slice has an Image Position;
// otherwise the Slice Locations. `alongNormal` says which.
std::vector<PlacedSlice> Place(std::vector<SliceAttributes> slices, bool& alongNormal)
{
  const std::optional<Vector> normal = SeriesNormal(slices);
  alongNormal = normal && std::all_of(slices.begin(), slices.end(),
                                      [](const auto& s) { return s.imagePosition.has_value(); });
  std::vector<PlacedSlice> placed;
  for (SliceAttributes& slice : slices) {
    std::optional<double> at = slice.sliceLocation;
    if (alongNormal) {
      const Vector& p = *slice.imagePosition;
      at = p[0] * (*normal)[0] + p[1] * (*normal)[1] + p[2] * (*normal)[2];
    }
    placed.push_back({std::move(slice), at});
  }
  return placed;
}

bool PlacedBefore(const PlacedSlice& a, const PlacedSlice& b)
{
  if (a.at.has_value() != b.at.has_value()) {
    return a.at.has_value();
  }
  if (a.at && std::fabs(*a.at - *b.at) > kSameLocation) {
    return *a.at < *b.at;
  }
  return LocationBefore(a.slice, b.slice);
}

// "Slice Location 2.5" or "Image Position 2.5 along the slice normal".
std::string Where(bool alongNormal, double at)
{
  return alongNormal ? "Image Position " + NumberText(at) + " along the slice normal"
                     : "Slice Location " + NumberText(at);
}

void CheckMissingLocations(const std::vector<SliceAttributes>& slices, bool alongNormal,
                           std::vector<std::string>& warnings)
{
  std::vector<std::string> found;
  for (const SliceAttributes& slice : slices) {
    if (!slice.sliceLocation) {
      found.push_back(slice.name + " has no Slice Location (0020,1041): " +
                      (alongNormal ? "" : "listed after the located slices; ") +
                      "the converter would give it the location of the slice before it");
    }
  }
  AddWarnings(warnings, found, "without Slice Location");
}

// Neighbouring placed slices: duplicates, and positions that a merged run
// can't lay out as even layers (DicomLayerSpacing: a gap, uneven distances,
// a single slice without Slice Thickness), which it refuses unless the
// stack is resampled.
void CheckSpacing(const std::vector<PlacedSlice>& placed, bool alongNormal,
                  std::vector<std::string>& warnings)
{
  std::vector<std::string> duplicates;
  std::vector<DicomStackedSlice> stacked;
  for (std::size_t i = 0; i < placed.size() && placed[i].at; ++i) {
    stacked.push_back({placed[i].slice.name, *placed[i].at, placed[i].slice.sliceThickness});
    if (i > 0 && *placed[i].at - *placed[i - 1].at <= kSameLocation) {
      duplicates.push_back(placed[i - 1].slice.name + " and " + placed[i].slice.name + " share " +
                           Where(alongNormal, *placed[i].at));
    }
  }
  AddWarnings(warnings, duplicates,
              alongNormal ? "with a duplicate Image Position" : "with a duplicate Slice Location");
  if (!duplicates.empty() || stacked.empty()) {
    return;
  }
  const G4String fault = LayOutLayers(stacked).fault;
  if (!fault.empty()) {
    warnings.push_back(fault +
                       ": a merged run refuses the series (dicom-convert --z-spacing "
                       "resamples it)");
  }
}

template <typename T>
std::string ValueText(const std::optional<T>& value)
{
  return value ? NumberText(static_cast<double>(*value)) : std::string("none");
}

// Rows, Columns and Pixel Spacing of every slice against the first one: a
// merged run refuses slices whose grid differs.
void CheckGeometry(const std::vector<SliceAttributes>& slices, std::vector<std::string>& warnings)
{
  if (slices.empty()) {
    return;
  }
  std::vector<std::string> missing, differing;
  const SliceAttributes& first = slices.front();
  for (const SliceAttributes& slice : slices) {
    if (!slice.rows || !slice.columns || !slice.pixelSpacingX || !slice.pixelSpacingY) {
      missing.push_back(slice.name + " lacks Rows, Columns or Pixel Spacing (Rows " +
                        ValueText(slice.rows) + ", Columns " + ValueText(slice.columns) +
                        ", Pixel Spacing " + ValueText(slice.pixelSpacingY) + "\\" +
                        ValueText(slice.pixelSpacingX) + ")");
      continue;
    }
    if (&slice == &first) {
      continue;
    }
    std::string differences;
    auto compare = [&](const char* what, const auto& value, const auto& reference) {
      if (value != reference) {
        differences += std::string(differences.empty() ? "" : ", ") + what + " " +
                       ValueText(value) + " (first: " + ValueText(reference) + ")";
      }
    };
    compare("Rows", slice.rows, first.rows);
    compare("Columns", slice.columns, first.columns);
    compare("row spacing", slice.pixelSpacingY, first.pixelSpacingY);
    compare("column spacing", slice.pixelSpacingX, first.pixelSpacingX);
    if (!differences.empty()) {
      differing.push_back(slice.name + " differs from the first slice " + first.name + ": " +
                          differences + "; a merged run refuses it");
    }
  }
  AddWarnings(warnings, missing, "without Rows, Columns or Pixel Spacing");
  AddWarnings(warnings, differing, "whose grid differs from the first");
}
}  // namespace

OrderedSeries OrderSeries(std::vector<SliceAttributes> slices)
{
  OrderedSeries series;
  bool alongNormal = false;
  std::vector<PlacedSlice> placed = Place(std::move(slices), alongNormal);
  std::sort(placed.begin(), placed.end(), PlacedBefore);
  for (const PlacedSlice& each : placed) {
    series.slices.push_back(each.slice);
  }
  CheckMissingLocations(series.slices, alongNormal, series.warnings);
  CheckSpacing(placed, alongNormal, series.warnings);
  CheckGeometry(series.slices, series.warnings);
  if (alongNormal && !placed.empty()) {
    series.normalSpan = std::make_pair(*placed.front().at, *placed.back().at);
  }
  return series;
}
