// The slices the converter refuses once their attributes are read, before
// their pixels: the calibration is a CT calibration, and the phantom needs a
// size for every voxel.
//
// - A Modality other than CT (MR, PT, RTDOSE, a localizer's...), unless the
//   run converts any modality; a file without Modality is taken as CT (with a
//   warning among the slice checks).
// - Bits Allocated above 16 (an RT dose grid's 32-bit values): the pixels
//   are read as 16-bit values, which would make noise of them.
// - An image whose pixels can't be read as CT numbers (DicomPixelFormat): a
//   colour image, Rows or Columns the converter does not hold, Bits Stored,
//   High Bit or Pixel Representation that are not read.
// - A Rescale Slope or Intercept that is present but not one finite decimal
//   number ("abc", empty, "NaN", "1e400", "0x10", "1.5abc"), and a slope of
//   0: every pixel would be one CT number, or a number taken from what is
//   none. An absent slope is the identity, an absent intercept 0.
// - Geometry values no image can have (DicomGeometryValues.hh): a pixel
//   spacing or slice thickness of 0, below zero or absurdly small or large,
//   a position far outside any patient, orientation vectors that are not
//   unit vectors at a right angle, or values that are not numbers.
// - No Pixel Spacing: the slice can't be given a size, and a phantom of zero
//   extent (or of another slice's extent) would look whole.
#ifndef DicomSliceRefusal_h
#define DicomSliceRefusal_h 1

#include "dicom/DicomSliceAttributes.hh"
#include "globals.hh"

// Reports the first reason the slice is refused for (a fatal report naming
// the file) and returns its description; empty when the slice is read on.
G4String RefuseSlice(const G4String& fileName, const DicomSliceAttributes& attributes,
                     G4int bitsAllocated, G4bool anyModality);

// The same for the rescale alone: a frame's own, from its functional groups.
G4String RefuseRescale(const G4String& fileName, const DicomSliceAttributes& attributes);

// Why the slice is refused, said of the file ("its ...", "it has ...") for a
// listing that names the file itself; empty when it is read on. No report.
G4String SliceRefusalReason(const DicomSliceAttributes& attributes, G4int bitsAllocated,
                            G4bool anyModality);

// The file holds no usable Modality (absent or empty).
G4bool ModalityMissing(const DicomSliceAttributes& attributes);

#endif
