#include "ImageFile.hh"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "G4Exception.hh"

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

struct FileCloser
{
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool WritePpm(const RgbImage& image, const std::string& path, const std::string& fileName)
{
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    return Fail(fileName, std::strerror(errno));
  }
  const std::size_t bytes =
      static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height()) * 3;
  const bool written =
      std::fprintf(file.get(), "P6\n%d %d\n255\n", image.Width(), image.Height()) > 0 &&
      std::fwrite(image.Data(), 1, bytes, file.get()) == bytes;
  // Closing flushes: its failure is a write failure too.
  if (std::fclose(file.release()) != 0 || !written) {
    return Fail(fileName, "writing failed");
  }
  return true;
}

bool WritePng(const RgbImage& image, const std::string& path, const std::string& fileName)
{
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.Width());
  png.height = static_cast<png_uint_32>(image.Height());
  png.format = PNG_FORMAT_RGB;
  const png_int_32 rowStride = image.Width() * 3;
  // libpng's simplified interface reports errors in png.message and frees its own state.
  if (png_image_write_to_file(&png, path.c_str(), 0, image.Data(), rowStride, nullptr) == 0) {
    return Fail(fileName, png.message);
  }
  return true;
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
