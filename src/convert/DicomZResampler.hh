// Resampling a merged stack along Z to layers of one spacing: the layers lie
// every `spacing` mm from the first slice listed towards the last, up to the
// last one, and each layer's CT numbers are the linear interpolation along Z
// of the two slices around it (rounded to the nearest integer), made before
// the calibration. A pixel outside the field of view in either slice takes
// the nearer slice's pixel, so that padding is neither spread nor averaged
// into a CT number.
//
// The slices come one at a time in their listed order, which must run one
// way in Z: only the slice before the current one is kept (a copy of its
// table), and each layer is handed on as soon as both its slices are read.
// A merged conversion so holds two slices and one layer, whatever the
// length of the series.
#ifndef DicomZResampler_h
#define DicomZResampler_h 1

#include <functional>
#include <memory>

#include "DicomPixelTable.hh"
#include "globals.hh"

class DicomZResampler
{
 public:
  // One resampled layer: its Z, its CT numbers, and the slices it is made
  // of with the weight of the upper-listed one (0: the lower alone).
  struct Layer
  {
    G4double z;
    const DicomPixelTable& table;
    const G4String& from;
    G4double fromZ;
    const G4String& to;
    G4double toZ;
    G4double weight;
  };
  using LayerSink = std::function<void(const Layer&)>;

  explicit DicomZResampler(G4double spacing) : spacing(spacing) {}

  // The slice `name` at `z`, just read: the layers between the slice before
  // it and this one are handed to `sink`. Why the slice can't be taken (it
  // does not continue the listing's direction in Z, or has another image
  // size); empty when it was.
  G4String Add(const G4String& name, G4double z, const DicomPixelTable& table,
               const LayerSink& sink);
  G4double Spacing() const { return spacing; }

 private:
  void Interpolate(const DicomPixelTable& upper, G4double weight);
  void KeepAsPrevious(const G4String& name, G4double z, const DicomPixelTable& table);

  G4double spacing;
  // The first slice's Z, the direction the listing runs in (+1, -1; 0 before
  // the second slice) and the next layer's index from the first slice.
  G4double firstZ = 0.;
  G4int direction = 0;
  long nextLayer = 0;
  G4String previousName;
  G4double previousZ = 0.;
  std::unique_ptr<DicomPixelTable> previous;
  std::unique_ptr<DicomPixelTable> layer;
};

#endif
