#include "io/DicomOutputFile.hh"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/DicomTemporaryFiles.hh"

namespace
{
// What a new file's permissions would be: 0666 less the process's umask
// (which can only be read by setting it, so it is read once).
mode_t NewFilePermissions()
{
  static const mode_t permissions = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return permissions;
}

// A name's characters kept in its temporary name: with the 8 added, any
// name a folder can hold gives a temporary name it can hold too.
constexpr std::size_t kTemporaryNameChars = 240;

// "<folder>/.<name>.XXXXXX" for "<folder>/<name>": in the final name's own
// folder, so that the rename stays within one file system; hidden, so that
// a listing of the outputs doesn't show it.
std::string TemporaryTemplate(const std::string& finalPath)
{
  const std::size_t slash = finalPath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return finalPath.substr(0, nameStart) + "." + finalPath.substr(nameStart, kTemporaryNameChars) +
         ".XXXXXX";
}

// A folder can't be replaced by a file: found before anything is written.
bool IsFolder(const std::string& path)
{
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
}  // namespace

namespace DicomOutputFile
{
namespace
{
// Counted per thread: a host may convert in several threads at once.
thread_local std::uint64_t handedOver = 0;
}  // namespace

std::uint64_t BytesHandedOver()
{
  return handedOver;
}

void CountHandedOver(std::size_t count)
{
  handedOver += count;
}

PendingFile::PendingFile(std::string path) : finalPath(std::move(path))
{
  if (IsFolder(finalPath)) {
    error = EISDIR;
    return;
  }
  std::string name = TemporaryTemplate(finalPath);
  const DicomTemporaryFiles::CleanupSignalsHeld held;
  descriptor = mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    return;
  }
  temporaryPath = std::move(name);
  entry = DicomTemporaryFiles::Enter(temporaryPath, descriptor);
  if (entry < 0 || fchmod(descriptor, NewFilePermissions()) != 0) {
    error = errno;
    Remove();
  }
}

// A committed file has no temporary name left to remove.
PendingFile::~PendingFile()
{
  Remove();
}

void PendingFile::HandOverDescriptor()
{
  ownsDescriptor = false;
}

void PendingFile::NoteError(int failure)
{
  if (Error() == 0) {
    error = failure != 0 ? failure : EIO;
  }
}

int PendingFile::Error() const
{
  return error != 0 ? error : DicomTemporaryFiles::ErrorOf(entry);
}

bool PendingFile::Commit()
{
  if (descriptor < 0) {
    return false;
  }
  if (ownsDescriptor && close(descriptor) != 0) {
    NoteError(errno);
  }
  DicomTemporaryFiles::ForgetDescriptor(entry);
  descriptor = -1;
  if (Error() != 0) {
    return false;
  }
  if (std::rename(temporaryPath.c_str(), finalPath.c_str()) != 0) {
    NoteError(errno);
    return false;
  }
  DicomTemporaryFiles::Leave(entry);
  entry = -1;
  temporaryPath.clear();
  return true;
}

std::string PendingFile::Reason() const
{
  const int failure = Error();
  return failure != 0 ? std::strerror(failure) : std::string();
}

void PendingFile::Remove()
{
  error = Error();
  if (descriptor >= 0 && ownsDescriptor) {
    close(descriptor);
  }
  descriptor = -1;
  if (!temporaryPath.empty()) {
    unlink(temporaryPath.c_str());
    temporaryPath.clear();
  }
  DicomTemporaryFiles::Leave(entry);
  entry = -1;
}

TextFile::TextFile(const std::string& path)
    : pending(path), buffer(pending.Descriptor()), stream(&buffer)
{
  if (!pending.IsOpen()) {
    stream.setstate(std::ios_base::badbit);
  }
}

bool TextFile::Commit()
{
  if (!pending.IsOpen()) {
    return false;
  }
  stream.flush();
  if (!stream) {
    // The failed write noted its own error (kept, as the first).
    pending.NoteError(EIO);
  }
  return pending.Commit();
}

BinaryFile::BinaryFile(const std::string& path) : pending(path)
{
  if (!pending.IsOpen()) {
    return;
  }
  file = fdopen(pending.Descriptor(), "w+b");
  if (file == nullptr) {
    pending.NoteError(errno);
    return;
  }
  pending.HandOverDescriptor();
}

BinaryFile::~BinaryFile()
{
  if (file != nullptr) {
    std::fclose(file);
  }
}

bool BinaryFile::Write(const void* data, std::size_t size)
{
  if (file == nullptr) {
    return false;
  }
  if (std::fwrite(data, 1, size, file) == size) {
    CountHandedOver(size);
    return true;
  }
  pending.NoteError(errno);
  return false;
}

bool BinaryFile::Commit()
{
  if (file == nullptr) {
    return false;
  }
  if (std::fflush(file) != 0) {
    pending.NoteError(errno);
  }
  if (std::ferror(file) != 0) {
    pending.NoteError(EIO);
  }
  const int closed = std::fclose(file);
  file = nullptr;
  if (closed != 0) {
    pending.NoteError(errno);
  }
  return pending.Commit();
}

bool AllocateAhead(int descriptor, std::uint64_t offset, std::size_t count)
{
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  // KEEP_SIZE: the blocks are booked but the file's size and content stay
  // as they are until the bytes are written.
  int status = 0;
  do {
    status = fallocate(descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                       static_cast<off_t>(count));
  } while (status != 0 && errno == EINTR);
  return status == 0;
#else
  static_cast<void>(descriptor);
  static_cast<void>(offset);
  static_cast<void>(count);
  return false;
#endif
}

bool WriteFullyAt(int descriptor, const char* data, std::size_t count, std::uint64_t offset)
{
  while (count > 0) {
    const ssize_t done = pwrite(descriptor, data, count, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      DicomTemporaryFiles::NoteError(descriptor, done < 0 ? errno : EIO);
      return false;
    }
    CountHandedOver(static_cast<std::size_t>(done));
    data += done;
    count -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return true;
}

namespace
{
// The bytes copy_file_range could not copy (a kernel or file system without
// it), through a buffer of a few pages.
bool CopyThroughBuffer(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                       std::uint64_t count)
{
  constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
  if (!buffer) {
    DicomTemporaryFiles::NoteError(to, ENOMEM);
    return false;
  }
  while (count > 0) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, kBufferSize));
    const ssize_t got = pread(from, buffer.get(), wanted, static_cast<off_t>(fromOffset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      DicomTemporaryFiles::NoteError(to, got < 0 ? errno : EIO);
      return false;
    }
    if (!WriteFullyAt(to, buffer.get(), static_cast<std::size_t>(got), toOffset)) {
      return false;
    }
    fromOffset += static_cast<std::uint64_t>(got);
    toOffset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::uint64_t>(got);
  }
  return true;
}
}  // namespace

bool CopyFullyAt(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                 std::uint64_t count)
{
#if defined(__linux__)
  while (count > 0) {
    auto in = static_cast<off_t>(fromOffset);
    auto out = static_cast<off_t>(toOffset);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
    const ssize_t done = copy_file_range(from, &in, to, &out, wanted, 0);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
                     errno == EBADF)) {
      break;
    }
    if (done <= 0) {
      DicomTemporaryFiles::NoteError(to, done < 0 ? errno : EIO);
      return false;
    }
    CountHandedOver(static_cast<std::size_t>(done));
    fromOffset += static_cast<std::uint64_t>(done);
    toOffset += static_cast<std::uint64_t>(done);
    count -= static_cast<std::uint64_t>(done);
  }
#endif
  return count == 0 || CopyThroughBuffer(from, fromOffset, to, toOffset, count);
}

void AllocateAheadOf(std::FILE* file, std::size_t count, bool& enabled)
{
  if (!enabled || count < kAllocateAheadFrom) {
    return;
  }
  // The position counts the bytes the FILE still holds, so the range is the
  // one this write's bytes will take in the file.
  const long position = std::ftell(file);
  enabled =
      position >= 0 && AllocateAhead(fileno(file), static_cast<std::uint64_t>(position), count);
}

FileStreamBuf::FileStreamBuf(int descriptorTo)
    : descriptor(descriptorTo), collected(new char[kCollectSize])
{
  setp(collected.get(), collected.get() + kCollectSize);
}

FileStreamBuf::int_type FileStreamBuf::overflow(int_type ch)
{
  if (!FlushCollected()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

std::streamsize FileStreamBuf::xsputn(const char* data, std::streamsize count)
{
  if (count <= 0) {
    return 0;
  }
  const auto size = static_cast<std::size_t>(count);
  if (size < kCollectSize) {
    // Short writes are collected; what was collected goes first when the
    // new bytes leave no room.
    if (size > static_cast<std::size_t>(epptr() - pptr()) && !FlushCollected()) {
      return 0;
    }
    std::memcpy(pptr(), data, size);
    pbump(static_cast<int>(size));
    return count;
  }
  if (!FlushCollected()) {
    return 0;
  }
  if (allocateAhead && size >= kAllocateAheadFrom) {
    allocateAhead = AllocateAhead(descriptor, written, size);
  }
  return WriteFully(data, size) ? count : 0;
}

int FileStreamBuf::FlushToDescriptor()
{
  return descriptor >= 0 && FlushCollected() ? descriptor : -1;
}

bool FileStreamBuf::ContinueAt(std::uint64_t offset)
{
  if (descriptor < 0) {
    return false;
  }
  written = offset;
  return true;
}

int FileStreamBuf::sync()
{
  return FlushCollected() ? 0 : -1;
}

FileStreamBuf::pos_type FileStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                               std::ios_base::openmode which)
{
  if (offset != 0 || direction != std::ios_base::cur || (which & std::ios_base::out) == 0 ||
      descriptor < 0) {
    return pos_type(off_type(-1));
  }
  return pos_type(static_cast<off_type>(written) + (pptr() - pbase()));
}

bool FileStreamBuf::FlushCollected()
{
  const auto count = static_cast<std::size_t>(pptr() - pbase());
  setp(collected.get(), collected.get() + kCollectSize);
  return count == 0 || WriteFully(collected.get(), count);
}

// Every write goes to its own place, so the descriptor's position never
// matters (and writes placed by others can't move it).
bool FileStreamBuf::WriteFully(const char* data, std::size_t count)
{
  if (descriptor < 0 || !WriteFullyAt(descriptor, data, count, written)) {
    return false;
  }
  written += count;
  return true;
}
}  // namespace DicomOutputFile
