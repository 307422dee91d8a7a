#include "DicomWriter.hh"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "io/DicomOutputFile.hh"

namespace
{
const char* const kImplicitLittleUID = "1.2.840.10008.1.2";
const char* const kExplicitLittleUID = "1.2.840.10008.1.2.1";
const char* const kExplicitBigUID = "1.2.840.10008.1.2.2";
const char* const kCtImageStorageUID = "1.2.840.10008.5.1.4.1.1.2";
const char* const kRtStructureSetStorageUID = "1.2.840.10008.5.1.4.1.1.481.3";
const char* const kImplementationUID = kWriterUidRoot;
// The date and time of the writer's synthetic study, its CT slices' and
// structure sets'.
const char* const kStudyDate = "20240101";
const char* const kStudyTime = "120000";

constexpr uint16_t kItemGroup = 0xFFFE;
constexpr uint16_t kItem = 0xE000;
constexpr uint16_t kItemDelimitation = 0xE00D;
constexpr uint16_t kSequenceDelimitation = 0xE0DD;
constexpr uint32_t kUndefinedLength = 0xFFFFFFFFu;

bool IsLongFormVR(const std::string& vr)
{
  static const char* const longForms[] = {"OB", "OW", "OF", "SQ", "UT", "UN", "OD",
                                          "OL", "OV", "SV", "UC", "UR", "UV"};
  for (const char* form : longForms) {
    if (vr == form) {
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> ToBytes(const std::string& text)
{
  return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
  DicomOutputFile::BinaryFile file(path);
  if (file.Get() == nullptr || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    throw std::runtime_error("DicomWriter: can't write the file '" + path + "': " + file.Reason());
  }
}
}  // namespace

DicomWriter::DicomWriter(DicomEncoding encoding) : encoding_(encoding)
{
  switch (encoding) {
    case DicomEncoding::ImplicitLittle:
    case DicomEncoding::Bare:
      transferSyntax_ = kImplicitLittleUID;
      break;
    case DicomEncoding::ExplicitLittle:
      transferSyntax_ = kExplicitLittleUID;
      break;
    case DicomEncoding::ExplicitBig:
      transferSyntax_ = kExplicitBigUID;
      break;
  }
}

// The file meta information is always explicit VR little-endian.
bool DicomWriter::BigEndianFor(uint16_t group) const
{
  return group != 0x0002 && encoding_ == DicomEncoding::ExplicitBig;
}

bool DicomWriter::ExplicitFor(uint16_t group) const
{
  return group == 0x0002 || encoding_ == DicomEncoding::ExplicitLittle ||
         encoding_ == DicomEncoding::ExplicitBig;
}

void DicomWriter::PutU16(uint16_t value, bool bigEndian)
{
  const auto low = static_cast<uint8_t>(value & 0xFF);
  const auto high = static_cast<uint8_t>(value >> 8);
  data_.push_back(bigEndian ? high : low);
  data_.push_back(bigEndian ? low : high);
}

void DicomWriter::PutU32(uint32_t value, bool bigEndian)
{
  const auto high = static_cast<uint16_t>(value >> 16);
  const auto low = static_cast<uint16_t>(value & 0xFFFF);
  PutU16(bigEndian ? high : low, bigEndian);
  PutU16(bigEndian ? low : high, bigEndian);
}

void DicomWriter::PutTag(uint16_t group, uint16_t element, bool bigEndian)
{
  PutU16(group, bigEndian);
  PutU16(element, bigEndian);
}

void DicomWriter::PutHeader(uint16_t group, uint16_t element, const std::string& vr,
                            uint32_t length)
{
  const bool big = BigEndianFor(group);
  PutTag(group, element, big);
  if (!ExplicitFor(group)) {
    PutU32(length, big);
    return;
  }
  if (vr.size() != 2) {
    throw std::invalid_argument("DicomWriter: a VR has two characters, not '" + vr + "'");
  }
  data_.insert(data_.end(), vr.begin(), vr.end());
  if (IsLongFormVR(vr)) {
    PutU16(0, big);
    PutU32(length, big);
    return;
  }
  if (length > 0xFFFFu) {
    throw std::invalid_argument("DicomWriter: a value of VR " + vr + " can't hold " +
                                std::to_string(length) + " bytes in explicit VR");
  }
  PutU16(static_cast<uint16_t>(length), big);
}

void DicomWriter::PutElement(uint16_t group, uint16_t element, const std::string& vr,
                             const std::vector<uint8_t>& value)
{
  PutHeader(group, element, vr, static_cast<uint32_t>(value.size()));
  data_.insert(data_.end(), value.begin(), value.end());
}

void DicomWriter::PutDelimiter(uint16_t element, uint32_t length)
{
  const bool big = encoding_ == DicomEncoding::ExplicitBig;
  PutTag(kItemGroup, element, big);
  PutU32(length, big);
}

DicomWriter& DicomWriter::AddText(uint16_t group, uint16_t element, const std::string& vr,
                                  const std::string& value)
{
  std::string padded = value;
  if (padded.size() % 2 != 0) {
    padded.push_back(vr == "UI" ? '\0' : ' ');
  }
  PutElement(group, element, vr, ToBytes(padded));
  return *this;
}

DicomWriter& DicomWriter::AddRawText(uint16_t group, uint16_t element, const std::string& vr,
                                     const std::string& bytes)
{
  PutElement(group, element, vr, ToBytes(bytes));
  return *this;
}

DicomWriter& DicomWriter::AddUS(uint16_t group, uint16_t element, uint16_t value)
{
  PutHeader(group, element, "US", 2);
  PutU16(value, BigEndianFor(group));
  return *this;
}

DicomWriter& DicomWriter::AddSS(uint16_t group, uint16_t element, int16_t value)
{
  PutHeader(group, element, "SS", 2);
  PutU16(static_cast<uint16_t>(value), BigEndianFor(group));
  return *this;
}

DicomWriter& DicomWriter::AddAT(uint16_t group, uint16_t element, uint32_t tag)
{
  PutHeader(group, element, "AT", 4);
  PutU16(static_cast<uint16_t>(tag >> 16), BigEndianFor(group));
  PutU16(static_cast<uint16_t>(tag & 0xFFFF), BigEndianFor(group));
  return *this;
}

DicomWriter& DicomWriter::AddBinary(uint16_t group, uint16_t element, const std::string& vr,
                                    const std::vector<uint8_t>& bytes)
{
  PutElement(group, element, vr, bytes);
  return *this;
}

DicomWriter& DicomWriter::BeginSequence(uint16_t group, uint16_t element, bool definedLength)
{
  PutHeader(group, element, "SQ", definedLength ? 0u : kUndefinedLength);
  open_.push_back({data_.size() - 4, definedLength, true});
  return *this;
}

DicomWriter& DicomWriter::BeginItem(bool definedLength)
{
  if (open_.empty() || !open_.back().isSequence) {
    throw std::logic_error("DicomWriter: an item must be opened inside a sequence");
  }
  PutDelimiter(kItem, definedLength ? 0u : kUndefinedLength);
  open_.push_back({data_.size() - 4, definedLength, false});
  return *this;
}

void DicomWriter::CloseOpen(bool expectSequence)
{
  if (open_.empty() || open_.back().isSequence != expectSequence) {
    throw std::logic_error(std::string("DicomWriter: no open ") +
                           (expectSequence ? "sequence" : "item") + " to end");
  }
  const OpenLength open = open_.back();
  open_.pop_back();
  if (!open.defined) {
    PutDelimiter(expectSequence ? kSequenceDelimitation : kItemDelimitation, 0);
    return;
  }
  // Patch the placeholder length with the size of what was written since.
  const auto length = static_cast<uint32_t>(data_.size() - open.lengthOffset - 4);
  const bool big = encoding_ == DicomEncoding::ExplicitBig;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t shift = 8 * (big ? 3 - i : i);
    data_[open.lengthOffset + i] = static_cast<uint8_t>(length >> shift);
  }
}

DicomWriter& DicomWriter::EndItem()
{
  CloseOpen(false);
  return *this;
}

DicomWriter& DicomWriter::EndSequence()
{
  CloseOpen(true);
  return *this;
}

DicomWriter& DicomWriter::AddPixelData16(const std::vector<int16_t>& pixels)
{
  PutHeader(0x7FE0, 0x0010, "OW", static_cast<uint32_t>(pixels.size() * 2));
  const bool big = BigEndianFor(0x7FE0);
  for (const int16_t pixel : pixels) {
    PutU16(static_cast<uint16_t>(pixel), big);
  }
  return *this;
}

DicomWriter& DicomWriter::AddPixelDataHeader(uint32_t length)
{
  PutHeader(0x7FE0, 0x0010, "OW", length);
  return *this;
}

DicomWriter& DicomWriter::AddPixelData8(const std::vector<uint8_t>& pixels)
{
  std::vector<uint8_t> padded = pixels;
  if (padded.size() % 2 != 0) {
    padded.push_back(0);
  }
  PutElement(0x7FE0, 0x0010, "OB", padded);
  return *this;
}

DicomWriter& DicomWriter::AddPixelDataUndefinedLength(const std::vector<uint8_t>& fragments)
{
  return AddEncapsulatedPixelData({fragments});
}

DicomWriter& DicomWriter::AddEncapsulatedPixelData(
    const std::vector<std::vector<uint8_t>>& fragments, const std::vector<uint8_t>& offsetTable)
{
  PutHeader(0x7FE0, 0x0010, "OB", kUndefinedLength);
  PutDelimiter(kItem, static_cast<uint32_t>(offsetTable.size()));
  data_.insert(data_.end(), offsetTable.begin(), offsetTable.end());
  for (std::vector<uint8_t> fragment : fragments) {
    if (fragment.size() % 2 != 0) {
      fragment.push_back(0);
    }
    PutDelimiter(kItem, static_cast<uint32_t>(fragment.size()));
    data_.insert(data_.end(), fragment.begin(), fragment.end());
  }
  PutDelimiter(kSequenceDelimitation, 0);
  return *this;
}

DicomWriter& DicomWriter::SetTransferSyntaxUID(const std::string& uid)
{
  transferSyntax_ = uid;
  return *this;
}

DicomWriter& DicomWriter::SetMediaStorage(const std::string& classUID,
                                          const std::string& instanceUID)
{
  mediaStorageClass_ = classUID;
  mediaStorageInstance_ = instanceUID;
  return *this;
}

std::vector<uint8_t> DicomWriter::MetaBytes() const
{
  DicomWriter meta(DicomEncoding::ExplicitLittle);
  meta.AddBinary(0x0002, 0x0001, "OB", {0x00, 0x01});
  meta.AddText(0x0002, 0x0002, "UI",
               mediaStorageClass_.empty() ? std::string(kCtImageStorageUID) : mediaStorageClass_);
  meta.AddText(0x0002, 0x0003, "UI",
               mediaStorageInstance_.empty() ? std::string(kImplementationUID) + ".2.1"
                                             : mediaStorageInstance_);
  meta.AddText(0x0002, 0x0010, "UI", transferSyntax_);
  meta.AddText(0x0002, 0x0012, "UI", kImplementationUID);

  DicomWriter groupLength(DicomEncoding::ExplicitLittle);
  const auto length = static_cast<uint32_t>(meta.data_.size());
  groupLength.AddBinary(0x0002, 0x0000, "UL",
                        {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8),
                         static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)});
  std::vector<uint8_t> bytes = groupLength.data_;
  bytes.insert(bytes.end(), meta.data_.begin(), meta.data_.end());
  return bytes;
}

std::vector<uint8_t> DicomWriter::Bytes() const
{
  if (!open_.empty()) {
    throw std::logic_error("DicomWriter: a sequence or item is still open");
  }
  if (encoding_ == DicomEncoding::Bare) {
    return data_;
  }
  std::vector<uint8_t> bytes(128, 0);
  const std::string marker = "DICM";
  bytes.insert(bytes.end(), marker.begin(), marker.end());
  const std::vector<uint8_t> meta = MetaBytes();
  bytes.insert(bytes.end(), meta.begin(), meta.end());
  bytes.insert(bytes.end(), data_.begin(), data_.end());
  return bytes;
}

void DicomWriter::WriteTo(const std::string& path) const
{
  WriteBytes(path, Bytes());
}

namespace
{
void AddUnlessEmpty(DicomWriter& writer, uint16_t group, uint16_t element, const char* vr,
                    const std::string& value)
{
  if (!value.empty()) {
    writer.AddText(group, element, vr, value);
  }
}

// Rescale Intercept and Slope, each left out when its text is empty.
void AddRescale(DicomWriter& writer, const CtSlice& slice)
{
  AddUnlessEmpty(writer, 0x0028, 0x1052, "DS", slice.rescaleIntercept);
  AddUnlessEmpty(writer, 0x0028, 0x1053, "DS", slice.rescaleSlope);
}

// A sequence of one item holding the attributes given (none empty: the
// sequence is left out).
void AddGroupSequence(DicomWriter& writer, uint16_t group, uint16_t element,
                      const std::vector<std::pair<uint32_t, std::string>>& attributes)
{
  if (std::all_of(attributes.begin(), attributes.end(),
                  [](const auto& attribute) { return attribute.second.empty(); })) {
    return;
  }
  // Undefined lengths inside, defined ones outside: both framings are read.
  writer.BeginSequence(group, element, false).BeginItem(false);
  for (const auto& [tag, value] : attributes) {
    AddUnlessEmpty(writer, static_cast<uint16_t>(tag >> 16), static_cast<uint16_t>(tag & 0xFFFF),
                   "DS", value);
  }
  writer.EndItem().EndSequence();
}

void AddFrameGroup(DicomWriter& writer, const CtFrameGroup& frame)
{
  writer.BeginItem(true);
  AddGroupSequence(writer, 0x0020, 0x9113, {{0x00200032, frame.imagePosition}});
  AddGroupSequence(writer, 0x0020, 0x9116, {{0x00200037, frame.imageOrientation}});
  AddGroupSequence(writer, 0x0028, 0x9110,
                   {{0x00180050, frame.sliceThickness}, {0x00280030, frame.pixelSpacing}});
  AddGroupSequence(writer, 0x0028, 0x9145,
                   {{0x00281052, frame.rescaleIntercept}, {0x00281053, frame.rescaleSlope}});
  writer.EndItem();
}

void AddFunctionalGroups(DicomWriter& writer, const CtSlice& slice)
{
  if (slice.sharedGroup) {
    writer.BeginSequence(0x5200, 0x9229, true);
    AddFrameGroup(writer, *slice.sharedGroup);
    writer.EndSequence();
  }
  if (!slice.perFrameGroups.empty()) {
    writer.BeginSequence(0x5200, 0x9230, true);
    for (const CtFrameGroup& frame : slice.perFrameGroups) {
      AddFrameGroup(writer, frame);
    }
    writer.EndSequence();
  }
}
}  // namespace

DicomWriter& AddConverterAttributes(DicomWriter& writer, const CtSlice& slice)
{
  writer.AddText(0x0008, 0x0060, "CS", "CT")
      .AddText(0x0018, 0x0050, "DS", slice.sliceThickness)
      .AddText(0x0020, 0x1041, "DS", slice.sliceLocation)
      .AddUS(0x0028, 0x0010, static_cast<uint16_t>(slice.rows))
      .AddUS(0x0028, 0x0011, static_cast<uint16_t>(slice.columns))
      .AddText(0x0028, 0x0030, "DS", slice.pixelSpacing)
      .AddUS(0x0028, 0x0100, static_cast<uint16_t>(slice.bitsAllocated));
  AddRescale(writer, slice);
  return writer;
}

std::vector<uint8_t> MakeCtSliceBytes(const CtSlice& slice, DicomEncoding encoding)
{
  const bool eightBit = slice.bitsAllocated == 8;
  const uint16_t bitsStored = eightBit ? 8 : 16;
  const std::string sopClass =
      slice.sopClassUID.empty() ? std::string(kCtImageStorageUID) : slice.sopClassUID;
  const std::string sopInstance =
      slice.sopInstanceUID.value_or(std::string(kImplementationUID) + ".2.1");
  DicomWriter writer(encoding);
  writer.SetMediaStorage(sopClass, sopInstance);
  // The Patient, General Study, General Series, Frame of Reference and CT
  // Image modules' attributes of type 2 are written (empty where the
  // synthetic patient has no value), as a validator of the IOD asks.
  writer.AddText(0x0008, 0x0005, "CS", "ISO_IR 100")
      .AddText(0x0008, 0x0008, "CS", slice.imageType)
      .AddText(0x0008, 0x0016, "UI", sopClass);
  AddUnlessEmpty(writer, 0x0008, 0x0018, "UI", sopInstance);
  writer.AddText(0x0008, 0x0020, "DA", kStudyDate)
      .AddText(0x0008, 0x0030, "TM", kStudyTime)
      .AddText(0x0008, 0x0050, "SH", "");
  AddUnlessEmpty(writer, 0x0008, 0x0060, "CS", slice.modality);
  writer.AddText(0x0008, 0x0070, "LO", "DicomPhantom synthetic scanner")
      .AddText(0x0008, 0x0090, "PN", "");
  AddUnlessEmpty(writer, 0x0008, 0x103E, "LO", slice.seriesDescription);
  writer.AddText(0x0010, 0x0010, "PN", "PHANTOM^SYNTHETIC")
      .AddText(0x0010, 0x0020, "LO", "0001")
      .AddText(0x0010, 0x0030, "DA", "")
      .AddText(0x0010, 0x0040, "CS", "O")
      .AddText(0x0018, 0x0015, "CS", "CHEST")
      .AddText(0x0018, 0x0050, "DS", slice.sliceThickness)
      .AddText(0x0018, 0x0060, "DS", "120");
  AddUnlessEmpty(writer, 0x0018, 0x0088, "DS", slice.spacingBetweenSlices);
  AddUnlessEmpty(writer, 0x0018, 0x1120, "DS", slice.gantryTilt);
  AddUnlessEmpty(writer, 0x0018, 0x2005, "DS", slice.sliceLocationVector);
  writer.AddText(0x0018, 0x5100, "CS", "HFS");
  AddUnlessEmpty(writer, 0x0020, 0x000D, "UI",
                 slice.studyInstanceUID.value_or(std::string(kImplementationUID) + ".3"));
  AddUnlessEmpty(writer, 0x0020, 0x000E, "UI",
                 slice.seriesInstanceUID.value_or(std::string(kImplementationUID) + ".4"));
  writer.AddText(0x0020, 0x0010, "SH", "1")
      .AddText(0x0020, 0x0011, "IS", "1")
      .AddText(0x0020, 0x0012, "IS", "1")
      .AddText(0x0020, 0x0013, "IS", "1");
  AddUnlessEmpty(writer, 0x0020, 0x0032, "DS",
                 slice.imagePosition.value_or("0\\0\\" + slice.sliceLocation));
  AddUnlessEmpty(writer, 0x0020, 0x0037, "DS", slice.imageOrientation);
  AddUnlessEmpty(writer, 0x0020, 0x0052, "UI",
                 slice.frameOfReferenceUID.value_or(std::string(kImplementationUID) + ".5"));
  writer.AddText(0x0020, 0x1040, "LO", "");
  if (slice.withSliceLocation) {
    writer.AddText(0x0020, 0x1041, "DS", slice.sliceLocation);
  }
  writer.AddUS(0x0028, 0x0002, 1).AddText(0x0028, 0x0004, "CS", "MONOCHROME2");
  AddUnlessEmpty(writer, 0x0028, 0x0008, "IS", slice.numberOfFrames);
  if (slice.frameIncrementPointer) {
    writer.AddAT(0x0028, 0x0009, *slice.frameIncrementPointer);
  }
  writer.AddUS(0x0028, 0x0010, static_cast<uint16_t>(slice.rows))
      .AddUS(0x0028, 0x0011, static_cast<uint16_t>(slice.columns))
      .AddText(0x0028, 0x0030, "DS", slice.pixelSpacing)
      .AddUS(0x0028, 0x0100, static_cast<uint16_t>(slice.bitsAllocated))
      .AddUS(0x0028, 0x0101, bitsStored)
      .AddUS(0x0028, 0x0102, static_cast<uint16_t>(bitsStored - 1))
      .AddUS(0x0028, 0x0103, eightBit ? 0 : 1);
  const std::optional<int16_t> paddings[] = {slice.pixelPaddingValue, slice.pixelPaddingRangeLimit};
  for (uint16_t element = 0x0120; element <= 0x0121; ++element) {
    if (const std::optional<int16_t>& padding = paddings[element - 0x0120]) {
      if (eightBit) {
        writer.AddUS(0x0028, element, static_cast<uint16_t>(*padding));
      }
      else {
        writer.AddSS(0x0028, element, *padding);
      }
    }
  }
  writer.AddText(0x0028, 0x1050, "DS", "40").AddText(0x0028, 0x1051, "DS", "400");
  AddRescale(writer, slice);
  writer.AddText(0x0028, 0x1054, "LO", "HU");
  AddUnlessEmpty(writer, 0x3004, 0x000C, "DS", slice.gridFrameOffsetVector);
  AddFunctionalGroups(writer, slice);
  if (!slice.fragments.empty()) {
    writer.SetTransferSyntaxUID(slice.transferSyntaxUID);
    writer.AddEncapsulatedPixelData(slice.fragments, slice.offsetTable);
  }
  else if (eightBit) {
    writer.AddPixelData8(slice.pixels8);
  }
  else {
    writer.AddPixelData16(slice.pixels16);
  }
  return writer.Bytes();
}

void WriteCtSlice(const std::string& path, const CtSlice& slice, DicomEncoding encoding)
{
  WriteBytes(path, MakeCtSliceBytes(slice, encoding));
}

std::string FormatDecimal(double value)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.7f", value);
  std::string result(text);
  // Drop trailing zeros, then a trailing point; "-0" becomes "0".
  result.erase(result.find_last_not_of('0') + 1);
  if (!result.empty() && result.back() == '.') {
    result.pop_back();
  }
  return result == "-0" ? "0" : result;
}

namespace
{
std::string PointsText(const std::vector<std::array<double, 3>>& points)
{
  std::string text;
  for (const std::array<double, 3>& point : points) {
    for (const double coordinate : point) {
      if (!text.empty()) {
        text += '\\';
      }
      text += FormatDecimal(coordinate);
    }
  }
  return text;
}

std::string ColourText(const std::array<int, 3>& colour)
{
  return std::to_string(colour[0]) + "\\" + std::to_string(colour[1]) + "\\" +
         std::to_string(colour[2]);
}

// Referenced Frame of Reference Sequence: the frame, the study and the
// series, and in the series every image a contour names.
void AddReferencedFrame(DicomWriter& writer, const RtStructureSet& set)
{
  std::vector<std::string> images;
  for (const RtRoi& roi : set.rois) {
    for (const RtContour& contour : roi.contours) {
      if (!contour.imageInstanceUID.empty() &&
          std::find(images.begin(), images.end(), contour.imageInstanceUID) == images.end()) {
        images.push_back(contour.imageInstanceUID);
      }
    }
  }
  writer.BeginSequence(0x3006, 0x0010, true).BeginItem(true);
  writer.AddText(0x0020, 0x0052, "UI", set.frameOfReferenceUID);
  writer.BeginSequence(0x3006, 0x0012, true).BeginItem(true);
  // The Detached Study Management SOP Class names a study, as the module asks.
  writer.AddText(0x0008, 0x1150, "UI", "1.2.840.10008.3.1.2.3.1")
      .AddText(0x0008, 0x1155, "UI", set.studyInstanceUID);
  writer.BeginSequence(0x3006, 0x0014, true).BeginItem(true);
  writer.AddText(0x0020, 0x000E, "UI", set.referencedSeriesUID);
  writer.BeginSequence(0x3006, 0x0016, true);
  for (const std::string& image : images) {
    writer.BeginItem(true)
        .AddText(0x0008, 0x1150, "UI", kCtImageStorageUID)
        .AddText(0x0008, 0x1155, "UI", image)
        .EndItem();
  }
  writer.EndSequence();
  writer.EndItem().EndSequence();
  writer.EndItem().EndSequence();
  writer.EndItem().EndSequence();
}

void AddStructureSetRois(DicomWriter& writer, const RtStructureSet& set)
{
  writer.BeginSequence(0x3006, 0x0020, true);
  for (const RtRoi& roi : set.rois) {
    writer.BeginItem(true)
        .AddText(0x3006, 0x0022, "IS", std::to_string(roi.number))
        .AddText(
            0x3006, 0x0024, "UI",
            roi.frameOfReferenceUID.empty() ? set.frameOfReferenceUID : roi.frameOfReferenceUID)
        .AddText(0x3006, 0x0026, "LO", roi.name)
        .AddText(0x3006, 0x0036, "CS", "MANUAL")
        .EndItem();
  }
  writer.EndSequence();
}

void AddContour(DicomWriter& writer, const RtContour& contour)
{
  writer.BeginItem(true);
  if (!contour.imageInstanceUID.empty()) {
    writer.BeginSequence(0x3006, 0x0016, true)
        .BeginItem(true)
        .AddText(0x0008, 0x1150, "UI", kCtImageStorageUID)
        .AddText(0x0008, 0x1155, "UI", contour.imageInstanceUID)
        .EndItem()
        .EndSequence();
  }
  const std::string count = contour.numberOfPoints.empty() ? std::to_string(contour.points.size())
                                                           : contour.numberOfPoints;
  const std::string data =
      contour.contourData.empty() ? PointsText(contour.points) : contour.contourData;
  writer.AddText(0x3006, 0x0042, "CS", contour.geometricType).AddText(0x3006, 0x0046, "IS", count);
  // In explicit VR the 16-bit length of a DS value holds some 2000 points:
  // a longer contour is written implicit VR.
  writer.AddText(0x3006, 0x0050, "DS", data);
  writer.EndItem();
}

void AddRoiContours(DicomWriter& writer, const RtStructureSet& set)
{
  writer.BeginSequence(0x3006, 0x0039, true);
  for (const RtRoi& roi : set.rois) {
    writer.BeginItem(true).AddText(0x3006, 0x002A, "IS", ColourText(roi.colour));
    writer.BeginSequence(0x3006, 0x0040, true);
    for (const RtContour& contour : roi.contours) {
      AddContour(writer, contour);
    }
    writer.EndSequence();
    writer.AddText(0x3006, 0x0084, "IS", std::to_string(roi.number)).EndItem();
  }
  writer.EndSequence();
}

void AddObservations(DicomWriter& writer, const RtStructureSet& set)
{
  writer.BeginSequence(0x3006, 0x0080, true);
  for (const RtRoi& roi : set.rois) {
    writer.BeginItem(true)
        .AddText(0x3006, 0x0082, "IS", std::to_string(roi.number))
        .AddText(0x3006, 0x0084, "IS", std::to_string(roi.number))
        .AddText(0x3006, 0x00A4, "CS", roi.interpretedType)
        .AddText(0x3006, 0x00A6, "PN", "")
        .EndItem();
  }
  writer.EndSequence();
}
}  // namespace

std::vector<uint8_t> MakeRtStructureSetBytes(const RtStructureSet& set, DicomEncoding encoding)
{
  DicomWriter writer(encoding);
  writer.SetMediaStorage(kRtStructureSetStorageUID, set.sopInstanceUID);
  writer.AddText(0x0008, 0x0005, "CS", "ISO_IR 100")
      .AddText(0x0008, 0x0012, "DA", kStudyDate)
      .AddText(0x0008, 0x0013, "TM", kStudyTime)
      .AddText(0x0008, 0x0016, "UI", kRtStructureSetStorageUID)
      .AddText(0x0008, 0x0018, "UI", set.sopInstanceUID)
      .AddText(0x0008, 0x0020, "DA", kStudyDate)
      .AddText(0x0008, 0x0030, "TM", kStudyTime)
      .AddText(0x0008, 0x0050, "SH", "")
      .AddText(0x0008, 0x0060, "CS", set.modality)
      .AddText(0x0008, 0x0070, "LO", "DicomPhantom synthetic planning")
      .AddText(0x0008, 0x0090, "PN", "")
      .AddText(0x0008, 0x1070, "PN", "")
      .AddText(0x0010, 0x0010, "PN", "PHANTOM^SYNTHETIC")
      .AddText(0x0010, 0x0020, "LO", "0001")
      .AddText(0x0010, 0x0030, "DA", "")
      .AddText(0x0010, 0x0040, "CS", "O")
      .AddText(0x0020, 0x000D, "UI", set.studyInstanceUID)
      .AddText(0x0020, 0x000E, "UI", set.seriesInstanceUID)
      .AddText(0x0020, 0x0010, "SH", "1")
      .AddText(0x0020, 0x0011, "IS", "2")
      .AddText(0x0020, 0x0013, "IS", "1")
      .AddText(0x0020, 0x0052, "UI", set.frameOfReferenceUID)
      .AddText(0x0020, 0x1040, "LO", "")
      .AddText(0x3006, 0x0002, "SH", set.label)
      .AddText(0x3006, 0x0008, "DA", kStudyDate)
      .AddText(0x3006, 0x0009, "TM", kStudyTime);
  AddReferencedFrame(writer, set);
  AddStructureSetRois(writer, set);
  AddRoiContours(writer, set);
  AddObservations(writer, set);
  return writer.Bytes();
}

void WriteRtStructureSet(const std::string& path, const RtStructureSet& set, DicomEncoding encoding)
{
  WriteBytes(path, MakeRtStructureSetBytes(set, encoding));
}
