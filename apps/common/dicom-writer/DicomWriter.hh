// A small DICOM writer for tests and the sample tool. It writes files with
// the 128-byte preamble, "DICM" and file meta information for implicit VR
// little-endian, explicit VR little-endian and explicit VR big-endian, and
// bare data sets (implicit VR little-endian, nothing before the first
// element). Sequences and items of defined and undefined length, OB and other
// binary elements, private tags and long values can all be written, so that
// the converter's reader can be exercised on the framings real scanners use.
#ifndef DICOMWRITER_HH
#define DICOMWRITER_HH

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The root of the UIDs the writer makes (its implementation's): the study
// is ROOT.3, the CT series ROOT.4, their frame of reference ROOT.5, a CT
// slice ROOT.2.N and a structure set ROOT.6.1 of series ROOT.6.
constexpr const char* kWriterUidRoot = "1.2.826.0.1.3680043.9.7433.1.1";

enum class DicomEncoding
{
  ImplicitLittle,
  ExplicitLittle,
  ExplicitBig,
  Bare
};
// Bare = implicit VR little-endian data set with no preamble, no "DICM", no file meta.

class DicomWriter
{
 public:
  explicit DicomWriter(DicomEncoding encoding);

  // Elements are written in the order they are added; callers add them in
  // ascending tag order. Group 0x0002 (file meta) is written automatically,
  // explicit VR little-endian, for every encoding but Bare; elements of group
  // 0x0002 added by the caller are always encoded explicit VR little-endian.
  DicomWriter& AddText(uint16_t group, uint16_t element, const std::string& vr,
                       const std::string& value);
  // Exact bytes, no padding (odd lengths allowed: for edge cases).
  DicomWriter& AddRawText(uint16_t group, uint16_t element, const std::string& vr,
                          const std::string& bytes);
  DicomWriter& AddUS(uint16_t group, uint16_t element, uint16_t value);
  DicomWriter& AddSS(uint16_t group, uint16_t element, int16_t value);
  // An attribute tag (AT): `tag` is group << 16 | element.
  DicomWriter& AddAT(uint16_t group, uint16_t element, uint32_t tag);
  // Any VR (OB, UN, private tags...), bytes as given.
  DicomWriter& AddBinary(uint16_t group, uint16_t element, const std::string& vr,
                         const std::vector<uint8_t>& bytes);
  DicomWriter& BeginSequence(uint16_t group, uint16_t element, bool definedLength);
  DicomWriter& BeginItem(bool definedLength);
  // Writes the Item Delimitation for undefined length, back-patches a defined one.
  DicomWriter& EndItem();
  // Likewise with the Sequence Delimitation.
  DicomWriter& EndSequence();
  // (7FE0,0010) OW, in the byte order of the data set.
  DicomWriter& AddPixelData16(const std::vector<int16_t>& pixels);
  // (7FE0,0010) OB.
  DicomWriter& AddPixelData8(const std::vector<uint8_t>& pixels);
  // The tag, VR (OW) and length of a Pixel Data element of `length` bytes,
  // and none of its bytes: for files that announce more pixels than are
  // written (the caller appends what it wants, or extends the file).
  DicomWriter& AddPixelDataHeader(uint32_t length);
  // Encapsulated-style (7FE0,0010) of undefined length: an empty offset table
  // item, one fragment item holding the bytes, the Sequence Delimitation.
  DicomWriter& AddPixelDataUndefinedLength(const std::vector<uint8_t>& fragments);
  // Encapsulated (7FE0,0010): the offset table item holding offsetTable, each
  // fragment an item of its own (padded to even length), the Sequence
  // Delimitation.
  DicomWriter& AddEncapsulatedPixelData(const std::vector<std::vector<uint8_t>>& fragments,
                                        const std::vector<uint8_t>& offsetTable = {});
  // Overrides the automatic transfer syntax UID (e.g. a JPEG UID); the data
  // set is still encoded as the constructor's encoding says.
  DicomWriter& SetTransferSyntaxUID(const std::string& uid);
  // The SOP Class and Instance UIDs the file meta information names (Media
  // Storage SOP Class and Instance UID); unset: CT Image Storage and the
  // writer's own instance.
  DicomWriter& SetMediaStorage(const std::string& classUID, const std::string& instanceUID);

  std::vector<uint8_t> Bytes() const;
  // Throws std::runtime_error if the file can't be written.
  void WriteTo(const std::string& path) const;

 private:
  struct OpenLength
  {
    std::size_t lengthOffset;  // where the 32-bit length field starts
    bool defined;
    bool isSequence;
  };

  bool BigEndianFor(uint16_t group) const;
  bool ExplicitFor(uint16_t group) const;
  void PutU16(uint16_t value, bool bigEndian);
  void PutU32(uint32_t value, bool bigEndian);
  void PutTag(uint16_t group, uint16_t element, bool bigEndian);
  void PutHeader(uint16_t group, uint16_t element, const std::string& vr, uint32_t length);
  void PutElement(uint16_t group, uint16_t element, const std::string& vr,
                  const std::vector<uint8_t>& value);
  void PutDelimiter(uint16_t element, uint32_t length);
  void CloseOpen(bool expectSequence);
  std::vector<uint8_t> MetaBytes() const;

  DicomEncoding encoding_;
  std::string transferSyntax_;
  std::string mediaStorageClass_;
  std::string mediaStorageInstance_;
  std::vector<uint8_t> data_;
  std::vector<OpenLength> open_;
};

// What a functional group of an Enhanced image sets (each text "" = left
// out): Plane Position, Plane Orientation, Pixel Measures and Pixel Value
// Transformation, each a sequence of one item.
struct CtFrameGroup
{
  std::string imagePosition;     // DS text, "x\y\z"
  std::string imageOrientation;  // DS text, six values
  std::string sliceThickness;    // DS text
  std::string pixelSpacing;      // DS text, "row spacing\column spacing"
  std::string rescaleIntercept;  // DS text
  std::string rescaleSlope;      // DS text
};

// A CT slice with the attributes the converter reads, for tests and the sample tool.
struct CtSlice
{
  int16_t rows = 0, columns = 0;
  // DS text, written as given: "row spacing\column spacing" (the distance
  // between rows, along Y, first; that between columns, along X, second).
  std::string pixelSpacing = "0.5\\0.5";
  std::string sliceThickness = "2";        // DS text
  std::string sliceLocation = "0";         // DS text
  std::string rescaleIntercept = "-1024";  // DS text ("" = leave the attribute out)
  std::string rescaleSlope = "1";          // DS text ("" = leave the attribute out)
  int16_t bitsAllocated = 16;              // 8 or 16 decide the pixel encoding
  std::vector<int16_t> pixels16;           // rows*columns raw values when bitsAllocated != 8
  std::vector<uint8_t> pixels8;            // rows*columns raw values when bitsAllocated == 8
  // Pixel Padding Value (SS for 16 bits, US for 8) and Range Limit, written
  // by MakeCtSliceBytes when set.
  std::optional<int16_t> pixelPaddingValue;
  std::optional<int16_t> pixelPaddingRangeLimit;
  // The patient frame and the series, written by MakeCtSliceBytes ("" =
  // leave the attribute out). Image Position unset: "0\0\" followed by the
  // slice location. The SOP Instance UID unset: one UID for every slice.
  std::optional<std::string> imagePosition;            // DS text, "x\y\z"
  std::string imageOrientation = "1\\0\\0\\0\\1\\0";   // DS text, six values
  std::optional<std::string> sopInstanceUID;           // UI text
  std::optional<std::string> seriesInstanceUID;        // UI text; unset: the writer's own
  std::optional<std::string> studyInstanceUID;         // UI text; unset: the writer's own
  std::optional<std::string> frameOfReferenceUID;      // UI text; unset: the writer's own
  std::string modality = "CT";                         // CS text
  std::string imageType = "ORIGINAL\\PRIMARY\\AXIAL";  // CS text
  std::string seriesDescription;                       // LO text; "" = leave it out
  bool withSliceLocation = true;                       // false: no (0020,1041)
  std::string gantryTilt;                              // DS text, degrees; "" = leave it out
  // A multi-frame image: the pixels hold every frame, one after the other.
  // Each text is left out when empty, the pointer when unset.
  std::string sopClassUID;                        // UI text; "" = CT Image Storage
  std::string numberOfFrames;                     // IS text
  std::optional<uint32_t> frameIncrementPointer;  // AT, group << 16 | element
  std::string spacingBetweenSlices;               // DS text
  std::string sliceLocationVector;                // DS text, one value per frame
  std::string gridFrameOffsetVector;              // DS text, one value per frame
  // An Enhanced image's Shared Functional Groups (written when set) and
  // Per-frame Functional Groups (one item per entry; none when empty).
  std::optional<CtFrameGroup> sharedGroup;
  std::vector<CtFrameGroup> perFrameGroups;
  // Compressed pixels: when fragments are given they are the Pixel Data
  // (encapsulated, after the offset table) under this transfer syntax, in
  // place of the pixels above.
  std::string transferSyntaxUID;
  std::vector<std::vector<uint8_t>> fragments;
  std::vector<uint8_t> offsetTable;
};

// The attributes of the slice that the converter reads, and no others, in tag
// order: Modality (CT), Slice Thickness, Slice Location, Rows, Columns, Pixel
// Spacing, Bits Allocated, Rescale Intercept and Slope. No pixel data: for
// hand-built files whose other elements (sequences, long values, broken
// framings) are what they are about.
DicomWriter& AddConverterAttributes(DicomWriter& writer, const CtSlice& slice);

// Writes a complete slice file with the patient, study and image tags of a
// CT scanner around the attributes of the slice.
std::vector<uint8_t> MakeCtSliceBytes(const CtSlice& slice, DicomEncoding encoding);
void WriteCtSlice(const std::string& path, const CtSlice& slice, DicomEncoding encoding);

// An RT Structure Set, as a planning system writes one: its ROIs (Structure
// Set ROI, ROI Contour and RT ROI Observations Sequences, one item each per
// ROI) drawn in the frame of reference of the series it references.
struct RtContour
{
  std::string geometricType = "CLOSED_PLANAR";
  std::vector<std::array<double, 3>> points;  // patient frame, mm
  // Exact texts in place of those made of the points ("" = made): for
  // contours that misstate their points.
  std::string numberOfPoints;
  std::string contourData;
  // The image the contour was drawn on (SOP Instance UID of a CT slice);
  // "" = none named.
  std::string imageInstanceUID;
};

struct RtRoi
{
  int number = 1;
  std::string name;
  std::string interpretedType = "ORGAN";  // "" = left empty
  std::array<int, 3> colour{255, 0, 0};
  std::vector<RtContour> contours;
  // The ROI's own Referenced Frame of Reference UID; "" = the set's.
  std::string frameOfReferenceUID;
};

struct RtStructureSet
{
  std::string sopInstanceUID = "1.2.826.0.1.3680043.9.7433.1.1.6.1";
  std::string seriesInstanceUID = "1.2.826.0.1.3680043.9.7433.1.1.6";
  // Those of the CT series the structure set is drawn on (the writer's own
  // CT slices' by default).
  std::string studyInstanceUID = "1.2.826.0.1.3680043.9.7433.1.1.3";
  std::string frameOfReferenceUID = "1.2.826.0.1.3680043.9.7433.1.1.5";
  std::string referencedSeriesUID = "1.2.826.0.1.3680043.9.7433.1.1.4";
  std::string label = "SAMPLE";
  std::string modality = "RTSTRUCT";
  std::vector<RtRoi> rois;
};

std::vector<uint8_t> MakeRtStructureSetBytes(const RtStructureSet& set, DicomEncoding encoding);
void WriteRtStructureSet(const std::string& path, const RtStructureSet& set,
                         DicomEncoding encoding);

// A decimal number in its shortest exact form for values of at most seven
// decimals (2.5, -18.75, 0.9765625), others rounded to seven: within 10 m
// of the origin no longer than the 16 characters of a DS value.
std::string FormatDecimal(double value);

#endif
