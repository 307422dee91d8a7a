// A small built-in bitmap font (printable ASCII, 5 x 8 pixel cells) for the
// text of the preview images, so that no font library is needed.
#ifndef BITMAPFONT_HH
#define BITMAPFONT_HH

#include <string>

#include "RgbImage.hh"

namespace BitmapFont
{
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;
// Horizontal distance from one character to the next, at scale 1.
constexpr int kAdvance = 6;

int TextWidth(const std::string& text, int scale);
int TextHeight(int scale);
// Draws the text with its top-left corner at (x, y); each font pixel becomes a
// scale x scale square. Characters outside printable ASCII are drawn as '?'.
void DrawText(RgbImage& image, int x, int y, const std::string& text, Rgb colour, int scale);
}  // namespace BitmapFont

#endif
