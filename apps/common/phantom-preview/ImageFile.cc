#include "ImageFile.hh"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "G4Exception.hh"
#include "io/DicomOutputFile.hh"

namespace
{
constexpr const char* kOrigin = "WriteImageFile";

bool Fail(const std::string& path, const std::string& reason)
{
  G4Exception(kOrigin, "Cannot write image", FatalException, (path + ": " + reason).c_str());
  return false;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The file goes under its own name once complete (an earlier image stays as
// it was otherwise).
bool Commit(DicomOutputFile::BinaryFile& file, const std::string& fileName)
{
  return file.Commit() || Fail(fileName, file.Reason());
}

bool WritePpm(const RgbImage& image, const std::string& path, const std::string& fileName)
{
  DicomOutputFile::BinaryFile file(path);
  if (file.Get() == nullptr) {
    return Fail(fileName, file.Reason());
  }
  const std::string head =
      "P6\n" + std::to_string(image.Width()) + " " + std::to_string(image.Height()) + "\n255\n";
  const std::size_t bytes =
      static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height()) * 3;
  // A failed write is noted for Commit, which then refuses with its reason.
  if (file.Write(head.data(), head.size())) {
    file.Write(image.Data(), bytes);
  }
  return Commit(file, fileName);
}

bool WritePng(const RgbImage& image, const std::string& path, const std::string& fileName)
{
  DicomOutputFile::BinaryFile file(path);
  if (file.Get() == nullptr) {
    return Fail(fileName, file.Reason());
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.Width());
  png.height = static_cast<png_uint_32>(image.Height());
  png.format = PNG_FORMAT_RGB;
  const png_int_32 rowStride = image.Width() * 3;
  // libpng's simplified interface reports errors in png.message and frees
  // its own state; a failed write of the file leaves the system's reason in
  // errno, which says more than libpng's "Write Error".
  errno = 0;
  if (png_image_write_to_stdio(&png, file.Get(), 0, image.Data(), rowStride, nullptr) == 0) {
    const bool fileFailed = std::ferror(file.Get()) != 0 && errno != 0;
    return Fail(fileName, fileFailed ? std::strerror(errno) : png.message);
  }
  return Commit(file, fileName);
}
}  // namespace

bool WriteImageFile(const RgbImage& image, const std::string& path)
{
  return WriteImageFile(image, path, path);
}

bool WriteImageFile(const RgbImage& image, const std::string& path, const std::string& fileName)
{
  return EndsWith(path, ".ppm") ? WritePpm(image, path, fileName) : WritePng(image, path, fileName);
}
