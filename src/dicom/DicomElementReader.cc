#include "dicom/DicomElementReader.hh"

#include <algorithm>
#include <iomanip>
#include <iterator>
#include <sstream>

#include "DicomByteOrder.hh"

namespace
{
constexpr std::uint16_t kMetaGroup = 0x0002;
constexpr std::uint16_t kDelimiterGroup = 0xFFFE;

// Besides the six classic long-form VRs, DICOM has since added OD, OL, OV,
// SV, UC, UR and UV with the same framing; reading those with a 16-bit
// length would misframe every element after them.
G4bool IsLongFormVR(const char vr[2])
{
  static const char* const longForms[] = {"OB", "OW", "OF", "SQ", "UT", "UN", "OD",
                                          "OL", "OV", "SV", "UC", "UR", "UV"};
  return std::any_of(std::begin(longForms), std::end(longForms),
                     [vr](const char* form) { return vr[0] == form[0] && vr[1] == form[1]; });
}

G4bool IsVR(const char vr[2], const char* name)
{
  return vr[0] == name[0] && vr[1] == name[1];
}

// The sequences of the functional groups whose items hold attributes the
// conversion reads.
G4bool IsGroupSequence(unsigned int tag)
{
  using namespace DicomTags;
  return tag == kPlanePositionSequence || tag == kPlaneOrientationSequence ||
         tag == kPixelMeasuresSequence || tag == kPixelValueTransformationSequence;
}

template <class Type>
Type Decode(const char* bytes, G4bool little)
{
  return DicomByteOrder::Decode<Type>(bytes, little);
}
}  // namespace

G4String DicomTags::Text(unsigned int tag)
{
  std::ostringstream text;
  text << '(' << std::hex << std::uppercase << std::setfill('0') << std::setw(4) << (tag >> 16)
       << ',' << std::setw(4) << (tag & 0xFFFF) << ')';
  return text.str();
}

using namespace DicomTags;

G4bool DicomElementReader::Fail(Failure kind)
{
  failure = kind;
  return false;
}

G4bool DicomElementReader::ReadBytes(void* target, std::size_t count)
{
  return input.Read(target, count) || Fail(Failure::EndOfFile);
}

G4bool DicomElementReader::SkipBytes(std::uint64_t count)
{
  return input.Skip(count) || Fail(Failure::EndOfFile);
}

G4bool DicomElementReader::ReadHeader(Framing framing, ElementHeader& header)
{
  char tag[4];
  if (!ReadBytes(tag, sizeof tag)) {
    return false;
  }
  const G4bool meta = Decode<std::uint16_t>(tag, true) == kMetaGroup;
  const G4bool little = meta || framing.little;
  const auto group = Decode<std::uint16_t>(tag, little);
  const auto element = Decode<std::uint16_t>(tag + 2, little);
  header.tag = static_cast<unsigned int>(group) << 16 | element;
  header.explicitVR = group != kDelimiterGroup && (meta || !framing.implicit);
  header.vr[0] = header.vr[1] = ' ';
  if (!header.explicitVR) {
    char length[4];
    if (!ReadBytes(length, sizeof length)) {
      return false;
    }
    header.length = Decode<std::uint32_t>(length, little);
    return true;
  }
  if (!ReadBytes(header.vr, 2)) {
    return false;
  }
  if (IsLongFormVR(header.vr)) {
    char reservedAndLength[6];
    if (!ReadBytes(reservedAndLength, sizeof reservedAndLength)) {
      return false;
    }
    header.length = Decode<std::uint32_t>(reservedAndLength + 2, little);
    return true;
  }
  char length[2];
  if (!ReadBytes(length, sizeof length)) {
    return false;
  }
  header.length = Decode<std::uint16_t>(length, little);
  return true;
}

G4bool DicomElementReader::SkipIfNested(Framing framing, const ElementHeader& header, G4int depth,
                                        G4bool& skipped)
{
  skipped = true;
  const G4bool undefined = header.length == kUndefinedLength;
  if (header.tag >> 16 == kDelimiterGroup) {
    return undefined ? SkipNested(Nested::UndefinedItem, 0, framing, depth)
                     : SkipBytes(header.length);
  }
  if (header.explicitVR && IsVR(header.vr, "SQ")) {
    return SkipNested(undefined ? Nested::UndefinedSequence : Nested::DefinedSequence,
                      header.length, framing, depth);
  }
  if (undefined) {
    const G4bool unknown = header.explicitVR && IsVR(header.vr, "UN");
    return SkipNested(Nested::UndefinedSequence, 0, unknown ? Framing{true, true} : framing, depth);
  }
  skipped = false;
  return true;
}

G4bool DicomElementReader::ReadValue(const ElementHeader& header, std::vector<char>& value)
{
  const std::size_t keep = std::min<std::size_t>(header.length, value.size() - 1);
  if (!ReadBytes(value.data(), keep) || !SkipBytes(header.length - keep)) {
    return false;
  }
  // Zeros after the value also give a short binary value defined high bytes.
  const std::size_t end = std::min(value.size(), keep + sizeof(std::uint64_t));
  std::fill(value.begin() + static_cast<std::ptrdiff_t>(keep),
            value.begin() + static_cast<std::ptrdiff_t>(end), '\0');
  return true;
}

G4bool DicomElementReader::ReadItemHeader(Framing framing, unsigned int& tag, std::uint32_t& length)
{
  char bytes[8];
  if (!ReadBytes(bytes, sizeof bytes)) {
    return false;
  }
  tag = static_cast<unsigned int>(Decode<std::uint16_t>(bytes, framing.little)) << 16 |
        Decode<std::uint16_t>(bytes + 2, framing.little);
  length = Decode<std::uint32_t>(bytes + 4, framing.little);
  return true;
}

// An element inside an item: nested content one level deeper, else its value.
G4bool DicomElementReader::SkipElement(Framing framing, const ElementHeader& header, G4int depth)
{
  G4bool skipped = false;
  if (!SkipIfNested(framing, header, depth + 1, skipped)) {
    return false;
  }
  return skipped || SkipBytes(header.length);
}

// Sequences hold items (an item of undefined length is walked at the
// sequence's own level); items of undefined length hold elements.
G4bool DicomElementReader::SkipNested(Nested kind, std::uint32_t length, Framing framing,
                                      G4int depth)
{
  if (depth > kMaxNestingDepth) {
    return Fail(Failure::TooDeep);
  }
  const G4bool defined = kind == Nested::DefinedSequence;
  const std::int64_t end = input.Position() + length;
  for (;;) {
    if (defined && input.Position() >= end) {
      return true;
    }
    if (kind == Nested::UndefinedItem) {
      ElementHeader header{};
      if (!ReadHeader(framing, header)) {
        return false;
      }
      if (header.tag == kItemDelimitation && header.length == 0) {
        return true;
      }
      if (!SkipElement(framing, header, depth)) {
        return false;
      }
      continue;
    }
    unsigned int tag = 0;
    std::uint32_t itemLength = 0;
    if (!ReadItemHeader(framing, tag, itemLength)) {
      return false;
    }
    if (defined && tag != kItem) {
      return Fail(Failure::BrokenFraming);
    }
    if (itemLength == kUndefinedLength) {
      if (!SkipNested(Nested::UndefinedItem, 0, framing, depth)) {
        return false;
      }
    }
    else if (defined && input.Position() + itemLength > end) {
      return Fail(Failure::BrokenFraming);
    }
    else if (!SkipBytes(itemLength)) {
      return false;
    }
    if (defined && input.Position() > end) {
      return Fail(Failure::BrokenFraming);
    }
    if (!defined && tag == kSequenceDelimitation && itemLength == 0) {
      return true;
    }
  }
}

G4bool DicomElementReader::ReadFragments(Framing framing, std::vector<char>& stream)
{
  FragmentLayout layout;
  return ReadFragments(framing, stream, layout);
}

G4bool DicomElementReader::ReadFragments(Framing framing, std::vector<char>& stream,
                                         FragmentLayout& layout)
{
  std::int64_t firstItem = -1;
  for (G4bool offsetTable = true;; offsetTable = false) {
    const std::int64_t itemStart = input.Position();
    unsigned int tag = 0;
    std::uint32_t length = 0;
    if (!ReadItemHeader(framing, tag, length)) {
      return false;
    }
    if (tag == kSequenceDelimitation && !offsetTable) {
      return true;
    }
    if (tag != kItem || length == kUndefinedLength) {
      return Fail(Failure::BrokenFraming);
    }
    if (!input.Fits(length)) {
      return Fail(Failure::EndOfFile);
    }
    if (offsetTable) {
      if (!AppendBytes(layout.offsetTable, length)) {
        return false;
      }
      continue;
    }
    if (firstItem < 0) {
      firstItem = itemStart;
    }
    layout.itemOffsets.push_back(static_cast<std::uint64_t>(itemStart - firstItem));
    layout.starts.push_back(stream.size());
    if (!AppendBytes(stream, length)) {
      return false;
    }
  }
}

// In chunks, so that a stream (whose size is not known) that announces a
// huge fragment costs no more memory than it delivers.
G4bool DicomElementReader::AppendBytes(std::vector<char>& target, std::uint32_t count)
{
  constexpr std::uint32_t kChunk = std::uint32_t{1} << 20;
  while (count > 0) {
    const std::uint32_t chunk = std::min(kChunk, count);
    const std::size_t start = target.size();
    target.resize(start + chunk);
    if (!ReadBytes(target.data() + start, chunk)) {
      return false;
    }
    count -= chunk;
  }
  return true;
}

G4bool DicomElementReader::ReadSequence(Framing framing, const ElementHeader& header, G4int depth,
                                        std::vector<char>& value, const TakeValue& take)
{
  return ReadItems({framing, value, take}, header.length, depth, nullptr);
}

// As SkipNested walks a sequence: items of defined length must lie inside a
// sequence of defined length; one of undefined length ends at its Sequence
// Delimitation.
G4bool DicomElementReader::ReadItems(const Reading& reading, std::uint32_t length, G4int depth,
                                     const std::size_t* item)
{
  if (depth > kMaxNestingDepth) {
    return Fail(Failure::TooDeep);
  }
  const G4bool defined = length != kUndefinedLength;
  const std::int64_t end = input.Position() + (defined ? length : 0);
  for (std::size_t index = 0;; ++index) {
    if (defined && input.Position() >= end) {
      return true;
    }
    unsigned int tag = 0;
    std::uint32_t itemLength = 0;
    if (!ReadItemHeader(reading.framing, tag, itemLength)) {
      return false;
    }
    if (!defined && tag == kSequenceDelimitation) {
      return true;
    }
    if (tag != kItem ||
        (defined && itemLength != kUndefinedLength && input.Position() + itemLength > end)) {
      return Fail(Failure::BrokenFraming);
    }
    if (!ReadItemElements(reading, itemLength, depth, item != nullptr ? *item : index)) {
      return false;
    }
    if (defined && input.Position() > end) {
      return Fail(Failure::BrokenFraming);
    }
  }
}

G4bool DicomElementReader::ReadItemElements(const Reading& reading, std::uint32_t length,
                                            G4int depth, std::size_t item)
{
  const G4bool defined = length != kUndefinedLength;
  const std::int64_t end = input.Position() + (defined ? length : 0);
  for (;;) {
    if (defined && input.Position() >= end) {
      return input.Position() == end || Fail(Failure::BrokenFraming);
    }
    ElementHeader header{};
    if (!ReadHeader(reading.framing, header)) {
      return false;
    }
    if (!defined && header.tag == kItemDelimitation) {
      return true;
    }
    if (header.explicitVR ? IsVR(header.vr, "SQ") : IsGroupSequence(header.tag)) {
      if (!ReadItems(reading, header.length, depth + 1, &item)) {
        return false;
      }
      continue;
    }
    G4bool skipped = false;
    if (!SkipIfNested(reading.framing, header, depth + 1, skipped)) {
      return false;
    }
    if (!skipped) {
      if (!ReadValue(header, reading.value)) {
        return false;
      }
      reading.take(item, header.tag, reading.value.data());
    }
  }
}
