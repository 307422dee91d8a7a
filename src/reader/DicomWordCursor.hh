// The words of a phantom file's text, read in place: white-space separated
// numbers and names, and (for the sub-phantom layout, whose rows are lines)
// whole lines. Shared by the text phantom and the sub-phantom readers.
#ifndef DicomWordCursor_h
#define DicomWordCursor_h 1

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <system_error>
#include <type_traits>

template <typename T>
bool IsFinite(T value)
{
  if constexpr (std::is_floating_point_v<T>) {
    return std::isfinite(value);
  }
  else {
    return true;
  }
}

inline bool IsSpace(char c)
{
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Walks the white-space separated words of the file and knows where it is,
// so that reports can name the line of a bad value.
class WordCursor
{
 public:
  // `bytesBeyond`: the file goes on that many bytes past the text (the text
  // is its beginning), which BytesLeft counts.
  explicit WordCursor(std::string_view text, std::size_t bytesBeyond = 0)
      : begin_(text.data()),
        pos_(text.data()),
        end_(text.data() + text.size()),
        beyond_(bytesBeyond)
  {
  }

  void SkipSpace()
  {
    while (pos_ != end_ && IsSpace(*pos_)) {
      ++pos_;
    }
  }

  // The next word, or an empty view at the end of the text.
  std::string_view NextWord()
  {
    SkipSpace();
    const char* start = pos_;
    while (pos_ != end_ && !IsSpace(*pos_)) {
      ++pos_;
    }
    return {start, static_cast<std::size_t>(pos_ - start)};
  }

  // Reads the next word as a number of type T, which must fill the whole word.
  // Returns false at the end of the text or for a word that is not such a number;
  // `word` then holds what was found (empty at the end).
  template <typename T>
  bool NextNumber(T& value, std::string_view& word)
  {
    SkipSpace();
    const auto [next, error] = std::from_chars(pos_, end_, value);
    if (error == std::errc() && (next == end_ || IsSpace(*next))) {
      word = std::string_view(pos_, static_cast<std::size_t>(next - pos_));
      pos_ = next;
      return true;
    }
    word = NextWord();
    return false;
  }

  bool AtEnd()
  {
    SkipSpace();
    return pos_ == end_;
  }

  std::size_t BytesLeft() const { return static_cast<std::size_t>(end_ - pos_) + beyond_; }
  // Bytes of the text before the cursor.
  std::size_t Offset() const { return static_cast<std::size_t>(pos_ - begin_); }

  // The text from the cursor to the end of its line (without the "\n"); the
  // cursor moves to that end.
  std::string_view RestOfLine()
  {
    const char* start = pos_;
    while (pos_ != end_ && *pos_ != '\n') {
      ++pos_;
    }
    return {start, static_cast<std::size_t>(pos_ - start)};
  }

  // Moves past the end of the current line and takes the whole next line;
  // false when the text ends first (a last line end begins no line).
  bool NextLine(std::string_view& line)
  {
    RestOfLine();
    if (pos_ == end_ || pos_ + 1 == end_) {
      return false;
    }
    ++pos_;
    line = RestOfLine();
    return true;
  }

  // 1-based line number of the position just before the cursor (the word just read).
  std::size_t CurrentLine() const
  {
    std::size_t line = 1;
    const char* last = pos_;
    while (last != begin_ && IsSpace(*(last - 1))) {
      --last;
    }
    for (const char* p = begin_; p != last; ++p) {
      if (*p == '\n') {
        ++line;
      }
    }
    return line;
  }

 private:
  const char* begin_;
  const char* pos_;
  const char* end_;
  std::size_t beyond_;
};

#endif
