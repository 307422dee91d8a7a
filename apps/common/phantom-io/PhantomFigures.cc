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

// Reads bytes of the file at `fileOffset` into the buffer from `end` to its
// end, both moved past them; false when nothing more comes.
bool AppendFromFile(int descriptor, std::vector<char>& buffer, std::size_t& end,
                    std::uint64_t& fileOffset)
{
  ssize_t got = 0;
  do {
    got =
        pread(descriptor, buffer.data() + end, buffer.size() - end, static_cast<off_t>(fileOffset));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    return false;
  }
  end += static_cast<std::size_t>(got);
  fileOffset += static_cast<std::uint64_t>(got);
  return true;
}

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
    return AppendFromFile(descriptor_, buffer_, end_, fileOffset_);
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

// The lines of a sub-phantom's body from an offset of the file on, read
// through a buffer of their own that grows to hold the longest line.
class FileLines : public SubPhantomLines
{
 public:
  FileLines(int descriptor, std::uint64_t offset) : descriptor_(descriptor), fileOffset_(offset)
  {
    buffer_.resize(kBufferBytes);
  }

  bool NextLine(std::string_view& line) override
  {
    lineStart_ = pos_;
    if (!FindLineEnd() || !HasByteAfter()) {
      return false;
    }
    lineStart_ = ++pos_;
    FindLineEnd();
    line = std::string_view(buffer_.data() + lineStart_, pos_ - lineStart_);
    return true;
  }

  std::unique_ptr<SubPhantomLines> Copy() const override
  {
    return std::make_unique<FileLines>(*this);
  }

  void WarnAboutTrailingData(PhantomParser& parser, const char* lastValue,
                             std::size_t line) override
  {
    for (;;) {
      for (; pos_ != end_ && IsSpace(buffer_[pos_]); ++pos_) {
        line += buffer_[pos_] == '\n' ? 1 : 0;
      }
      lineStart_ = pos_;
      if (pos_ != end_ || !Fill()) {
        break;
      }
    }
    if (pos_ == end_) {
      return;
    }
    std::size_t length = 0;
    while ((pos_ + length != end_ || Fill()) && length < kKeptWordChars &&
           !IsSpace(buffer_[pos_ + length])) {
      ++length;
    }
    parser.WarnAboutTrailingWord(lastValue, std::string_view(buffer_.data() + pos_, length), line);
  }

 private:
  // Moves to the end of the current line ('\n', or the file's end: false),
  // the line from its start on kept in the buffer.
  bool FindLineEnd()
  {
    for (;;) {
      const void* found = std::memchr(buffer_.data() + pos_, '\n', end_ - pos_);
      if (found) {
        pos_ = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
        return true;
      }
      pos_ = end_;
      if (!Fill()) {
        return false;
      }
    }
  }

  bool HasByteAfter() { return pos_ + 1 < end_ || Fill(); }

  // Keeps the bytes from lineStart_ on and reads more after them (the buffer
  // doubled when the line fills it); false when nothing more comes.
  bool Fill()
  {
    std::memmove(buffer_.data(), buffer_.data() + lineStart_, end_ - lineStart_);
    end_ -= lineStart_;
    pos_ -= lineStart_;
    lineStart_ = 0;
    if (end_ == buffer_.size()) {
      buffer_.resize(buffer_.size() * 2);
    }
    return AppendFromFile(descriptor_, buffer_, end_, fileOffset_);
  }

  int descriptor_;
  std::uint64_t fileOffset_;  // of the buffer's end
  std::vector<char> buffer_;
  std::size_t lineStart_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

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

// A phantom file opened to be read as a stream: its first bytes, its head
// read from them, and where its body starts.
class PhantomStream
{
 public:
  enum class Begun
  {
    TextBody,    // the head read and checked to fit: a text phantom's body follows
    SubPhantom,  // the head read, a sub-phantom's body follows
    Whole,       // to be read whole (not a regular file, one that can't be opened or read)
    Refused      // reported
  };

  PhantomStream(const std::string& path, const std::string& fileName)
      : path_(path), fileName_(fileName)
  {
  }
  ~PhantomStream()
  {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
  }
  PhantomStream(const PhantomStream&) = delete;
  PhantomStream& operator=(const PhantomStream&) = delete;

  // `byContent`: a sub-phantom's body is told from a text phantom's;
  // `namedAsSubPhantom` with it: the body is a sub-phantom's.
  Begun Begin(TextPhantom& phantom, bool byContent, bool namedAsSubPhantom = false)
  {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) {
      return Begun::Whole;
    }
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    descriptor_ = error ? -1 : open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const auto startBytes = static_cast<std::size_t>(std::min<std::uintmax_t>(size, kHeadBytes));
    if (descriptor_ < 0 || !ReadStart(descriptor_, start_, startBytes)) {
      return Begun::Whole;
    }
    parser_.emplace(start_, fileName_, static_cast<std::size_t>(size) - startBytes);
    if (!parser_->ReadHead(phantom)) {
      return Begun::Refused;
    }
    body_ = parser_->Cursor().Offset();
    if (byContent && IsSubPhantomBody(parser_->Cursor(), phantom.voxelsX, namedAsSubPhantom)) {
      wholeInStart_ = startBytes == size;
      return Begun::SubPhantom;
    }
    if (!parser_->CheckVoxelsFit(phantom)) {
      return Begun::Refused;
    }
    body_ = parser_->Cursor().Offset();
    newlines_ = static_cast<std::size_t>(std::count(start_.begin(), start_.begin() + body_, '\n'));
    return Begun::TextBody;
  }

  PhantomParser& Parser() { return *parser_; }
  // Whether the bytes the head was read from hold the whole file.
  bool WholeInStart() const { return wholeInStart_; }
  // The lines of a sub-phantom's body, from the head's last line on.
  FileLines SubPhantomBody() const { return FileLines(descriptor_, body_); }
  // The words of the body, from its start.
  FileWords Body() const { return FileWords(descriptor_, body_, newlines_); }

 private:
  const std::string& path_;
  const std::string& fileName_;
  int descriptor_ = -1;
  std::string start_;
  std::optional<PhantomParser> parser_;
  std::size_t body_ = 0;
  std::size_t newlines_ = 0;
  bool wholeInStart_ = false;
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

// The next of `count` values of a block, named `what` in a report: false,
// reported, when it is missing or no finite number.
template <typename T>
bool NextValue(FileWords& words, T& value, std::size_t i, std::size_t count, const char* what,
               const PhantomParser& parser)
{
  std::string word;
  if (words.NextNumber(value, word) && IsFinite(value)) {
    return true;
  }
  return parser.FailOnValueAt(
      std::string(what) + " " + std::to_string(i) + " of " + std::to_string(count), word,
      words.Line());
}

void WarnAboutTrailingData(FileWords& words, const PhantomParser& parser)
{
  if (!words.AtEnd()) {
    const std::string trailing = words.NextWord();
    parser.WarnAboutTrailingWord("last density", trailing, words.Line());
  }
}

// The material-index block checked: every index a number, none the mark of
// a voxel outside a sub-phantom's solid. `indices` ends where the density
// block starts.
bool CheckIndices(FileWords& indices, std::size_t count, const PhantomParser& parser)
{
  std::uint32_t index = 0;
  std::optional<std::size_t> marked;
  for (std::size_t i = 0; i < count; ++i) {
    if (!NextValue(indices, index, i, count, "material index", parser)) {
      return false;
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
    if (!NextValue(densities, density, i, count, "density", parser)) {
      return false;
    }
    AddToStatistics(statistics, index, density);
  }
  WarnAboutTrailingData(densities, parser);
  return true;
}

// Both blocks into the phantom's voxels, block after block.
bool ReadVoxels(FileWords& words, TextPhantom& phantom, const PhantomParser& parser)
{
  const std::size_t count = phantom.VoxelCount();
  phantom.materialIndices.resize(count);
  phantom.densities.resize(count);
  std::optional<std::size_t> marked;
  for (std::size_t i = 0; i < count; ++i) {
    if (!NextValue(words, phantom.materialIndices[i], i, count, "material index", parser)) {
      return false;
    }
    if (phantom.materialIndices[i] == kOutsideSolidIndex && !marked) {
      marked = i;
    }
  }
  if (marked) {
    return parser.FailOnOutsideMark(*marked, count);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!NextValue(words, phantom.densities[i], i, count, "density", parser)) {
      return false;
    }
  }
  WarnAboutTrailingData(words, parser);
  return true;
}
}  // namespace

StreamedRead ReadTextPhantomStreamed(const std::string& path, const std::string& fileName,
                                     bool byContent, TextPhantom& phantom)
{
  PhantomStream stream(path, fileName);
  switch (stream.Begin(phantom, byContent)) {
    case PhantomStream::Begun::Whole:
      phantom = TextPhantom();
      return StreamedRead::NotStreamed;
    case PhantomStream::Begun::Refused:
      return StreamedRead::Refused;
    case PhantomStream::Begun::SubPhantom:
      if (!stream.WholeInStart()) {
        phantom = TextPhantom();
        return StreamedRead::NotStreamed;
      }
      return ReadSubPhantomBody(stream.Parser(), phantom) ? StreamedRead::Read
                                                          : StreamedRead::Refused;
    case PhantomStream::Begun::TextBody:
      break;
  }
  FileWords words = stream.Body();
  return ReadVoxels(words, phantom, stream.Parser()) ? StreamedRead::Read : StreamedRead::Refused;
}

std::optional<PhantomFigures> ReadPhantomFigures(const std::string& path,
                                                 const std::string& fileName)
{
  const bool namedAsSubPhantom = std::filesystem::path(path).extension() == kSubPhantomExtension;
  PhantomStream stream(path, fileName);
  PhantomFigures figures;
  TextPhantom& phantom = figures.phantom;
  switch (stream.Begin(phantom, true, namedAsSubPhantom)) {
    case PhantomStream::Begun::Whole:
      return ReadWhole(path, fileName);
    case PhantomStream::Begun::Refused:
      return std::nullopt;
    case PhantomStream::Begun::SubPhantom: {
      FileLines lines = stream.SubPhantomBody();
      if (!ReadSubPhantomFigures(stream.Parser(), lines, phantom, figures.statistics)) {
        return std::nullopt;
      }
      return figures;
    }
    case PhantomStream::Begun::TextBody:
      break;
  }
  const std::size_t count = phantom.VoxelCount();
  FileWords checked = stream.Body();
  if (!CheckIndices(checked, count, stream.Parser())) {
    return std::nullopt;
  }
  FileWords indices = stream.Body();
  FileWords densities(checked);
  figures.statistics.materials.resize(phantom.MaterialCount());
  if (!AddVoxels(indices, densities, count, stream.Parser(), figures.statistics)) {
    return std::nullopt;
  }
  return figures;
}
