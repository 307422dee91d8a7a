#include "io/DicomInputFile.hh"

#include <algorithm>
#include <limits>

#include <sys/stat.h>

namespace DicomCFile
{
// A regular file's size is asked of the system: seeking to the end and back
// would make the stream drop its buffer and read it again.
long Size(std::FILE* file)
{
  struct stat info
  {
  };
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    return static_cast<long>(
        std::min<std::int64_t>(info.st_size, std::numeric_limits<long>::max()));
  }
  const long position = std::ftell(file);
  if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) {
    return -1;
  }
  const long size = std::ftell(file);
  std::fseek(file, position, SEEK_SET);
  return size;
}

namespace
{
std::string KindOf(const struct stat& info)
{
  if (S_ISDIR(info.st_mode)) {
    return "a folder";
  }
  if (S_ISFIFO(info.st_mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    return "a device";
  }
  if (S_ISSOCK(info.st_mode)) {
    return "a socket";
  }
  return S_ISREG(info.st_mode) ? "" : "not a regular file";
}
}  // namespace

std::string NotRegularKind(const std::string& path)
{
  struct stat info
  {
  };
  return stat(path.c_str(), &info) == 0 ? KindOf(info) : std::string();
}

std::string NotRegularKind(std::FILE* file)
{
  struct stat info
  {
  };
  return fstat(fileno(file), &info) == 0 ? KindOf(info) : std::string();
}

long BytesLeft(std::FILE* file)
{
  const long size = Size(file);
  const long position = std::ftell(file);
  return (size < 0 || position < 0) ? -1 : std::max(0L, size - position);
}
}  // namespace DicomCFile

DicomInputFile::DicomInputFile(std::FILE* dicom)
    : file(dicom), position(std::max(0L, std::ftell(dicom))), size(DicomCFile::Size(dicom))
{
}

bool DicomInputFile::Read(void* target, std::size_t count)
{
  if (!Fits(count) || std::fread(target, 1, count, file) != count) {
    return false;
  }
  position += static_cast<std::int64_t>(count);
  return true;
}

bool DicomInputFile::Skip(std::uint64_t count)
{
  if (!Fits(count)) {
    return false;
  }
  if (size >= 0 && count > kReadPastLimit) {
    if (std::fseek(file, static_cast<long>(count), SEEK_CUR) != 0) {
      return false;
    }
    position += static_cast<std::int64_t>(count);
    return true;
  }
  return SkipByReading(count);
}

bool DicomInputFile::Rewind()
{
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    return false;
  }
  position = 0;
  return true;
}

bool DicomInputFile::SkipByReading(std::uint64_t count)
{
  char scratch[kReadPastLimit];
  while (count > 0) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, kReadPastLimit));
    if (std::fread(scratch, 1, chunk, file) != chunk) {
      return false;
    }
    count -= chunk;
    position += static_cast<std::int64_t>(chunk);
  }
  return true;
}
