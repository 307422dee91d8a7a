// The slices kept for a merged phantom: their pixel tables, where each
// starts in Z, their sidecar entries and the merged header they add up to.
//
// A slice is offered and kept, left out (its image size differs from the
// stack's: the writers apply one size to every table) or refused (oblique
// or tilted, or sheared against the first slice: the merged phantom would be
// wrong, so the run must stop). Each verdict other than kept is reported
// here, and its reason given. Once every slice was offered, Stack() puts the
// tables in ascending Z, whatever order "Data.dat" lists them in, and gives
// that order; PlaceLayers() then sets the merged header's Z bounds from the
// slices' positions (DicomLayerSpacing), or refuses a stack whose slices are
// not evenly spaced (a gap would be a layer missing). A stack resampled
// along Z (DicomZResampler) keeps its slices for the checks and the sidecar
// and its layers apart: the layers then make the phantom. A slice
// may be offered without its table (a conversion run writes each kept
// slice's blocks as soon as it is read): the stack then keeps its place
// alone.
#ifndef DicomMergeStack_h
#define DicomMergeStack_h 1

#include <memory>
#include <optional>
#include <vector>

#include "DicomPhantomZSliceHeader.hh"
#include "DicomPixelTable.hh"
#include "dicom/DicomSlicePlacement.hh"
#include "globals.hh"
#include "sidecar/DicomSidecar.hh"

class DicomMergeStack
{
 public:
  // A slice as it is offered: its header (pixel counts, extents, material
  // names), where it lies within its plane, why it is not axial (empty when
  // it is), its sidecar entry and its table (or none).
  struct Slice
  {
    G4String name;
    DicomPhantomZSliceHeader header;
    DicomInPlaneOrigin origin;
    G4String notAxial;
    DicomSidecar::Slice sidecar;
    std::unique_ptr<DicomPixelTable> table;
  };

  enum class Verdict
  {
    Kept,
    LeftOut,
    Refused
  };
  struct Offered
  {
    Verdict verdict;
    G4String reason;  // empty when kept
  };

  Offered Offer(Slice slice);

  G4bool Empty() const { return centres.empty(); }
  std::size_t Size() const { return centres.size(); }
  // Some kept slice's table is held (in the slice source's pixel memory).
  G4bool HoldsTables() const { return !tables.empty(); }
  const DicomPhantomZSliceHeader& Header() const { return merged; }
  const std::vector<std::unique_ptr<DicomPixelTable>>& Tables() const { return tables; }

  // The tables and sidecar entries in ascending order of their slices'
  // lower Z bound, so that table k is layer k of the merged phantom; the
  // order of the slices as they were kept that this gives.
  // A resampled stack: the layers in ascending Z; the slices are put in
  // ascending Z for the sidecar all the same.
  std::vector<std::size_t> Stack();
  // A layer resampled from the kept slices, at `z`, `spacing` from the next.
  void KeepLayer(G4double z, G4double spacing);
  G4bool Resampled() const { return resampledSpacing.has_value(); }
  // The lowest layer's Z (a resampled stack's; else the lowest slice's).
  G4double LowestLayerZ() const;
  // After Stack(): the merged header's Z bounds from the slices' positions;
  // why the stack makes no phantom (reported here) or empty.
  G4String PlaceLayers();
  // The distance between the kept slices' positions once placed; unset for
  // a single slice.
  const std::optional<G4double>& Spacing() const { return spacing; }
  std::vector<DicomSidecar::Slice> TakeSidecarSlices();
  // Every slice forgotten: the stack makes no phantom, or made it.
  void Clear();

 private:
  Offered Refuse(const G4String& name, const G4String& reason);
  void Keep(Slice slice);

  DicomPhantomZSliceHeader merged;
  // Where the first kept slice lies within its plane: the others must line up.
  DicomInPlaneOrigin firstOrigin = std::nullopt;
  std::vector<std::unique_ptr<DicomPixelTable>> tables;
  // Each kept slice's name and Z (its position, the centre of its layer).
  std::vector<G4String> names;
  std::vector<G4double> centres;
  std::vector<DicomSidecar::Slice> sidecarSlices;
  std::optional<G4double> spacing;
  // A resampled stack's layers, as they were kept, and their spacing.
  std::vector<G4double> layers;
  std::optional<G4double> resampledSpacing;
};

#endif
