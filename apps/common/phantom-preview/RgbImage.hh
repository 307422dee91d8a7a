// An 8-bit RGB raster with the few drawing operations the previews need.
#ifndef RGBIMAGE_HH
#define RGBIMAGE_HH

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb
{
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
  bool operator!=(const Rgb& other) const { return !(*this == other); }
};

class RgbImage
{
 public:
  RgbImage(int width, int height, Rgb background);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Rows top to bottom, 3 bytes per pixel.
  const std::uint8_t* Data() const { return pixels_.data(); }

  Rgb At(int x, int y) const;
  // Pixels outside the image are ignored, so that callers may draw across an edge.
  void Set(int x, int y, Rgb colour);
  void FillRect(int x, int y, int width, int height, Rgb colour);
  // A one-pixel frame just outside the given rectangle.
  void FrameRect(int x, int y, int width, int height, Rgb colour);

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

#endif
