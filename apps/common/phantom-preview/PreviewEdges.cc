/*
 * Turns a plane's two map rectangles into positioned direction letters and paints them. Positions
 * are worked out first, without an image, so they can be kept with the panels and drawn later. The
 * room functions add up the same frame pixel, gap and letter size as the placement, so both must
 * change together.
 */
#include "PreviewEdges.hh"

#include "BitmapFont.hh"
#include "PreviewStyle.hh"

namespace preview
{
namespace
{
// Between a map's frame (one pixel outside it) and its letters.
constexpr int kEdgeGap = 3;

// Counts one glyph, so placement is right only for labels of a single character.
int LetterWidth(int scale)
{
  return BitmapFont::kGlyphWidth * scale;
}

void AddMapLabels(std::vector<DrawnText>& labels, const PixelRect& map, const ViewAxes& axes,
                  int scale)
{
  const int width = LetterWidth(scale), height = BitmapFont::TextHeight(scale);
  // With map.x 100 and width 200 the frame's right line is at 300, the gap at 301 to 303 and the
  // letter starts at 304.
  const int offset = 1 + kEdgeGap;
  const int centreX = map.x + (map.width - width) / 2;
  const int centreY = map.y + (map.height - height) / 2;
  labels.push_back({axes.left, map.x - offset - width, centreY, scale, kSubtleText});
  labels.push_back({axes.right, map.x + map.width + offset, centreY, scale, kSubtleText});
  labels.push_back({axes.top, centreX, map.y - offset - height, scale, kSubtleText});
  labels.push_back({axes.bottom, centreX, map.y + map.height + offset, scale, kSubtleText});
}
}  // namespace

int EdgeRoomAboveOrBelow(int scale)
{
  return 1 + kEdgeGap + BitmapFont::TextHeight(scale);
}

int EdgeRoomBeside(int scale)
{
  return 1 + kEdgeGap + LetterWidth(scale);
}

std::vector<DrawnText> EdgeLabelsOf(const SlicePanels& panels, const ViewAxes& axes, int scale)
{
  std::vector<DrawnText> labels;
  labels.reserve(8);
  AddMapLabels(labels, panels.materialMap, axes, scale);
  AddMapLabels(labels, panels.densityMap, axes, scale);
  return labels;
}

void DrawEdgeLabels(RgbImage& image, const std::vector<DrawnText>& labels)
{
  for (const DrawnText& label : labels) {
    BitmapFont::DrawText(image, label.x, label.y, label.text, label.colour, label.scale);
  }
}
}  // namespace preview
