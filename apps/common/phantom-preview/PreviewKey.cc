#include "PreviewKey.hh"

#include <algorithm>

#include "PhantomPreview.hh"
#include "PreviewStyle.hh"

namespace preview
{
namespace
{
constexpr std::size_t kMaxLegendMaterials = 32;
constexpr int kSwatch = 16;
constexpr int kLegendRow = 22;
constexpr int kScaleBarHeight = 16;
constexpr int kBandGap = 48;  // between the legend and the density scale

// One entry per material (the first kMaxLegendMaterials of them), one for
// out-of-range indices and one for the voxels outside a sub-phantom's solid
// when the phantom has any, and a note of the sub-phantom voxels that the
// file does not place (drawn as outside, see DicomUnplacedRow).
std::vector<LegendEntry> LegendFor(const DicomVoxelPhantom& phantom,
                                   const PhantomStatistics& statistics)
{
  std::vector<LegendEntry> entries;
  const std::size_t shown = std::min(phantom.MaterialCount(), kMaxLegendMaterials);
  for (std::size_t index = 0; index < shown; ++index) {
    entries.push_back({MaterialColour(static_cast<std::uint32_t>(index), phantom.MaterialCount()),
                       std::to_string(index) + "  " + Shorten(phantom.materialNames[index])});
  }
  if (shown < phantom.MaterialCount()) {
    entries.push_back(
        {kText, "... and " + std::to_string(phantom.MaterialCount() - shown) + " more materials",
         LegendEntry::Swatch::None});
  }
  if (statistics.outOfRange.voxels > 0) {
    entries.push_back({kOutOfRange, ">=" + std::to_string(phantom.MaterialCount()) +
                                        "  out of range (" +
                                        VoxelCountText(statistics.outOfRange.voxels) + ")"});
  }
  if (statistics.outsideSolid > 0) {
    entries.push_back({kBackground,
                       "outside the solid (" + VoxelCountText(statistics.outsideSolid) + ")",
                       LegendEntry::Swatch::OutsideSolid});
  }
  if (statistics.unplaced > 0) {
    entries.push_back({kText,
                       "  of which " + VoxelCountText(statistics.unplaced) + " inside, in " +
                           std::to_string(phantom.unplacedRows.size()) +
                           " rows the file does not place",
                       LegendEntry::Swatch::None});
  }
  return entries;
}

int LegendWidth(const std::vector<LegendEntry>& entries)
{
  int width = 0;
  for (const LegendEntry& entry : entries) {
    width = std::max(width, kSwatch + 10 + TextWidth(entry.text));
  }
  return width;
}

int LegendHeight(const std::vector<LegendEntry>& entries)
{
  return static_cast<int>(entries.size()) * kLegendRow;
}

void DrawSwatch(RgbImage& image, int x, int y, Rgb colour)
{
  image.FillRect(x, y, kSwatch, kSwatch, colour);
  image.FrameRect(x, y, kSwatch, kSwatch, kFrame);
}

void DrawOutsideSolidSwatch(RgbImage& image, int x, int y)
{
  for (int py = y; py < y + kSwatch; ++py) {
    for (int px = x; px < x + kSwatch; ++px) {
      image.Set(px, py, OutsideSolidColour(px, py));
    }
  }
  image.FrameRect(x, y, kSwatch, kSwatch, kFrame);
}

void DrawLegend(RgbImage& image, int x, int y, const std::vector<LegendEntry>& entries)
{
  for (const LegendEntry& entry : entries) {
    if (entry.swatch == LegendEntry::Swatch::Colour) {
      DrawSwatch(image, x, y, entry.colour);
    }
    else if (entry.swatch == LegendEntry::Swatch::OutsideSolid) {
      DrawOutsideSolidSwatch(image, x, y);
    }
    DrawText(image, x + kSwatch + 10, y + (kSwatch - TextHeight()) / 2, entry.text, kText);
    y += kLegendRow;
  }
}

std::string OutsideCalibrationText(const DensityKey& key)
{
  return "-1  outside calibration (" + VoxelCountText(key.outsideCalibration) + ")";
}

std::string DensityCaption(const DensityKey& key)
{
  return key.scale.fixed ? "density (g/cm3), fixed range" : "density (g/cm3)";
}

int DensityKeyWidth(const DensityKey& key)
{
  int width = std::max(key.width, TextWidth(DensityCaption(key)));
  if (key.outsideCalibration > 0) {
    width = std::max(width, kSwatch + 10 + TextWidth(OutsideCalibrationText(key)));
  }
  return width;
}

int DensityKeyHeight(const DensityKey& key)
{
  // caption, bar, ticks and labels, and the optional -1 entry
  const int height = TextHeight() + 6 + kScaleBarHeight + 4 + TextHeight() + 2;
  return key.outsideCalibration > 0 ? height + 10 + kLegendRow : height;
}

void DrawDensityKey(RgbImage& image, int x, int y, const DensityKey& key)
{
  DrawText(image, x, y, DensityCaption(key), kText);
  y += TextHeight() + 6;
  for (int px = 0; px < key.width; ++px) {
    image.FillRect(x + px, y, 1, kScaleBarHeight, Gray(static_cast<double>(px) / (key.width - 1)));
  }
  image.FrameRect(x, y, key.width, kScaleBarHeight, kFrame);
  y += kScaleBarHeight;
  constexpr int kLabelDigits = 4;
  const std::string low = FormatNumber(key.scale.low, kLabelDigits);
  const std::string middle = FormatNumber(0.5 * (key.scale.low + key.scale.high), kLabelDigits);
  const std::string high = FormatNumber(key.scale.high, kLabelDigits);
  const int ticks[] = {x, x + key.width / 2, x + key.width - 1};
  for (const int tick : ticks) {
    image.FillRect(tick, y, 1, 4, kFrame);
  }
  y += 6;
  DrawText(image, x, y, low, kText);
  DrawText(image, x + (key.width - TextWidth(middle)) / 2, y, middle, kText);
  DrawText(image, x + key.width - TextWidth(high), y, high, kText);
  if (key.outsideCalibration > 0) {
    y += TextHeight() + 12;
    DrawSwatch(image, x, y, kOutsideCalibration);
    DrawText(image, x + kSwatch + 10, y + (kSwatch - TextHeight()) / 2, OutsideCalibrationText(key),
             kText);
  }
}

}  // namespace

int KeyBand::Right() const
{
  return std::max(kMargin + LegendWidth(legend), densityKeyX + DensityKeyWidth(densityKey));
}

int KeyBand::Bottom() const
{
  return y + std::max(LegendHeight(legend), DensityKeyHeight(densityKey));
}

KeyBand PlanKeyBand(const DicomVoxelPhantom& phantom, const PhantomStatistics& statistics,
                    const DensityScale& scale, int y, int preferredKeyX, int keyWidth)
{
  KeyBand band;
  band.legend = LegendFor(phantom, statistics);
  band.densityKey.scale = scale;
  band.densityKey.outsideCalibration = statistics.outsideCalibration;
  band.densityKey.width = std::max(kMinScaleBarWidth, keyWidth);
  band.y = y;
  band.densityKeyX = std::max(preferredKeyX, kMargin + LegendWidth(band.legend) + kBandGap);
  return band;
}

void DrawKeyBand(RgbImage& image, const KeyBand& band)
{
  DrawLegend(image, kMargin, band.y, band.legend);
  DrawDensityKey(image, band.densityKeyX, band.y, band.densityKey);
}
}  // namespace preview
