// The words of the run's text files ("Data.dat", "CT2Density.dat") with the
// line each stands on, so that a report can name the line a user must mend.
//
// Words are separated by white space, as stream extraction separates them;
// a number is a whole word that stream extraction reads to its end, so that
// every word the files have always been read with reads the same value.
#ifndef DicomTextWords_h
#define DicomTextWords_h 1

#include <istream>
#include <sstream>
#include <string>

#include "globals.hh"

// While it lives, the stream throws what fails inside it instead of only
// setting badbit: an allocation that fails (std::bad_alloc, which the run
// reports as "Out of memory") is then not read as the end of the text or a
// malformed word, and a read error of the file itself comes as
// std::ios_base::failure, which the reader reports as such.
class DicomStreamFailures
{
 public:
  explicit DicomStreamFailures(std::istream& text) : in(text), before(text.exceptions())
  {
    if (!in.bad()) {
      in.exceptions(before | std::ios::badbit);
    }
  }
  ~DicomStreamFailures()
  {
    try {
      in.exceptions(before);
    }
    catch (const std::ios_base::failure&) {
      // The state the stream was left in is the reader's to report.
    }
  }
  DicomStreamFailures(const DicomStreamFailures&) = delete;
  DicomStreamFailures& operator=(const DicomStreamFailures&) = delete;

 private:
  std::istream& in;
  std::ios::iostate before;
};

class DicomTextWords
{
 public:
  // Words from the stream's position, which stands at the start of firstLine.
  explicit DicomTextWords(std::istream& text, G4int firstLine = 1)
      : in(text), line(firstLine), wordLine(firstLine)
  {
  }

  // The next word; false, with an empty word, once the text has ended.
  G4bool Next(std::string& word)
  {
    word.clear();
    std::istream::int_type ch = SkipWhiteSpace();
    if (ch == std::istream::traits_type::eof()) {
      return false;
    }
    wordLine = line;
    for (; ch != std::istream::traits_type::eof() && !IsSpace(ch); ch = in.get()) {
      word.push_back(std::istream::traits_type::to_char_type(ch));
    }
    endedAfterWord = ch == std::istream::traits_type::eof();
    if (ch == '\n') {
      ++line;
    }
    return true;
  }

  // The line of the word read last (the line the words start on before
  // the first).
  G4int Line() const { return wordLine; }
  // Whether the text ended right after the word read last, without so much
  // as a line end after it.
  G4bool EndedAfterWord() const { return endedAfterWord; }

 private:
  static G4bool IsSpace(std::istream::int_type ch)
  {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
  }

  std::istream::int_type SkipWhiteSpace()
  {
    std::istream::int_type ch = in.get();
    for (; ch != std::istream::traits_type::eof() && IsSpace(ch); ch = in.get()) {
      if (ch == '\n') {
        ++line;
      }
    }
    return ch;
  }

  std::istream& in;
  G4int line;
  G4int wordLine;
  G4bool endedAfterWord = false;
};

namespace DicomTextNumbers
{
// The word as a number of type T, read by stream extraction; false unless
// the whole word is the number.
template <class T>
G4bool ReadWhole(const std::string& word, T& value)
{
  std::istringstream in(word);
  in >> value;
  return !in.fail() && in.eof();
}

// The byte-order mark a word begins with (as editors leave them), or "".
inline std::string ByteOrderMarkOf(const std::string& word)
{
  for (const std::string mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    if (word.compare(0, mark.size(), mark) == 0) {
      return mark;
    }
  }
  return std::string();
}

// A word that should be a number, quoted for a report; a byte-order mark is
// said as such.
inline std::string Quoted(const std::string& word)
{
  const std::string mark = ByteOrderMarkOf(word);
  const std::string quoted = "\"" + word.substr(mark.size()) + "\"";
  return mark.empty() ? quoted : "a byte-order mark before " + quoted;
}

// What to mend in such a word, in parentheses after the report; "" when it
// is just not a number. Editors leave byte-order marks, spreadsheets commas.
inline std::string Advice(const std::string& word)
{
  if (!ByteOrderMarkOf(word).empty()) {
    return " (save the file as plain text, without one)";
  }
  if (word.find(',') != std::string::npos) {
    return " (a comma where a number stands: numbers take a decimal point and are separated by "
           "blanks)";
  }
  return std::string();
}
}  // namespace DicomTextNumbers

#endif
