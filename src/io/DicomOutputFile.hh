// Output files that the file system can take at the speed of a copy.
//
// A file system that allocates blocks while it takes buffered writes
// (delayed allocation, as ext4 and XFS do) books every block of every write
// one at a time, which costs about as much as copying the data. Blocks
// allocated beforehand, in one call for a whole run of bytes, take that
// work off the writes: so before each large write the bytes it covers are
// allocated, without changing the file's size (a file that is written in
// part is never one padded with zeros). Where the file system can't
// allocate ahead, files are written as usual.
//
// Every output file is written under a temporary name beside its final one
// (PendingFile) and renamed over the final name only once all of it was
// written and closed: a failed or interrupted write leaves the final name
// as it was, and a final name that is a symbolic link is replaced, never
// written through.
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
// Bytes this thread has handed to output files so far (every write of the
// converter's files goes through here or counts itself with
// CountHandedOver): a run's progress reports the difference between two
// readings.
std::uint64_t BytesHandedOver();
void CountHandedOver(std::size_t count);

// Writes shorter than this are not worth a call to allocate ahead.
constexpr std::size_t kAllocateAheadFrom = std::size_t{64} << 10;

// Allocates the blocks of bytes offset to offset + count - 1 of the open
// file `descriptor`, keeping its size. False when the file system can't (the
// caller then stops asking); the file is unchanged either way.
bool AllocateAhead(int descriptor, std::uint64_t offset, std::size_t count);

// Writes all `count` bytes at `offset` of the open file `descriptor`,
// leaving its position alone; false when that fails (the error is noted
// against the pending file of the descriptor).
bool WriteFullyAt(int descriptor, const char* data, std::size_t count, std::uint64_t offset);

// Copies `count` bytes from `fromOffset` of the open file `from` to
// `toOffset` of the open file `to`, leaving both positions alone (in the
// kernel where it can, else through a buffer); false when that fails (the
// error, of the reading or of the writing, is noted against the pending
// file of `to`).
bool CopyFullyAt(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                 std::uint64_t count);

// Allocates ahead for a write of `count` bytes at the current position of a
// C standard I/O file, unless an earlier call found that it can't be done
// (`enabled` is then false).
void AllocateAheadOf(std::FILE* file, std::size_t count, bool& enabled);

// An output file under a temporary name, ".NAME.XXXXXX" in the folder of
// its final name NAME, created afresh (permissions from the umask, as a new
// file would have them). Commit() renames it over the final name once it is
// written and closed; a file never committed is removed with this object.
class PendingFile
{
 public:
  explicit PendingFile(std::string finalPath);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Created and not yet committed.
  bool IsOpen() const { return descriptor >= 0; }
  int Descriptor() const { return descriptor; }
  // The descriptor now belongs to a C standard I/O file, whose close ends it.
  void HandOverDescriptor();
  // Notes a failure (an errno value) of a write or close of the file.
  void NoteError(int error);
  // Closes the descriptor (unless handed over) and renames the file over its
  // final name; false, with nothing renamed, when a write, the close or the
  // rename failed (or the file was never created).
  bool Commit();
  // Why the file was not created or not committed (the system's text), empty
  // while nothing failed.
  std::string Reason() const;

 private:
  int Error() const;
  void Remove();

  std::string finalPath;
  std::string temporaryPath;
  int descriptor = -1;
  int entry = -1;  // in DicomTemporaryFiles
  int error = 0;
  bool ownsDescriptor = true;
};

// A stream buffer that writes to an open descriptor which it does not own:
// small writes are collected, large ones go to the file directly, their
// blocks allocated ahead. The stream's position can be asked for
// (pubseekoff(0, cur, out)); other seeks fail.
class FileStreamBuf : public std::streambuf
{
 public:
  // -1: a buffer of no file, whose every write fails.
  explicit FileStreamBuf(int descriptorTo);
  ~FileStreamBuf() override = default;
  FileStreamBuf(const FileStreamBuf&) = delete;
  FileStreamBuf& operator=(const FileStreamBuf&) = delete;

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
  explicit TextFile(const std::string& path);

  bool IsOpen() const { return pending.IsOpen(); }
  std::ostream& Stream() { return stream; }
  // Hands all output to the file and gives it its final name; false when
  // any of it failed (Reason() says why).
  bool Commit();
  std::string Reason() const { return pending.Reason(); }

 private:
  PendingFile pending;
  FileStreamBuf buffer;
  std::ostream stream;
};

// A binary output file as a C standard I/O file (mode "w+b"); Get() is null
// when the file can't be created.
class BinaryFile
{
 public:
  explicit BinaryFile(const std::string& path);
  ~BinaryFile();
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  std::FILE* Get() const { return file; }
  // Writes all `size` bytes at the file's position; false, the failure noted
  // for Commit, when that fails.
  bool Write(const void* data, std::size_t size);
  // Flushes and closes the file and gives it its final name; false when
  // any write, the close or the rename failed (Reason() says why).
  bool Commit();
  std::string Reason() const { return pending.Reason(); }

 private:
  PendingFile pending;
  std::FILE* file = nullptr;
};
}  // namespace DicomOutputFile

#endif
