// What a conversion would make of one DICOM file, found without converting
// it: the file is read with the converter's own slice reader up to Pixel
// Data, whose length is checked against the image (the pixels are not
// decoded), and the attributes that list, order and group slices are given.
// A folder listing (dicom-index) sees each file as the conversion will.
//
// The reader's reports about the file are kept, not passed to the exception
// handler: the reason a file is not a slice becomes `problem`. A data set
// that ends without Pixel Data and has no Rows (a DICOMDIR, a structured
// report) holds no image; one with Rows that ends early is a slice cut short.
// Compressed pixels are not decoded: such a slice is a slice when its
// transfer syntax is one the converter decodes. A multi-frame image is one
// inspection (the conversion makes a slice of each frame). Geometry values
// the conversion refuses (a spacing of 0, a position 1e300 mm away) make the
// file unusable, for the same reason.
#ifndef DicomSliceInspection_h
#define DicomSliceInspection_h 1

#include <array>
#include <optional>
#include <string>

#include "DicomPhantomExport.hh"

// The attributes that list, order and group slices, as a file holds them: a
// size that is not positive is left empty, as is a text attribute the file
// lacks. pixelSpacingX is the column spacing (Pixel Spacing's second value),
// pixelSpacingY the row spacing (its first).
struct DicomSliceSummary
{
  std::optional<double> sliceLocation;
  std::optional<double> sliceThickness;
  std::optional<int> rows;
  std::optional<int> columns;
  std::optional<double> pixelSpacingX;
  std::optional<double> pixelSpacingY;
  std::optional<std::array<double, 3>> imagePosition;
  std::optional<std::array<double, 6>> imageOrientation;  // row, then column cosines
  std::string seriesInstanceUID;
  std::string studyInstanceUID;
  std::string frameOfReferenceUID;
  std::string modality;
  std::string seriesDescription;
  std::string imageType;  // values separated by backslashes
};

struct DicomSliceInspection
{
  // A slice; an object without an image (no Pixel Data, no Rows); a file
  // that is no DICOM file at all; a DICOM image a conversion can't use.
  enum class Kind
  {
    Slice,
    NotImage,
    NotDicom,
    Unusable
  };
  Kind kind = Kind::Unusable;
  // Why the file is not a slice; empty for a slice.
  std::string problem;
  // A slice's attributes; empty otherwise.
  DicomSliceSummary attributes;
};

// Inspects the DICOM file at `path`, which the reports name `fileName`.
DICOM_PHANTOM_API DicomSliceInspection InspectDicomSlice(const std::string& path,
                                                         const std::string& fileName);

#endif
