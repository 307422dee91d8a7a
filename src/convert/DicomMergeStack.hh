// The slices kept for a merged phantom: their pixel tables, where each
// starts in Z, their sidecar entries and the merged header they add up to.
//
// A slice is offered and kept, left out (its image size differs from the
// stack's: the writers apply one size to every table) or refused (oblique
// or tilted, sheared against the first slice, or not contiguous with the
// stack: the merged phantom would be wrong or have a gap, so the run must
// stop). Each verdict other than kept is reported here, and its reason
// given. Once every slice was offered, Stack() puts the tables in ascending
// Z, whatever order "Data.dat" lists them in, and gives that order. A slice
// may be offered without its table (a conversion run writes each kept
// slice's blocks as soon as it is read): the stack then keeps its place
// alone.
#ifndef DicomMergeStack_h
#define DicomMergeStack_h 1

#include <memory>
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

  G4bool Empty() const { return bottoms.empty(); }
  std::size_t Size() const { return bottoms.size(); }
  // Some kept slice's table is held (in the slice source's pixel memory).
  G4bool HoldsTables() const { return !tables.empty(); }
  const DicomPhantomZSliceHeader& Header() const { return merged; }
  const std::vector<std::unique_ptr<DicomPixelTable>>& Tables() const { return tables; }

  // The tables and sidecar entries in ascending order of their slices'
  // lower Z bound, so that table k is layer k of the merged phantom; the
  // order of the slices as they were kept that this gives.
  std::vector<std::size_t> Stack();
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
  std::vector<G4double> bottoms;
  std::vector<DicomSidecar::Slice> sidecarSlices;
};

#endif
