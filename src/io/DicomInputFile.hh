// Reading an open file without ever going past its end.
//
// The DICOM reader walks a file element by element, and every length it
// meets comes from the file itself: a corrupt or hostile file may announce
// more bytes than it holds. DicomInputFile knows the file's size (when the
// file has one: a pipe has not) and its own position, and refuses a read or
// a skip that would end beyond the last byte, so a bad length is found where
// it is met and never read into memory. Short skips are read past rather
// than sought over: a seek drops the stream's buffer, and the reader skips
// many small values.
#ifndef DicomInputFile_h
#define DicomInputFile_h 1

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace DicomCFile
{
struct Closer
{
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// A C standard I/O file closed when it goes.
using Ptr = std::unique_ptr<std::FILE, Closer>;

// Size in bytes of an open file, or -1 when it can't be told (not seekable).
// The file position is left where it was.
long Size(std::FILE* file);
// The bytes from the file's position to its end, or -1 when not known.
long BytesLeft(std::FILE* file);

// What a path names when it is not a regular file ("a folder", "a FIFO", "a
// device", "a socket"), asked of the system without opening it: opening a
// FIFO for reading waits for a writer, and a device may never end. Empty for
// a regular file and for a path that can't be looked at (its open fails as
// usual).
std::string NotRegularKind(const std::string& path);
// The same for an open file; a pipe counts as a FIFO.
std::string NotRegularKind(std::FILE* file);
}  // namespace DicomCFile

class DicomInputFile
{
 public:
  // Starts at the file's current position.
  explicit DicomInputFile(std::FILE* file);

  // False, with nothing read, when count bytes would go past the end.
  bool Read(void* target, std::size_t count);
  bool Skip(std::uint64_t count);
  bool Rewind();
  std::int64_t Position() const { return position; }
  // The file's size, -1 when it can't be known (a pipe).
  std::int64_t Size() const { return size; }
  // Whether count more bytes may be there (always, when the size is unknown).
  bool Fits(std::uint64_t count) const
  {
    return size < 0 || count <= static_cast<std::uint64_t>(size - position);
  }

 private:
  static constexpr std::uint64_t kReadPastLimit = 4096;

  // Reads and drops (all of a skip when the file's size is unknown).
  bool SkipByReading(std::uint64_t count);

  std::FILE* file;
  std::int64_t position;
  long size;
};

#endif
