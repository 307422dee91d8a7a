#include "io/DicomOutputFile.hh"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace DicomOutputFile
{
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
      return false;
    }
    data += done;
    count -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return true;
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

FileStreamBuf::FileStreamBuf(const std::string& fileName)
    : descriptor(open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
      collected(new char[kCollectSize])
{
  setp(collected.get(), collected.get() + kCollectSize);
}

FileStreamBuf::~FileStreamBuf()
{
  if (descriptor >= 0) {
    FlushCollected();
    close(descriptor);
  }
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
