#include "dicom/DicomFrameFragments.hh"

#include <cstdint>
#include <sstream>
#include <string>

#include "DicomByteOrder.hh"

namespace
{
const char* const kRle = "1.2.840.10008.1.2.5";

DicomFrameFragments Refused(const std::string& why)
{
  DicomFrameFragments map;
  map.refusal = why;
  return map;
}

// Frames from the fragments that begin them (firsts, increasing, the first 0).
DicomFrameFragments FromFirstFragments(const DicomElementReader::FragmentLayout& layout,
                                       std::size_t streamSize,
                                       const std::vector<std::size_t>& firsts)
{
  DicomFrameFragments map;
  for (std::size_t k = 0; k < firsts.size(); ++k) {
    const std::size_t begin = layout.starts[firsts[k]];
    const std::size_t end = k + 1 < firsts.size() ? layout.starts[firsts[k + 1]] : streamSize;
    map.frames.push_back({begin, end});
  }
  return map;
}

DicomFrameFragments FromOffsetTable(const DicomElementReader::FragmentLayout& layout,
                                    std::size_t streamSize, G4int frameCount)
{
  const std::size_t entries = layout.offsetTable.size() / 4;
  std::ostringstream why;
  if (layout.offsetTable.size() % 4 != 0 || entries != static_cast<std::size_t>(frameCount)) {
    why << "its Basic Offset Table holds " << layout.offsetTable.size() << " bytes, not "
        << frameCount << " offsets of 4 bytes";
    return Refused(why.str());
  }
  std::vector<std::size_t> firsts;
  std::size_t fragment = 0;
  for (std::size_t k = 0; k < entries; ++k) {
    // The table is little-endian whatever the data set uses.
    const std::uint64_t offset =
        DicomByteOrder::Decode<std::uint32_t>(layout.offsetTable.data() + 4 * k, true);
    while (fragment < layout.itemOffsets.size() && layout.itemOffsets[fragment] < offset) {
      ++fragment;
    }
    const G4bool atItem =
        fragment < layout.itemOffsets.size() && layout.itemOffsets[fragment] == offset;
    if (!atItem || (k == 0 && offset != 0) || (k > 0 && fragment == firsts.back())) {
      why << "its Basic Offset Table puts frame " << k + 1 << " at byte " << offset
          << ", where no fragment of its own starts";
      return Refused(why.str());
    }
    firsts.push_back(fragment);
  }
  return FromFirstFragments(layout, streamSize, firsts);
}

G4bool BeginsCodestream(const std::vector<char>& stream, std::size_t at, std::size_t end)
{
  if (end < at + 2 || static_cast<unsigned char>(stream[at]) != 0xFF) {
    return false;
  }
  const auto marker = static_cast<unsigned char>(stream[at + 1]);
  return marker == 0xD8 || marker == 0x4F;
}
}  // namespace

DicomFrameFragments DicomFrameFragments::Map(const DicomElementReader::FragmentLayout& layout,
                                             const std::vector<char>& stream, G4int frameCount,
                                             const G4String& transferSyntax)
{
  if (frameCount < 1) {
    return Refused("its Number of Frames (0028,0008) is " + std::to_string(frameCount));
  }
  const std::size_t fragments = layout.starts.size();
  const auto wanted = static_cast<std::size_t>(frameCount);
  if (!layout.offsetTable.empty()) {
    return FromOffsetTable(layout, stream.size(), frameCount);
  }
  // One frame (an Enhanced image's) is every fragment, whatever they begin with.
  if (wanted == 1 && fragments > 0) {
    return FromFirstFragments(layout, stream.size(), {0});
  }
  std::ostringstream why;
  if (fragments < wanted || (fragments > wanted && transferSyntax == kRle)) {
    why << "it holds " << fragments << " fragments for " << frameCount
        << " frames and no Basic Offset Table";
    return Refused(why.str());
  }
  std::vector<std::size_t> firsts;
  for (std::size_t f = 0; f < fragments; ++f) {
    const std::size_t end = f + 1 < fragments ? layout.starts[f + 1] : stream.size();
    if (fragments == wanted || BeginsCodestream(stream, layout.starts[f], end)) {
      firsts.push_back(f);
    }
  }
  if (firsts.size() != wanted || firsts.front() != 0) {
    why << "its " << fragments << " fragments and no Basic Offset Table don't tell its "
        << frameCount << " frames apart (" << firsts.size() << " of them begin a codestream)";
    return Refused(why.str());
  }
  return FromFirstFragments(layout, stream.size(), firsts);
}
