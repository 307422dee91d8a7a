// The sub-phantom writer's text on its way to the stream: collected in a
// large buffer and handed over in blocks, so that each of the millions of
// values of a big phantom costs a small copy rather than a formatted stream
// insertion. Numbers get the text an output stream gives in its default
// format. A value written again and again (a material's index or density) is
// formatted once, as a cached text, and copied from there.
#ifndef DicomTextBuffer_h
#define DicomTextBuffer_h 1

#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <type_traits>

#include "io/DicomNumberFormat.hh"

#include "globals.hh"

class DicomTextBuffer
{
 public:
  // A short text followed by its blank.
  struct CachedText
  {
    static constexpr std::size_t kCapacity = 32;
    char text[kCapacity] = {};
    std::size_t length = 0;
  };

  explicit DicomTextBuffer(std::ostream& stream)
      : out(stream),
        buffer(std::make_unique<char[]>(kFlushSize + kSlack)),
        pos(buffer.get()),
        flushAt(buffer.get() + kFlushSize)
  {
  }
  ~DicomTextBuffer() { Flush(); }
  DicomTextBuffer(const DicomTextBuffer&) = delete;
  DicomTextBuffer& operator=(const DicomTextBuffer&) = delete;

  // An integer or a double in the stream's default format, then a blank.
  template <typename Number>
  static CachedText MakeCachedText(Number value)
  {
    CachedText cached;
    char* end = nullptr;
    if constexpr (std::is_floating_point_v<Number>) {
      end = DicomNumberFormat::FormatGeneral6(value, cached.text);
    }
    else {
      end = std::to_chars(cached.text, cached.text + CachedText::kCapacity, value).ptr;
    }
    *end++ = ' ';
    cached.length = static_cast<std::size_t>(end - cached.text);
    return cached;
  }

  // Copies a fixed-size block (cheaper than a copy of variable length) and
  // keeps only the text's own length. Indices and densities are short: one
  // 16-byte copy holds them; the rest of the array only when a text is longer.
  static char* PutCached(char* cursor, const CachedText& cached)
  {
    constexpr std::size_t kShort = 16;
    std::memcpy(cursor, cached.text, kShort);
    if (cached.length > kShort)
      std::memcpy(cursor + kShort, cached.text + kShort, CachedText::kCapacity - kShort);
    return cursor + cached.length;
  }

  void Put(char c)
  {
    *pos++ = c;
    FlushIfFull();
  }
  void Put(std::string_view s)
  {
    if (s.size() > kSlack) {
      Flush();
      out.write(s.data(), static_cast<std::streamsize>(s.size()));
      return;
    }
    std::memcpy(pos, s.data(), s.size());
    pos += s.size();
    FlushIfFull();
  }
  // Room for `count` bytes (at most kFlushSize) at the returned cursor, for
  // a loop that writes through a cursor of its own and hands the end back to
  // Commit: the buffer's state is then not reloaded after every byte stored.
  char* Reserve(std::size_t count)
  {
    if (count > static_cast<std::size_t>(flushAt + kSlack - pos))
      Flush();
    return pos;
  }
  void Commit(char* end)
  {
    pos = end;
    FlushIfFull();
  }
  template <typename Integer>
  void PutInteger(Integer value)
  {
    pos = std::to_chars(pos, pos + kSlack, value).ptr;
    FlushIfFull();
  }
  void PutDouble(G4double value)
  {
    pos = DicomNumberFormat::FormatGeneral6(value, pos);
    FlushIfFull();
  }

  void Flush()
  {
    out.write(buffer.get(), static_cast<std::streamsize>(pos - buffer.get()));
    pos = buffer.get();
  }

 private:
  static constexpr std::size_t kFlushSize = std::size_t{1} << 20;
  // Room past the flush mark for the longest single piece put at once.
  static constexpr std::size_t kSlack = 64;
  static_assert(CachedText::kCapacity <= kSlack && DicomNumberFormat::kMaxNumberChars <= kSlack,
                "every piece must fit in the slack");

  void FlushIfFull()
  {
    if (pos >= flushAt)
      Flush();
  }

  std::ostream& out;
  std::unique_ptr<char[]> buffer;
  char* pos;
  char* flushAt;
};

#endif
