// The attributes of one slice that the conversion uses, as read from its
// file: each field is empty when the file does not hold the attribute.
//
// Decimal strings (DS) and integer strings (IS) are read as text numbers;
// Rows, Columns, Samples per Pixel, Bits Allocated, Bits Stored, High Bit
// and Pixel Representation as the unsigned 16-bit numbers (US) they are, and
// the smallest and largest pixel values (SS) as signed ones, in the data
// set's byte order. Pixel Spacing is "row spacing\column spacing": the
// first value is the distance between rows (along a column: Y), the second
// that between columns (along a row: X); a single value serves both. The
// geometry values (Pixel Spacing, Slice Thickness and Location, Image
// Position and Orientation, Gantry/Detector Tilt, and for multi-frame images
// Number of Frames and Spacing Between Slices) are read whole: an empty one
// counts as absent,
// one that is not wholly its numbers is kept as unreadable (so that "0.8\",
// "1\2\3" or "1,5" refuse the slice rather than size it by a guess). The
// rescale is kept both as an integer (its decimal value without the
// fraction) and as a decimal value, a slope such as 0.5 must not become 0,
// with its text and whether that text is one finite decimal number and
// nothing else (a slice whose rescale is not is refused: DicomSliceRefusal).
// The transfer syntax sets the framing of what follows: implicit VR for
// 1.2.840.10008.1.2, big-endian for 1.2.840.10008.1.2.2.
//
// Multi-frame images: Number of Frames, the SOP Class UID (an Enhanced CT
// image places its frames by functional groups), Frame Increment Pointer
// (the tag of the attribute the frames step through: an AT value, group
// then element in the data set's byte order), Spacing Between Slices, and
// the two vectors of one value per frame that may place the frames: Slice
// Location Vector and Grid Frame Offset Vector (kept only when every value
// is a number).
//
// The patient frame and the series: Image Position (Patient) is the centre
// of the first pixel, "x\y\z" in mm; Image Orientation (Patient) the
// direction cosines of a row and of a column, six values. Gantry/Detector
// Tilt in degrees.
// UIDs, Modality, Series Description and Image Type (for instance
// "ORIGINAL\PRIMARY\AXIAL") are kept as text without their padding.
#ifndef DicomSliceAttributes_h
#define DicomSliceAttributes_h 1

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "dicom/DicomElementReader.hh"
#include "globals.hh"

struct DicomPixelSpacing
{
  G4double x;  // between columns: the second value
  G4double y;  // between rows: the first value
};

// A geometry value that is present but not the numbers its attribute
// holds: its tag and its text, for the refusal that names them.
struct DicomUnreadableValue
{
  unsigned int tag;
  G4String text;
};

struct DicomRescaleTerm
{
  G4int whole;
  G4double decimal;
  // The value without its padding, and whether it is a number.
  G4String text;
  G4bool number;
};

struct DicomFunctionalGroups;

struct DicomSliceAttributes
{
  std::optional<G4String> transferSyntaxUID;
  std::optional<G4int> numberOfFrames;
  std::optional<G4int> rows;
  std::optional<G4int> columns;
  std::optional<G4int> samplesPerPixel;
  std::optional<G4String> photometricInterpretation;
  std::optional<G4int> bitsAllocated;
  std::optional<G4int> bitsStored;
  std::optional<G4int> highBit;
  std::optional<G4int> pixelRepresentation;
  // The 16 bits of Pixel Padding Value and Range Limit (US or SS as Pixel
  // Representation says).
  std::optional<G4int> pixelPaddingValue;
  std::optional<G4int> pixelPaddingRangeLimit;
  std::optional<DicomPixelSpacing> pixelSpacing;
  std::optional<G4double> sliceThickness;
  std::optional<G4double> sliceLocation;
  std::optional<DicomRescaleTerm> rescaleIntercept;
  std::optional<DicomRescaleTerm> rescaleSlope;
  std::optional<std::array<G4double, 3>> imagePosition;
  std::optional<std::array<G4double, 6>> imageOrientation;
  std::optional<G4double> gantryTilt;
  std::optional<G4String> sopInstanceUID;
  std::optional<G4String> seriesInstanceUID;
  std::optional<G4String> studyInstanceUID;
  std::optional<G4String> frameOfReferenceUID;
  std::optional<G4String> modality;
  std::optional<G4String> seriesDescription;
  std::optional<G4String> imageType;
  std::optional<G4String> sopClassUID;
  std::optional<unsigned int> frameIncrementPointer;
  std::optional<G4double> spacingBetweenSlices;
  std::optional<std::vector<G4double>> sliceLocationVector;
  std::optional<std::vector<G4double>> gridFrameOffsetVector;
  // The first of Pixel Spacing, Slice Thickness, Slice Location, Image
  // Position, Image Orientation, Gantry/Detector Tilt, Number of Frames and
  // Spacing Between Slices whose value is not the numbers it must be (that
  // attribute is then left unset).
  std::optional<DicomUnreadableValue> unreadableGeometry;
  // An Enhanced image's Shared and Per-frame Functional Groups; null
  // without them. Shared: the attributes are read once for every frame.
  std::shared_ptr<const DicomFunctionalGroups> functionalGroups;

  // Keeps the attribute an element holds (other elements are passed over);
  // the transfer syntax changes `framing`.
  void Take(unsigned int tag, const char* value, DicomElementReader::Framing& framing);
};

// The attributes found in the Shared Functional Groups Sequence and in each
// item of the Per-frame Functional Groups Sequence (one item per frame).
struct DicomFunctionalGroups
{
  DicomSliceAttributes shared;
  std::vector<DicomSliceAttributes> perFrame;
};

// A transfer syntax whose pixels (or whole data set) are compressed: JPEG
// family, RLE, deflate. Reading them as raw pixels would give noise.
G4bool IsCompressedTransferSyntax(const G4String& uid);

#endif
