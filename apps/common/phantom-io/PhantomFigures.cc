#include "PhantomFigures.hh"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "PhantomParser.hh"
#include "SubPhantomReader.hh"

namespace
{
// The head is read from the file's first bytes.
constexpr std::size_t kHeadBytes = std::size_t{16} << 20;
// Each stream of words reads the file through a buffer of this size.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// A bad word is named by its first characters (PhantomParser::Shorten).
constexpr std::size_t kKeptWordChars = 64;

// The white-space separated words of a file from an offset on, read through
// a buffer of their own (two streams read one file at two places), counting
// lines so that reports can name the line of a word.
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
  // Where the stream has got to in the file, and the line ends before it.
  std::uint64_t Offset() const { return fileOffset_ - (end_ - pos_); }
  std::size_t Newlines() const { return newlines_; }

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
    ssize_t got = 0;
    do {
      got = pread(descriptor_, buffer_.data() + end_, buffer_.size() - end_,
                  static_cast<off_t>(fileOffset_));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      return false;
    }
    end_ += static_cast<std::size_t>(got);
    fileOffset_ += static_cast<std::uint64_t>(got);
    return true;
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
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

struct FileCloser
{
  void operator()(const int* descriptor) const
  {
    close(*descriptor);
    delete descriptor;
  }
};

std::optional<PhantomFigures> ReadWhole(const std::string& path, const std::string& fileName)
{
  std::optional<TextPhantom> phantom = ReadPhantomFile(path, fileName);
  if (!phantom) {
    return std::nullopt;
  }
  PhantomStatistics statistics = ComputeStatistics(*phantom);
  return PhantomFigures{std::move(*phantom), std::move(statistics)};
}

// The first `count` bytes of the file; false when they can't be read.
bool ReadStart(int descriptor, std::string& text, std::size_t count)
{
  text.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got =
        pread(descriptor, text.data() + done, count - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The material-index block checked: every index a number, none the mark of
// a voxel outside a sub-phantom's solid. `indices` ends where the density
// block starts.
bool CheckIndices(FileWords& indices, std::size_t count, const PhantomParser& parser)
{
  std::string word;
  std::uint32_t index = 0;
  std::optional<std::size_t> marked;
  for (std::size_t i = 0; i < count; ++i) {
    if (!indices.NextNumber(index, word)) {
      return parser.FailOnValueAt(
          "material index " + std::to_string(i) + " of " + std::to_string(count), word,
          indices.Line());
    }
    if (index == kOutsideSolidIndex && !marked) {
      marked = i;
    }
  }
  return !marked || parser.FailOnOutsideMark(*marked, count);
}

// Both blocks side by side, every voxel added to the figures.
bool AddVoxels(FileWords& indices, FileWords& densities, std::size_t count,
               const PhantomParser& parser, PhantomStatistics& statistics)
{
  std::string word;
  std::uint32_t index = 0;
  float density = 0.f;
  for (std::size_t i = 0; i < count; ++i) {
    indices.NextNumber(index, word);
    if (!densities.NextNumber(density, word) || !IsFinite(density)) {
      return parser.FailOnValueAt("density " + std::to_string(i) + " of " + std::to_string(count),
                                  word, densities.Line());
    }
    AddToStatistics(statistics, index, density);
  }
  if (!densities.AtEnd()) {
    const std::string trailing = densities.NextWord();
    parser.WarnAboutTrailingWord("last density", trailing, densities.Line());
  }
  return true;
}
}  // namespace

std::optional<PhantomFigures> ReadPhantomFigures(const std::string& path,
                                                 const std::string& fileName)
{
  std::error_code error;
  const bool regular = std::filesystem::is_regular_file(path, error);
  const std::uintmax_t size = regular ? std::filesystem::file_size(path, error) : 0;
  const bool namedAsSubPhantom = std::filesystem::path(path).extension() == kSubPhantomExtension;
  const int opened =
      regular && !error && !namedAsSubPhantom ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  std::string start;
  const auto startBytes = static_cast<std::size_t>(std::min<std::uintmax_t>(size, kHeadBytes));
  if (opened < 0 || !ReadStart(opened, start, startBytes)) {
    if (opened >= 0) {
      close(opened);
    }
    return ReadWhole(path, fileName);
  }
  const std::unique_ptr<int, FileCloser> descriptor(new int(opened));
  PhantomParser parser(start, fileName, static_cast<std::size_t>(size) - start.size());
  PhantomFigures figures;
  TextPhantom& phantom = figures.phantom;
  if (!parser.ReadHead(phantom)) {
    return std::nullopt;
  }
  if (IsSubPhantomBody(parser.Cursor(), phantom.voxelsX, false)) {
    // A sub-phantom not named as one: read whole, from what was read when
    // that is all of it.
    if (startBytes != size) {
      return ReadWhole(path, fileName);
    }
    if (!ReadSubPhantomBody(parser, phantom)) {
      return std::nullopt;
    }
    figures.statistics = ComputeStatistics(phantom);
    return figures;
  }
  if (!parser.CheckVoxelsFit(phantom)) {
    return std::nullopt;
  }
  const std::size_t body = parser.Cursor().Offset();
  const auto newlines =
      static_cast<std::size_t>(std::count(start.begin(), start.begin() + body, '\n'));
  start = std::string();
  const std::size_t count = phantom.VoxelCount();
  FileWords checked(*descriptor, body, newlines);
  if (!CheckIndices(checked, count, parser)) {
    return std::nullopt;
  }
  FileWords indices(*descriptor, body, newlines);
  FileWords densities(*descriptor, checked.Offset(), checked.Newlines());
  figures.statistics.materials.resize(phantom.MaterialCount());
  if (!AddVoxels(indices, densities, count, parser, figures.statistics)) {
    return std::nullopt;
  }
  return figures;
}
