/*
 * Collects the slices of a merged phantom one at a time, then sorts them and sets the phantom's Z
 * extent. Offer() checks a slice against what was kept so far, and Keep() appends its parts to
 * vectors that share one index per slice. Stack() must run after the last offer and before
 * PlaceLayers(), which takes the first and last entries as the lowest and highest.
 * TakeSidecarSlices() empties one of the shared vectors, so it belongs after PlaceLayers().
 */
#include "convert/DicomMergeStack.hh"

#include <algorithm>
#include <utility>

#include "convert/DicomLayerSpacing.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// The indices of `values` in ascending order of their values.
std::vector<std::size_t> AscendingOrder(const std::vector<G4double>& values)
{
  // Indices are sorted instead of the values, so that one order can be applied to several vectors:
  // the values 5, -1, 2 give 1, 2, 0, the old index for each new place.
  std::vector<std::size_t> order(values.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&values](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  return order;
}

// Moves the elements rather than copying them, as the tables are unique_ptrs. `order` must hold
// each index once: an index named twice would put a moved-from element in the second place.
template <class Kept>
void InOrder(std::vector<Kept>& kept, const std::vector<std::size_t>& order)
{
  std::vector<Kept> stacked;
  stacked.reserve(kept.size());
  for (const std::size_t i : order) {
    stacked.push_back(std::move(kept[i]));
  }
  kept = std::move(stacked);
}
}  // namespace

DicomMergeStack::Offered DicomMergeStack::Offer(Slice slice)
{
  if (!slice.notAxial.empty()) {
    return Refuse(slice.name, slice.notAxial);
  }
  const G4String shear = Empty() ? G4String() : ShearAgainst(firstOrigin, slice.origin);
  if (!shear.empty()) {
    return Refuse(slice.name, shear);
  }
  if (Empty()) {
    merged = slice.header;
    firstOrigin = slice.origin;
    Keep(std::move(slice));
    return {Verdict::Kept, {}};
  }
  const DicomPhantomZSliceHeader& header = slice.header;
  // A different image size costs only this slice: `merged` is left as it is and later slices can
  // still be kept.
  if (header.GetVoxelsX() != merged.GetVoxelsX() || header.GetVoxelsY() != merged.GetVoxelsY()) {
    // The sum is formed for its reports only.
    DicomPhantomZSliceHeader(merged).AddLayers(header, slice.name);
    G4ExceptionDescription description;
    description << "slice " << slice.name << " has " << header.GetVoxelsY() << " rows and "
                << header.GetVoxelsX() << " columns, the merged phantom " << merged.GetVoxelsY()
                << " rows and " << merged.GetVoxelsX()
                << " columns: the slice is left out of ALL.tvox and ALL.tvoxb";
    DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kSliceLeftOutOfTheMerge, JustWarning,
                       description);
    return {Verdict::LeftOut, description.str()};
  }
  const std::vector<G4String> misfits = merged.AddLayers(header, slice.name);
  if (!misfits.empty()) {
    return {Verdict::Refused, misfits.front() + ": ALL.tvox and ALL.tvoxb are not written"};
  }
  Keep(std::move(slice));
  return {Verdict::Kept, {}};
}

// Oblique or tilted slices stack into a sheared or turned volume, not the
// box of voxels the merged files describe.
DicomMergeStack::Offered DicomMergeStack::Refuse(const G4String& name, const G4String& reason)
{
  const G4String why = "slice " + name + " can't be merged: " + reason +
                       ", so the stack is no box of voxels: ALL.tvox and ALL.tvoxb are not "
                       "written (convert each slice on its own without --merge, in the image's "
                       "axes, or resample the series to axial slices first with a tool such as "
                       "plastimatch resample)";
  DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kSliceNotAxial, FatalException,
                     why.c_str());
  return {Verdict::Refused, why};
}

void DicomMergeStack::Keep(Slice slice)
{
  // The name and Z are read before the sidecar entry is moved away. A slice without a table adds
  // none, so `tables` may be shorter than the other vectors.
  names.push_back(slice.name);
  centres.push_back(slice.sidecar.z);
  sidecarSlices.push_back(std::move(slice.sidecar));
  if (slice.table) {
    tables.push_back(std::move(slice.table));
  }
}

std::vector<std::size_t> DicomMergeStack::Stack()
{
  const std::vector<std::size_t> order = AscendingOrder(centres);
  // Without a table for every slice, the indices in `order` would not fit `tables`.
  if (tables.size() == order.size()) {
    InOrder(tables, order);
  }
  InOrder(sidecarSlices, order);
  InOrder(names, order);
  InOrder(centres, order);
  if (!Resampled()) {
    return order;
  }
  // The order returned from here counts layers as KeepLayer() got them, not slices.
  const std::vector<std::size_t> layerOrder = AscendingOrder(layers);
  InOrder(layers, layerOrder);
  return layerOrder;
}

void DicomMergeStack::KeepLayer(G4double z, G4double layerSpacing)
{
  layers.push_back(z);
  resampledSpacing = layerSpacing;
}

G4double DicomMergeStack::LowestLayerZ() const
{
  const std::vector<G4double>& placed = Resampled() ? layers : centres;
  // Searches instead of taking the front, so the answer also holds before Stack() has sorted.
  return placed.empty() ? 0. : *std::min_element(placed.begin(), placed.end());
}

G4String DicomMergeStack::PlaceLayers()
{
  // Layers at 0, 2 and 4 with a spacing of 2 give 3 voxels in Z from -1 to 5. `spacing` stays
  // unset on this path.
  if (Resampled()) {
    merged.SetVoxelsZ(static_cast<G4int>(layers.size()));
    merged.SetZMin(layers.front() - 0.5 * *resampledSpacing);
    merged.SetZMax(layers.back() + 0.5 * *resampledSpacing);
    return {};
  }
  std::vector<DicomStackedSlice> slices;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    slices.push_back({names[i], centres[i], sidecarSlices[i].thickness});
  }
  const DicomLayerLayout layout = LayOutLayers(slices);
  // Slices at 0, 2, 4 and 8 have a typical distance of 2, so the last step of 4 is a fault with
  // one slice missing, and the merged bounds are not touched.
  if (!layout.fault.empty()) {
    const G4String why =
        layout.fault +
        ": a phantom has one voxel height, so ALL.tvox and ALL.tvoxb are not written (resample "
        "the series to even layers with dicom-convert --z-spacing MM, convert each slice on its "
        "own without --merge, or resample the series first with a tool such as plastimatch "
        "resample)";
    DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kSlicesUnevenlySpaced,
                       FatalException, why.c_str());
    return why;
  }
  merged.SetZMin(layout.zMin);
  merged.SetZMax(layout.zMax);
  spacing = layout.spacing;
  return {};
}

std::vector<DicomSidecar::Slice> DicomMergeStack::TakeSidecarSlices()
{
  return std::move(sidecarSlices);
}

void DicomMergeStack::Clear()
{
  merged = DicomPhantomZSliceHeader();
  firstOrigin = std::nullopt;
  tables.clear();
  names.clear();
  centres.clear();
  sidecarSlices.clear();
  spacing.reset();
  layers.clear();
  resampledSpacing.reset();
}
