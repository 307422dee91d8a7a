// The DICOM values an RT Dose holds, written and read in one place: decimal
// strings (DS, at most 16 characters each) and the elements of a GDCM data
// set by tag, so that the writer and the reader of RT Dose agree.
#ifndef DicomDoseAttributes_h
#define DicomDoseAttributes_h 1

#include <gdcmDataSet.h>

#include <gdcmTag.h>
#include <gdcmVR.h>
#include "structures/DicomItemTree.hh"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DicomDoseAttributes
{
// The tags the RT Dose writer and reader use.
namespace Tags
{
const gdcm::Tag kSopClassUID(0x0008, 0x0016);
const gdcm::Tag kSopInstanceUID(0x0008, 0x0018);
const gdcm::Tag kModality(0x0008, 0x0060);
const gdcm::Tag kPatientName(0x0010, 0x0010);
const gdcm::Tag kPatientID(0x0010, 0x0020);
const gdcm::Tag kStudyInstanceUID(0x0020, 0x000D);
const gdcm::Tag kSeriesInstanceUID(0x0020, 0x000E);
const gdcm::Tag kImagePosition(0x0020, 0x0032);
const gdcm::Tag kImageOrientation(0x0020, 0x0037);
const gdcm::Tag kFrameOfReferenceUID(0x0020, 0x0052);
const gdcm::Tag kNumberOfFrames(0x0028, 0x0008);
const gdcm::Tag kRows(0x0028, 0x0010);
const gdcm::Tag kColumns(0x0028, 0x0011);
const gdcm::Tag kPixelSpacing(0x0028, 0x0030);
const gdcm::Tag kBitsAllocated(0x0028, 0x0100);
const gdcm::Tag kPixelRepresentation(0x0028, 0x0103);
const gdcm::Tag kDoseUnits(0x3004, 0x0002);
const gdcm::Tag kDoseType(0x3004, 0x0004);
const gdcm::Tag kGridFrameOffsetVector(0x3004, 0x000C);
const gdcm::Tag kDoseGridScaling(0x3004, 0x000E);
const gdcm::Tag kPixelData(0x7FE0, 0x0010);
}  // namespace Tags

constexpr const char* kRTDoseStorageUID = "1.2.840.10008.5.1.4.1.1.481.2";

// The value as a DS: the most significant digits that fit 16 characters.
std::string DecimalString(double value);
// Values joined by backslashes, each a DS.
std::string DecimalStrings(const std::vector<double>& values);

// Text, padded to an even length as its VR pads (UI with a zero byte,
// others with a blank).
void PutText(gdcm::DataSet& dataSet, const gdcm::Tag& tag, gdcm::VR vr, const std::string& text);
void PutUS(gdcm::DataSet& dataSet, const gdcm::Tag& tag, std::uint16_t value);
// An attribute tag (AT) value.
void PutAT(gdcm::DataSet& dataSet, const gdcm::Tag& tag, const gdcm::Tag& value);

// The item tree's key of a tag: group << 16 | element.
unsigned int Key(const gdcm::Tag& tag);

// The text of an element without its padding; empty when it is absent.
std::optional<std::string> TextOf(const DicomItemNode& node, const gdcm::Tag& tag);
// The decimal numbers of a DS or IS element (backslash-separated), each read
// whole; empty when it is absent or a value is not a finite number.
std::optional<std::vector<double>> NumbersOf(const DicomItemNode& node, const gdcm::Tag& tag);
// A US value in the data set's byte order; empty when absent or not 2 bytes.
std::optional<std::uint16_t> USOf(const DicomItemNode& node, const gdcm::Tag& tag, bool bigEndian);
}  // namespace DicomDoseAttributes

#endif
