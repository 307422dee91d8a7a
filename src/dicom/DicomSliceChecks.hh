// The checks of a slice's attributes before its pixels are read: warnings,
// and one refusal.
//
// - An attribute the geometry needs that the file does not hold: the value
//   kept from the previous slice (or the default) is used, and said (Pixel
//   Spacing is not among them: a slice without it is refused before).
// - No Modality: the slice is taken as CT, and said.
// - Bits Allocated other than 8 or 16 (and at most 16): the pixels are read
//   as 16-bit values, which is not the image the file holds.
// - An extent along X, Y or Z that is not a finite, positive size (from a
//   value kept from before: the file's own are judged by the refusals):
//   refused, with a fatal report.
// - A slice whose Z extent comes from its neighbours' positions (a merged
//   stack) needs no Slice Thickness: its absence is neither warned nor
//   refused here.
#ifndef DicomSliceChecks_h
#define DicomSliceChecks_h 1

#include "dicom/DicomSliceAttributes.hh"
#include "globals.hh"

// The values the conversion goes on with: the file's own where it has
// them, else those kept from before.
struct DicomSliceGeometry
{
  short rows;
  short columns;
  short bitsAllocated;
  G4double pixelSpacingX;
  G4double pixelSpacingY;
  G4double sliceThickness;
  G4double sliceLocation;
  // The Z extent comes from the positions of the slice's neighbours.
  G4bool zFromNeighbours = false;
};

// False when the slice is refused.
G4bool CheckSliceAttributes(const G4String& fileName, const DicomSliceAttributes& attributes,
                            const DicomSliceGeometry& used);

#endif
