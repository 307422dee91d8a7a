#include "RgbImage.hh"

RgbImage::RgbImage(int width, int height, Rgb background)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
{
  FillRect(0, 0, width, height, background);
}

Rgb RgbImage::At(int x, int y) const
{
  const std::size_t offset = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                              static_cast<std::size_t>(x)) *
                             3;
  return {pixels_[offset], pixels_[offset + 1], pixels_[offset + 2]};
}

void RgbImage::Set(int x, int y, Rgb colour)
{
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    return;
  }
  const std::size_t offset = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                              static_cast<std::size_t>(x)) *
                             3;
  pixels_[offset] = colour.r;
  pixels_[offset + 1] = colour.g;
  pixels_[offset + 2] = colour.b;
}

void RgbImage::FillRect(int x, int y, int width, int height, Rgb colour)
{
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      Set(column, row, colour);
    }
  }
}

void RgbImage::FrameRect(int x, int y, int width, int height, Rgb colour)
{
  FillRect(x - 1, y - 1, width + 2, 1, colour);
  FillRect(x - 1, y + height, width + 2, 1, colour);
  FillRect(x - 1, y, 1, height, colour);
  FillRect(x + width, y, 1, height, colour);
}
