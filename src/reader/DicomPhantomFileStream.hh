// Reading a phantom file through its descriptor, never its whole text at
// once: the words of its blocks from an offset on (numbers and names, white
// space between), the lines of a sub-phantom's body, its first bytes; every
// stream counts lines so that reports can name the line of a value. Two
// streams may read one file at two places (a text phantom's material
// indices beside its densities).
#ifndef DicomPhantomFileStream_h
#define DicomPhantomFileStream_h 1

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "reader/DicomPhantomParser.hh"
#include "reader/DicomSubPhantomReader.hh"
#include "reader/DicomWordCursor.hh"

namespace DicomPhantomFileStream
{
// The voxel blocks are read through a buffer of this size.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// A bad word is named by its first characters (DicomPhantomParser::Shorten).
constexpr std::size_t kKeptWordChars = 64;

// Reads up to `count` bytes of the file at `offset` into `to`; the number
// read, 0 at the end of the file or on an error (`failed` then set).
inline std::size_t ReadAt(int descriptor, char* to, std::size_t count, std::uint64_t offset,
                          bool& failed)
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

  void WarnAboutTrailingData(DicomPhantomParser& parser, const char* lastValue,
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
    bool failed = false;
    const std::size_t got =
        ReadAt(descriptor_, buffer_.data() + end_, buffer_.size() - end_, fileOffset_, failed);
    end_ += got;
    fileOffset_ += got;
    return got != 0;
  }

  int descriptor_;
  std::uint64_t fileOffset_;  // of the buffer's end
  std::vector<char> buffer_;
  std::size_t lineStart_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// A FatalException "Cannot read phantom file" naming the file; false.
bool FailToRead(const std::string& fileName, const std::string& why);

// The first `count` bytes of the file into `text`; false, reported, when
// they can't be read.
bool ReadStart(int descriptor, std::string& text, std::size_t count, const std::string& fileName);
}  // namespace DicomPhantomFileStream

#endif
