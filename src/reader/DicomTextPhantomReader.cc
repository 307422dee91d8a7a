#include "reader/DicomTextPhantomReader.hh"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "reader/DicomPhantomParser.hh"
#include "reader/DicomSubPhantomReader.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
constexpr const char* kCantRead = "Cannot read phantom file";
// The extension of the files DicomIntersectVolume writes.
constexpr const char* kSubPhantomExtension = ".tvoxp";
// The head is read from the file's first bytes.
constexpr std::size_t kHeadBytes = std::size_t{16} << 20;
// The voxel blocks are read through a buffer of this size.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// A bad word is named by its first characters (DicomPhantomParser::Shorten).
constexpr std::size_t kKeptWordChars = 64;

// Reads up to `count` bytes of the file at `offset` into `to`; the number
// read, 0 at the end of the file or on an error (`failed` then set).
std::size_t ReadAt(int descriptor, char* to, std::size_t count, std::uint64_t offset, bool& failed)
{
  ssize_t got = 0;
  do {
    got = pread(descriptor, to, count, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  failed = got < 0;
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// The white-space separated words of a file from an offset on, read through
// a buffer, counting lines so that reports can name the line of a word.
class FileWords
{
 public:
  // `newlines`: the line ends before `offset`.
  FileWords(int descriptor, std::uint64_t offset, std::size_t newlines)
      : descriptor_(descriptor), fileOffset_(offset), newlines_(newlines), buffer_(kBufferBytes)
  {
  }

  // The next word as a number of type T that fills the whole word; false at
  // the end of the file (`word` empty) or for another word (`word` holds its
  // first characters).
  template <typename T>
  bool NextNumber(T& value, std::string& word)
  {
    const std::size_t length = StartWord();
    if (length == 0) {
      word.clear();
      return false;
    }
    const char* start = buffer_.data() + pos_;
    const auto [next, error] = std::from_chars(start, start + length, value);
    if (error == std::errc() && next == start + length && !cut_) {
      pos_ += length;
      return true;
    }
    TakeWord(length, word);
    return false;
  }

  // The next word's first characters (empty at the end of the file).
  std::string NextWord()
  {
    std::string word;
    TakeWord(StartWord(), word);
    return word;
  }

  bool AtEnd()
  {
    SkipSpace();
    return pos_ == end_;
  }

  // The line of the word last read (1-based).
  std::size_t Line() const { return line_; }
  // A read of the file failed (as against its end).
  bool Failed() const { return failed_; }

 private:
  // Keeps the bytes not yet read and reads more after them; false when
  // nothing more comes (the end of the file, or a full buffer).
  bool Fill()
  {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    if (end_ == buffer_.size()) {
      return false;
    }
    const std::size_t got =
        ReadAt(descriptor_, buffer_.data() + end_, buffer_.size() - end_, fileOffset_, failed_);
    end_ += got;
    fileOffset_ += got;
    return got != 0;
  }

  void SkipSpace()
  {
    for (;;) {
      while (pos_ != end_ && IsSpace(buffer_[pos_])) {
        newlines_ += buffer_[pos_] == '\n' ? 1 : 0;
        ++pos_;
      }
      if (pos_ != end_ || !Fill()) {
        return;
      }
    }
  }

  // Skips the space before the next word and makes as much of the word as
  // the buffer holds lie in it; returns the length held (cut_: the word goes
  // on past the buffer).
  std::size_t StartWord()
  {
    SkipSpace();
    line_ = newlines_ + 1;
    std::size_t length = 0;
    for (;;) {
      while (pos_ + length != end_ && !IsSpace(buffer_[pos_ + length])) {
        ++length;
      }
      const bool full = pos_ == 0 && end_ == buffer_.size();
      if (pos_ + length != end_ || full || !Fill()) {
        cut_ = full && pos_ + length == end_;
        return length;
      }
    }
  }

  // The word of `length` bytes at the stream's place, its first characters
  // kept in `word`; a word cut by the buffer is read past to its end.
  void TakeWord(std::size_t length, std::string& word)
  {
    word.assign(buffer_.data() + pos_, std::min(length, kKeptWordChars));
    pos_ += length;
    while (cut_) {
      cut_ = false;
      if (!Fill()) {
        return;
      }
      while (pos_ != end_ && !IsSpace(buffer_[pos_])) {
        ++pos_;
      }
      cut_ = pos_ == end_;
    }
  }

  int descriptor_;
  std::uint64_t fileOffset_;  // of the buffer's end
  std::size_t newlines_;
  std::size_t line_ = 0;
  bool cut_ = false;
  bool failed_ = false;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// An open file descriptor, closed when it goes.
class Descriptor
{
 public:
  explicit Descriptor(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Descriptor()
  {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

bool FailToRead(const std::string& fileName, const std::string& why)
{
  DicomReport::Issue(DicomOrigin::kReadVoxelPhantom, kCantRead, FatalException,
                     (fileName + ": " + why).c_str());
  return false;
}

// The first `count` bytes of the file.
bool ReadStart(int descriptor, std::string& text, std::size_t count, const std::string& fileName)
{
  text.resize(count);
  std::size_t done = 0;
  bool failed = false;
  while (done < count) {
    const std::size_t got = ReadAt(descriptor, text.data() + done, count - done, done, failed);
    if (got == 0) {
      return FailToRead(fileName, failed ? std::string("reading the file failed: ") +
                                               std::strerror(errno)
                                         : "the file got shorter while it was read");
    }
    done += got;
  }
  return true;
}

// The next of `count` values of a block, named `what` in a report: false,
// reported, when it is missing or no finite number.
template <typename T>
bool NextValue(FileWords& words, T& value, std::size_t i, std::size_t count, const char* what,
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

// Both blocks into the phantom's voxels, block after block.
bool ReadVoxels(FileWords& words, DicomVoxelPhantom& phantom, const DicomPhantomParser& parser)
{
  const std::size_t count = phantom.VoxelCount();
  phantom.materialIndices.resize(count);
  phantom.densities.resize(count);
  std::uint32_t index = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!NextValue(words, index, i, count, "material index", parser)) {
      return false;
    }
    if (index >= DicomVoxelPhantom::kOutsideSolid) {
      return parser.FailOnIndex(i, count, index);
    }
    phantom.materialIndices[i] = static_cast<std::uint16_t>(index);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!NextValue(words, phantom.densities[i], i, count, "density", parser)) {
      return false;
    }
  }
  if (words.Failed()) {
    return FailToRead(parser.FileName(), std::string("reading the file failed"));
  }
  if (!words.AtEnd()) {
    const std::string trailing = words.NextWord();
    parser.WarnAboutTrailingWord("last density", trailing, words.Line());
  }
  return true;
}
// A sub-phantom whose whole text is `text`.
std::optional<DicomVoxelPhantom> ReadSubPhantomText(std::string_view text,
                                                    const std::string& fileName)
{
  DicomVoxelPhantom phantom;
  phantom.layerFiles.push_back(fileName);
  DicomPhantomParser parser(text, fileName);
  if (!parser.ReadHead(phantom) || !ReadSubPhantomBody(parser, phantom)) {
    return std::nullopt;
  }
  return phantom;
}
}  // namespace

std::optional<DicomVoxelPhantom> ReadDicomTextPhantom(const std::string& path,
                                                      const std::string& fileName)
{
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    FailToRead(fileName, "no such file (or not a regular file)");
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  const Descriptor file(path);
  if (error || file.Get() < 0) {
    FailToRead(fileName, "the file can't be opened: " +
                             (error ? error.message() : std::string(std::strerror(errno))));
    return std::nullopt;
  }
  const bool namedAsSubPhantom = std::filesystem::path(path).extension() == kSubPhantomExtension;
  // A sub-phantom's body is read from the text in memory, its rows being
  // lines: the whole file then (a row line and the inside voxels' values).
  const auto startBytes = static_cast<std::size_t>(
      namedAsSubPhantom ? size : std::min<std::uintmax_t>(size, kHeadBytes));
  std::string start;
  if (!ReadStart(file.Get(), start, startBytes, fileName)) {
    return std::nullopt;
  }
  DicomVoxelPhantom phantom;
  phantom.layerFiles.push_back(fileName);
  DicomPhantomParser parser(start, fileName, static_cast<std::size_t>(size) - startBytes);
  if (!parser.ReadHead(phantom)) {
    return std::nullopt;
  }
  if (IsSubPhantomBody(parser.Cursor(), phantom.voxelsX, namedAsSubPhantom)) {
    if (startBytes == size) {
      return ReadSubPhantomBody(parser, phantom) ? std::optional(std::move(phantom))
                                                 : std::nullopt;
    }
    start.clear();
    if (!ReadStart(file.Get(), start, static_cast<std::size_t>(size), fileName)) {
      return std::nullopt;
    }
    return ReadSubPhantomText(start, fileName);
  }
  if (!parser.CheckVoxelsFit(phantom)) {
    return std::nullopt;
  }
  const std::size_t body = parser.Cursor().Offset();
  const auto newlines = static_cast<std::size_t>(std::count(start.begin(), start.begin() + body, '\n'));
  start = std::string();
  FileWords words(file.Get(), body, newlines);
  if (!ReadVoxels(words, phantom, parser)) {
    return std::nullopt;
  }
  return phantom;
}
