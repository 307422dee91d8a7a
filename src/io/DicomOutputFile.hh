// Output files that the file system can take at the speed of a copy.
//
// A file system that allocates blocks while it takes buffered writes
// (delayed allocation, as ext4 and XFS do) books every block of every write
// one at a time, which costs about as much as copying the data. Blocks
// allocated beforehand, in one call for a whole run of bytes, take that
// work off the writes: so before each large write the bytes it covers are
// allocated, without changing the file's size (a run that stops early
// leaves a short file, as before, never one padded with zeros). Where the
// file system can't allocate ahead, files are written as usual.
#ifndef DicomOutputFile_h
#define DicomOutputFile_h 1

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace DicomOutputFile
{
// Writes shorter than this are not worth a call to allocate ahead.
constexpr std::size_t kAllocateAheadFrom = std::size_t{64} << 10;

// Allocates the blocks of bytes offset to offset + count - 1 of the open
// file `descriptor`, keeping its size. False when the file system can't (the
// caller then stops asking); the file is unchanged either way.
bool AllocateAhead(int descriptor, std::uint64_t offset, std::size_t count);

// Writes all `count` bytes at `offset` of the open file `descriptor`,
// leaving its position alone; false when that fails.
bool WriteFullyAt(int descriptor, const char* data, std::size_t count, std::uint64_t offset);

// Allocates ahead for a write of `count` bytes at the current position of a
// C standard I/O file, unless an earlier call found that it can't be done
// (`enabled` is then false).
void AllocateAheadOf(std::FILE* file, std::size_t count, bool& enabled);

// A stream buffer that writes to a file it creates (or truncates) and owns:
// small writes are collected, large ones go to the file directly, their
// blocks allocated ahead. The stream's position can be asked for
// (pubseekoff(0, cur, out)); other seeks fail.
class FileStreamBuf : public std::streambuf
{
 public:
  // Creates the file as std::ofstream would (permissions from the umask);
  // IsOpen() tells whether that worked.
  explicit FileStreamBuf(const std::string& fileName);
  ~FileStreamBuf() override;
  FileStreamBuf(const FileStreamBuf&) = delete;
  FileStreamBuf& operator=(const FileStreamBuf&) = delete;

  bool IsOpen() const { return descriptor >= 0; }
  int Descriptor() const { return descriptor; }

  // For writes that bypass the buffer: hands it all collected bytes and
  // returns the file, -1 when that fails (or the file isn't open).
  int FlushToDescriptor();
  // After such writes: output goes on at `offset`. False when the file isn't
  // open.
  bool ContinueAt(std::uint64_t offset);

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;

 private:
  // Hands the collected bytes to the file; false when that fails.
  bool FlushCollected();
  // Writes all `count` bytes where output has got to; false on failure.
  bool WriteFully(const char* data, std::size_t count);

  static constexpr std::size_t kCollectSize = std::size_t{16} << 10;

  int descriptor = -1;
  bool allocateAhead = true;
  // Bytes handed to the file so far.
  std::uint64_t written = 0;
  std::unique_ptr<char[]> collected;
};

// A text output file as an output stream: in a failed state from the start
// when the file can't be created, as an std::ofstream would be.
class TextFile
{
 public:
  explicit TextFile(const std::string& fileName) : buffer(fileName), stream(&buffer)
  {
    if (!buffer.IsOpen()) {
      stream.setstate(std::ios_base::badbit);
    }
  }

  std::ostream& Stream() { return stream; }

 private:
  FileStreamBuf buffer;
  std::ostream stream;
};
}  // namespace DicomOutputFile

#endif
