#include "convert/DicomMergeStack.hh"

#include <algorithm>
#include <utility>

#include "convert/DicomLayerSpacing.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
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
  names.push_back(slice.name);
  centres.push_back(slice.sidecar.z);
  sidecarSlices.push_back(std::move(slice.sidecar));
  if (slice.table) {
    tables.push_back(std::move(slice.table));
  }
}

std::vector<std::size_t> DicomMergeStack::Stack()
{
  std::vector<std::size_t> order(centres.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [this](std::size_t a, std::size_t b) { return centres[a] < centres[b]; });
  if (tables.size() == order.size()) {
    InOrder(tables, order);
  }
  InOrder(sidecarSlices, order);
  InOrder(names, order);
  InOrder(centres, order);
  return order;
}

G4String DicomMergeStack::PlaceLayers()
{
  std::vector<DicomStackedSlice> slices;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    slices.push_back({names[i], centres[i], sidecarSlices[i].thickness});
  }
  const DicomLayerLayout layout = LayOutLayers(slices);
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
}
