#include "TextPhantom.hh"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "G4Exception.hh"
#include "PhantomFigures.hh"
#include "PhantomParser.hh"
#include "SubPhantomReader.hh"

namespace
{
constexpr const char* kOrigin = "ReadTextPhantom";

// The two voxel blocks of a text phantom, after its head.
class TextPhantomBody
{
 public:
  explicit TextPhantomBody(PhantomParser& parser) : parser_(parser) {}

  bool Read(TextPhantom& phantom)
  {
    if (parser_.CheckVoxelsFit(phantom) &&
        ReadBlock(phantom.materialIndices, phantom.VoxelCount(), "material index") &&
        CheckNoOutsideMark(phantom) &&
        ReadBlock(phantom.densities, phantom.VoxelCount(), "density")) {
      parser_.WarnAboutTrailingData("last density");
      return true;
    }
    return false;
  }

 private:
  // kOutsideSolidIndex marks the voxels a sub-phantom doesn't hold; a text
  // phantom holds every voxel, so there the value can only be a damaged
  // index, and taken as the mark it would pass for a voxel outside a solid.
  bool CheckNoOutsideMark(const TextPhantom& phantom) const
  {
    const std::vector<std::uint32_t>& indices = phantom.materialIndices;
    const auto found = std::find(indices.begin(), indices.end(), kOutsideSolidIndex);
    return found == indices.end() ||
           parser_.FailOnOutsideMark(static_cast<std::size_t>(found - indices.begin()),
                                     indices.size());
  }

  template <typename T>
  bool ReadBlock(std::vector<T>& values, std::size_t count, const char* what)
  {
    values.resize(count);
    std::string_view word;
    WordCursor& cursor = parser_.Cursor();
    for (std::size_t i = 0; i < count; ++i) {
      if (!cursor.NextNumber(values[i], word) || !IsFinite(values[i])) {
        std::ostringstream item;
        item << what << " " << i << " of " << count;
        return parser_.FailOnValue(item.str(), word);
      }
    }
    return true;
  }

  PhantomParser& parser_;
};

enum class Layout
{
  Text,
  SubPhantom,
  ByContent
};

std::optional<TextPhantom> Parse(std::string_view text, const std::string& fileName, Layout layout,
                                 bool namedAsSubPhantom)
{
  PhantomParser parser(text, fileName);
  TextPhantom phantom;
  if (!parser.ReadHead(phantom)) {
    return std::nullopt;
  }
  const bool subPhantom = layout == Layout::SubPhantom ||
                          (layout == Layout::ByContent &&
                           IsSubPhantomBody(parser.Cursor(), phantom.voxelsX, namedAsSubPhantom));
  const bool read =
      subPhantom ? ReadSubPhantomBody(parser, phantom) : TextPhantomBody(parser).Read(phantom);
  if (!read) {
    return std::nullopt;
  }
  return phantom;
}

bool ReadWholeFile(const std::string& path, const std::string& fileName, std::string& text)
{
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    G4Exception(kOrigin, "Cannot read phantom file", FatalException,
                (fileName + ": no such file (or not a regular file)").c_str());
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string cause = std::strerror(errno);
  const auto size = std::filesystem::file_size(path, error);
  if (!in || error) {
    G4Exception(
        kOrigin, "Cannot read phantom file", FatalException,
        (fileName + ": the file can't be opened: " + (in ? error.message() : cause)).c_str());
    return false;
  }
  text.resize(static_cast<std::size_t>(size));
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    G4Exception(kOrigin, "Cannot read phantom file", FatalException,
                (fileName + ": reading the file failed").c_str());
    return false;
  }
  return true;
}

std::optional<TextPhantom> ReadFile(const std::string& path, const std::string& fileName,
                                    Layout layout)
{
  const bool namedAsSubPhantom = std::filesystem::path(path).extension() == kSubPhantomExtension;
  if (layout != Layout::SubPhantom && !(layout == Layout::ByContent && namedAsSubPhantom)) {
    TextPhantom phantom;
    switch (ReadTextPhantomStreamed(path, fileName, layout == Layout::ByContent, phantom)) {
      case StreamedRead::Read:
        return phantom;
      case StreamedRead::Refused:
        return std::nullopt;
      case StreamedRead::NotStreamed:
        break;
    }
  }
  std::string text;
  if (!ReadWholeFile(path, fileName, text)) {
    return std::nullopt;
  }
  return Parse(text, fileName, layout, namedAsSubPhantom);
}
}  // namespace

double TextPhantom::SliceZMin(std::size_t slice) const
{
  return zMin + VoxelSizeZ() * static_cast<double>(slice);
}

double TextPhantom::SliceZMax(std::size_t slice) const
{
  return slice + 1 == voxelsZ ? zMax : zMin + VoxelSizeZ() * static_cast<double>(slice + 1);
}

std::optional<TextPhantom> ParseTextPhantom(std::string_view text, const std::string& fileName)
{
  return Parse(text, fileName, Layout::Text, false);
}

std::optional<TextPhantom> ParseSubPhantom(std::string_view text, const std::string& fileName)
{
  return Parse(text, fileName, Layout::SubPhantom, true);
}

std::optional<TextPhantom> ReadTextPhantom(const std::string& path)
{
  return ReadTextPhantom(path, path);
}

std::optional<TextPhantom> ReadTextPhantom(const std::string& path, const std::string& fileName)
{
  return ReadFile(path, fileName, Layout::Text);
}

std::optional<TextPhantom> ReadPhantomFile(const std::string& path, const std::string& fileName)
{
  return ReadFile(path, fileName, Layout::ByContent);
}
