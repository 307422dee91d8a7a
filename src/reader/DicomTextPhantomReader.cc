#include "reader/DicomTextPhantomReader.hh"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "reader/DicomPhantomFileStream.hh"
#include "reader/DicomPhantomParser.hh"
#include "reader/DicomSubPhantomReader.hh"

using namespace DicomPhantomFileStream;

namespace
{
// The extension of the files DicomIntersectVolume writes.
constexpr const char* kSubPhantomExtension = ".tvoxp";
// The head is read from the file's first bytes.
constexpr std::size_t kHeadBytes = std::size_t{16} << 20;

// The words of a text in memory, read as FileWords reads a file's.
class CursorWords
{
 public:
  explicit CursorWords(WordCursor& cursor) : cursor_(cursor) {}
  template <typename T>
  bool NextNumber(T& value, std::string& word)
  {
    std::string_view read;
    const bool number = cursor_.NextNumber(value, read);
    word.assign(read.substr(0, kKeptWordChars));
    return number;
  }
  std::string NextWord() { return std::string(cursor_.NextWord().substr(0, kKeptWordChars)); }
  bool AtEnd() { return cursor_.AtEnd(); }
  std::size_t Line() const { return cursor_.CurrentLine(); }
  bool Failed() const { return false; }

 private:
  WordCursor& cursor_;
};

// The next of `count` values of a block, named `what` in a report: false,
// reported, when it is missing or no finite number.
template <typename Words, typename T>
bool NextValue(Words& words, T& value, std::size_t i, std::size_t count, const char* what,
               const DicomPhantomParser& parser)
{
  std::string word;
  if (words.NextNumber(value, word) && IsFinite(value)) {
    return true;
  }
  return parser.FailOnValueAt(
      std::string(what) + " " + std::to_string(i) + " of " + std::to_string(count), word,
      words.Line());
}

// The next material index, which the voxels must be able to hold.
template <typename Words>
bool NextIndex(Words& words, std::uint16_t& index, std::size_t i, std::size_t count,
               const DicomPhantomParser& parser)
{
  std::uint32_t read = 0;
  if (!NextValue(words, read, i, count, "material index", parser)) {
    return false;
  }
  if (read >= DicomVoxelPhantom::kOutsideSolid) {
    return parser.FailOnIndex(i, count, read);
  }
  index = static_cast<std::uint16_t>(read);
  return true;
}

// After the last density: a read that failed is refused, words are warned about.
template <typename Words>
bool CheckEnd(Words& words, const DicomPhantomParser& parser)
{
  if (words.Failed()) {
    return FailToRead(parser.FileName(), "reading the file failed");
  }
  if (!words.AtEnd()) {
    const std::string trailing = words.NextWord();
    parser.WarnAboutTrailingWord("last density", trailing, words.Line());
  }
  return true;
}

// Both blocks into the phantom's voxels, block after block.
template <typename Words>
bool ReadVoxels(Words& words, DicomVoxelPhantom& phantom, const DicomPhantomParser& parser)
{
  const std::size_t count = phantom.VoxelCount();
  phantom.materialIndices.resize(count);
  phantom.densities.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!NextIndex(words, phantom.materialIndices[i], i, count, parser)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!NextValue(words, phantom.densities[i], i, count, "density", parser)) {
      return false;
    }
  }
  return CheckEnd(words, parser);
}

// The material-index block checked (`checked` then stands where the
// densities start), then both blocks side by side, each voxel to the visitor.
bool VisitVoxels(FileWords& checked, FileWords indices, const DicomPhantomParser& parser,
                 std::size_t count, DicomVoxelVisitor& visitor)
{
  std::uint16_t index = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!NextIndex(checked, index, i, count, parser)) {
      return false;
    }
  }
  FileWords& densities = checked;
  std::string word;
  float density = 0.f;
  for (std::size_t i = 0; i < count; ++i) {
    NextIndex(indices, index, i, count, parser);
    if (!NextValue(densities, density, i, count, "density", parser)) {
      return false;
    }
    visitor.Voxel(index, density);
  }
  return CheckEnd(densities, parser);
}

// A phantom file opened to be read: its first bytes, its head read from
// them, and what follows.
class TextPhantomFile
{
 public:
  TextPhantomFile(const std::string& path, const std::string& fileName, bool layoutByName)
      : path_(path), fileName_(fileName), layoutByName_(layoutByName)
  {
  }

  // Opens the file and reads its head into `phantom`; false, reported,
  // when the file can't be read or its head is refused.
  bool Begin(DicomVoxelPhantom& phantom)
  {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) {
      return FailToRead(fileName_, "no such file (or not a regular file)");
    }
    size_ = static_cast<std::size_t>(std::filesystem::file_size(path_, error));
    descriptor_ = std::make_unique<Descriptor>(path_);
    if (error || descriptor_->Get() < 0) {
      return FailToRead(fileName_,
                        "the file can't be opened: " +
                            (error ? error.message() : std::string(std::strerror(errno))));
    }
    // A sub-phantom's body is read from the text in memory, its rows being
    // lines: the whole file then (a row line and the inside voxels' values).
    const bool namedAsSubPhantom =
        layoutByName_ && std::filesystem::path(path_).extension() == kSubPhantomExtension;
    const std::size_t startBytes = namedAsSubPhantom ? size_ : std::min(size_, kHeadBytes);
    if (!ReadStart(descriptor_->Get(), start_, startBytes, fileName_)) {
      return false;
    }
    phantom.layerFiles.push_back(fileName_);
    parser_ = std::make_unique<DicomPhantomParser>(start_, fileName_, size_ - startBytes);
    if (!parser_->ReadHead(phantom)) {
      return false;
    }
    subPhantom_ =
        layoutByName_ && IsSubPhantomBody(parser_->Cursor(), phantom.voxelsX, namedAsSubPhantom);
    if (!subPhantom_ && !parser_->CheckVoxelsFit(phantom)) {
      return false;
    }
    body_ = parser_->Cursor().Offset();
    return true;
  }

  bool SubPhantom() const { return subPhantom_; }
  DicomPhantomParser& Parser() { return *parser_; }

  // The words of a text phantom's body, from its start.
  FileWords Body() const
  {
    const auto newlines =
        static_cast<std::size_t>(std::count(start_.begin(), start_.begin() + body_, '\n'));
    return FileWords(descriptor_->Get(), body_, newlines);
  }

  // The lines of a sub-phantom's body, from the head's last line on.
  FileLines SubPhantomBody() const { return FileLines(descriptor_->Get(), body_); }

  // The whole text of a sub-phantom read again, when the first bytes did
  // not hold it, and its head read into a fresh `phantom`.
  bool TakeWholeSubPhantom(DicomVoxelPhantom& phantom)
  {
    if (start_.size() == size_) {
      return true;
    }
    parser_.reset();
    if (!ReadStart(descriptor_->Get(), start_, size_, fileName_)) {
      return false;
    }
    phantom = DicomVoxelPhantom();
    phantom.layerFiles.push_back(fileName_);
    parser_ = std::make_unique<DicomPhantomParser>(start_, fileName_);
    return parser_->ReadHead(phantom);
  }

 private:
  const std::string& path_;
  const std::string& fileName_;
  bool layoutByName_;
  std::size_t size_ = 0;
  std::unique_ptr<Descriptor> descriptor_;
  std::string start_;
  std::unique_ptr<DicomPhantomParser> parser_;
  bool subPhantom_ = false;
  std::size_t body_ = 0;
};
}  // namespace

std::optional<DicomVoxelPhantom> ReadDicomTextPhantom(const std::string& path,
                                                      const std::string& fileName,
                                                      bool layoutByName)
{
  TextPhantomFile file(path, fileName, layoutByName);
  DicomVoxelPhantom phantom;
  if (!file.Begin(phantom)) {
    return std::nullopt;
  }
  if (file.SubPhantom()) {
    if (!file.TakeWholeSubPhantom(phantom) || !ReadSubPhantomBody(file.Parser(), phantom)) {
      return std::nullopt;
    }
    return phantom;
  }
  FileWords words = file.Body();
  if (!ReadVoxels(words, phantom, file.Parser())) {
    return std::nullopt;
  }
  return phantom;
}

std::optional<DicomVoxelPhantom> VisitDicomTextPhantom(const std::string& path,
                                                       const std::string& fileName,
                                                       DicomVoxelVisitor& visitor,
                                                       bool layoutByName)
{
  TextPhantomFile file(path, fileName, layoutByName);
  DicomVoxelPhantom phantom;
  if (!file.Begin(phantom)) {
    return std::nullopt;
  }
  visitor.Head(phantom);
  if (file.SubPhantom()) {
    FileLines lines = file.SubPhantomBody();
    if (!VisitSubPhantomBody(file.Parser(), lines, phantom, visitor)) {
      return std::nullopt;
    }
    return phantom;
  }
  FileWords checked = file.Body();
  if (!VisitVoxels(checked, file.Body(), file.Parser(), phantom.VoxelCount(), visitor)) {
    return std::nullopt;
  }
  return phantom;
}

std::optional<DicomVoxelPhantom> ParseDicomTextPhantom(std::string_view text,
                                                       const std::string& fileName, bool subPhantom)
{
  DicomVoxelPhantom phantom;
  phantom.layerFiles.push_back(fileName);
  DicomPhantomParser parser(text, fileName);
  if (!parser.ReadHead(phantom)) {
    return std::nullopt;
  }
  if (subPhantom) {
    return ReadSubPhantomBody(parser, phantom) ? std::optional(std::move(phantom)) : std::nullopt;
  }
  if (!parser.CheckVoxelsFit(phantom)) {
    return std::nullopt;
  }
  CursorWords words(parser.Cursor());
  if (!ReadVoxels(words, phantom, parser)) {
    return std::nullopt;
  }
  return phantom;
}
