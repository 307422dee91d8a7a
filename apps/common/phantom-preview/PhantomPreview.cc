#include "PhantomPreview.hh"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

#include "BitmapFont.hh"
#include "G4Exception.hh"
#include "ImageFile.hh"
#include "PhantomStatistics.hh"
#include "io/DicomFolder.hh"

namespace
{
const Rgb kBackground{247, 247, 247};
const Rgb kText{33, 33, 33};
const Rgb kSubtleText{100, 100, 100};
const Rgb kFrame{150, 150, 150};
const Rgb kOutOfRange{255, 0, 255};
const Rgb kOutsideCalibration{230, 40, 40};

// Distinct colours that read well next to each other (after Okabe and Ito's
// colour-blind-safe set, with a dark first entry: index 0 is usually air).
const Rgb kPalette[] = {{45, 52, 64},    {86, 180, 233}, {240, 228, 66},  {0, 114, 178},
                        {213, 94, 0},    {0, 158, 115},  {204, 121, 167}, {230, 159, 0},
                        {235, 235, 225}, {140, 86, 75},  {120, 120, 120}, {188, 189, 34}};
constexpr std::size_t kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);

constexpr int kMargin = 24;
constexpr int kTextScale = 2;
constexpr int kLineGap = 8;
constexpr int kMapGap = 32;          // between the two maps of a single slice
constexpr int kSingleMapSide = 512;  // longer side of a single slice's maps
constexpr int kMontageWidth = 2400;  // the montage grid aims at this width
constexpr int kMontageMinSide = 64;  // maps shrink below this only to bound the image size
constexpr int kMontageTinySide = 8;
constexpr double kMaxMontagePixels = 40e6;  // about 120 MB of RGB
constexpr std::size_t kMaxLegendMaterials = 32;
constexpr std::size_t kMaxLabelCharacters = 48;
constexpr int kMontageMaxSide = 256;
constexpr int kPairGap = 6;  // between the two maps of a montage tile
constexpr int kTileGapX = 28;
constexpr int kTileGapY = 16;
constexpr int kSwatch = 16;
constexpr int kLegendRow = 22;
constexpr int kScaleBarHeight = 16;
constexpr int kMinScaleBarWidth = 256;
constexpr int kBandGap = 48;  // between the legend and the density scale

int TextHeight()
{
  return BitmapFont::TextHeight(kTextScale);
}

int TextWidth(const std::string& text)
{
  return BitmapFont::TextWidth(text, kTextScale);
}

void DrawText(RgbImage& image, int x, int y, const std::string& text, Rgb colour)
{
  BitmapFont::DrawText(image, x, y, text, colour, kTextScale);
}

// Numbers as the phantom files write them (6 significant digits), or shorter.
std::string FormatNumber(double value, int significantDigits = 6)
{
  std::ostringstream text;
  text.precision(significantDigits);
  text << value;
  return text.str();
}

std::string VoxelCountText(std::uint64_t count)
{
  return std::to_string(count) + (count == 1 ? " voxel" : " voxels");
}

std::string BaseName(const std::string& path)
{
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Labels keep the image of a phantom with absurd names at a sane width.
std::string Shorten(const std::string& text)
{
  return text.size() <= kMaxLabelCharacters ? text
                                            : text.substr(0, kMaxLabelCharacters - 3) + "...";
}

// Hues spread by the golden angle for materials past the palette, kept clear
// of the magenta that marks out-of-range indices.
Rgb GeneratedColour(std::size_t index)
{
  const double hue = std::fmod(static_cast<double>(index) * 137.508, 260.0);  // 0..260 degrees
  const double saturation = 0.65, value = 0.85;
  const double c = value * saturation;
  const double h = hue / 60.0;
  const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  if (h < 1) {
    r = c, g = x;
  }
  else if (h < 2) {
    r = x, g = c;
  }
  else if (h < 3) {
    g = c, b = x;
  }
  else if (h < 4) {
    g = x, b = c;
  }
  else {
    r = x, b = c;
  }
  const double m = value - c;
  auto channel = [m](double v) { return static_cast<std::uint8_t>(std::lround((v + m) * 255.0)); };
  return {channel(r), channel(g), channel(b)};
}

// --- maps -------------------------------------------------------------------

struct MapSize
{
  int width = 1, height = 1;
};

// The maps' size in pixels: the longer physical side gets `longestSide` pixels.
MapSize FitMap(const TextPhantom& phantom, int longestSide)
{
  const double sizeX = phantom.xMax - phantom.xMin;
  const double sizeY = phantom.yMax - phantom.yMin;
  MapSize size;
  if (sizeX >= sizeY) {
    size.width = longestSide;
    size.height = std::max(1, static_cast<int>(std::lround(longestSide * sizeY / sizeX)));
  }
  else {
    size.height = longestSide;
    size.width = std::max(1, static_cast<int>(std::lround(longestSide * sizeX / sizeY)));
  }
  return size;
}

// The voxel under the centre of pixel `pixel` of a map `pixels` wide that shows `voxels` voxels.
std::size_t VoxelUnder(int pixel, int pixels, std::size_t voxels)
{
  const auto voxel = static_cast<std::size_t>((pixel + 0.5) * static_cast<double>(voxels) / pixels);
  return std::min(voxel, voxels - 1);
}

template <typename ColourOf>
void DrawMap(RgbImage& image, const TextPhantom& phantom, std::size_t slice, const PixelRect& rect,
             ColourOf colourOf)
{
  for (int py = 0; py < rect.height; ++py) {
    const std::size_t vy = VoxelUnder(py, rect.height, phantom.voxelsY);
    for (int px = 0; px < rect.width; ++px) {
      const std::size_t vx = VoxelUnder(px, rect.width, phantom.voxelsX);
      image.Set(rect.x + px, rect.y + py, colourOf(phantom.VoxelOffset(vx, vy, slice)));
    }
  }
  image.FrameRect(rect.x, rect.y, rect.width, rect.height, kFrame);
}

struct DensityScale
{
  float low = 0.0f, high = 1.0f;
};

DensityScale ScaleFor(const PhantomStatistics& statistics)
{
  DensityScale scale;
  if (statistics.calibrated.voxels > 0) {
    scale.low = statistics.calibrated.minDensity;
    scale.high = statistics.calibrated.maxDensity;
  }
  if (!(scale.high > scale.low)) {
    scale.high = scale.low + 1.0f;
  }
  return scale;
}

Rgb Gray(double fraction)
{
  const auto level = static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(fraction, 0.0, 1.0)));
  return {level, level, level};
}

Rgb DensityColour(float density, const DensityScale& scale)
{
  if (density == kOutsideCalibrationDensity || std::isnan(density)) {
    return kOutsideCalibration;
  }
  return Gray((static_cast<double>(density) - scale.low) / (scale.high - scale.low));
}

void DrawSliceMaps(RgbImage& image, const TextPhantom& phantom, const SlicePanels& panels,
                   const DensityScale& scale)
{
  const std::size_t materials = phantom.MaterialCount();
  DrawMap(image, phantom, panels.slice, panels.materialMap, [&](std::size_t voxel) {
    return MaterialColour(phantom.materialIndices[voxel], materials);
  });
  DrawMap(image, phantom, panels.slice, panels.densityMap,
          [&](std::size_t voxel) { return DensityColour(phantom.densities[voxel], scale); });
}

// --- legend and density scale ---------------------------------------------------

struct LegendEntry
{
  Rgb colour;
  std::string text;
  bool swatch = true;
};

// One entry per material (the first kMaxLegendMaterials of them) and one for
// out-of-range indices when the phantom has any.
std::vector<LegendEntry> LegendFor(const TextPhantom& phantom, const PhantomStatistics& statistics)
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
         false});
  }
  if (statistics.outOfRange.voxels > 0) {
    entries.push_back({kOutOfRange, ">=" + std::to_string(phantom.MaterialCount()) +
                                        "  out of range (" +
                                        VoxelCountText(statistics.outOfRange.voxels) + ")"});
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

void DrawLegend(RgbImage& image, int x, int y, const std::vector<LegendEntry>& entries)
{
  for (const LegendEntry& entry : entries) {
    if (entry.swatch) {
      DrawSwatch(image, x, y, entry.colour);
    }
    DrawText(image, x + kSwatch + 10, y + (kSwatch - TextHeight()) / 2, entry.text, kText);
    y += kLegendRow;
  }
}

struct DensityKey
{
  DensityScale scale;
  std::uint64_t outsideCalibration = 0;
  int width = kMinScaleBarWidth;
};

std::string OutsideCalibrationText(const DensityKey& key)
{
  return "-1  outside calibration (" + VoxelCountText(key.outsideCalibration) + ")";
}

int DensityKeyWidth(const DensityKey& key)
{
  int width = key.width;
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
  DrawText(image, x, y, "density (g/cm3)", kText);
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

// The band under the maps: the legend on the left, the density key to its
// right (under the density map when there is room).
struct KeyBand
{
  std::vector<LegendEntry> legend;
  DensityKey densityKey;
  int y = 0;
  int densityKeyX = 0;

  int Right() const
  {
    return std::max(kMargin + LegendWidth(legend), densityKeyX + DensityKeyWidth(densityKey));
  }
  int Bottom() const { return y + std::max(LegendHeight(legend), DensityKeyHeight(densityKey)); }
};

KeyBand PlanKeyBand(const TextPhantom& phantom, const PhantomStatistics& statistics, int y,
                    int preferredKeyX, int keyWidth)
{
  KeyBand band;
  band.legend = LegendFor(phantom, statistics);
  band.densityKey.scale = ScaleFor(statistics);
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

// --- titles -------------------------------------------------------------------

std::string SliceRangeText(const TextPhantom& phantom, std::size_t slice)
{
  return "Z " + FormatNumber(phantom.SliceZMin(slice)) + " to " +
         FormatNumber(phantom.SliceZMax(slice)) + " mm";
}

std::string GridText(const TextPhantom& phantom)
{
  return std::to_string(phantom.voxelsX) + " x " + std::to_string(phantom.voxelsY) + " x " +
         std::to_string(phantom.voxelsZ) + " voxels of " + FormatNumber(phantom.VoxelSizeX()) +
         " x " + FormatNumber(phantom.VoxelSizeY()) + " x " + FormatNumber(phantom.VoxelSizeZ()) +
         " mm";
}

std::string SingleSliceTitle(const TextPhantom& phantom, const std::string& name, std::size_t slice)
{
  std::string title = Shorten(name);
  if (phantom.voxelsZ > 1) {
    title +=
        "   slice " + std::to_string(slice) + " [0-" + std::to_string(phantom.voxelsZ - 1) + "]";
  }
  return title + "   " + SliceRangeText(phantom, slice);
}

std::string MontageTitle(const TextPhantom& phantom, const std::string& name)
{
  return Shorten(name) + "   all " + std::to_string(phantom.voxelsZ) + " slices   Z " +
         FormatNumber(phantom.zMin) + " to " + FormatNumber(phantom.zMax) + " mm";
}

struct TitleBlock
{
  std::string title;
  std::string subtitle;
  int Width() const { return std::max(TextWidth(title), TextWidth(subtitle)); }
  static int Height() { return 2 * TextHeight() + kLineGap; }
};

void DrawTitleBlock(RgbImage& image, const TitleBlock& block)
{
  DrawText(image, kMargin, kMargin, block.title, kText);
  DrawText(image, kMargin, kMargin + TextHeight() + kLineGap, block.subtitle, kSubtleText);
}

// --- the two kinds of image ----------------------------------------------------------

Preview RenderOneSlice(const TextPhantom& phantom, const std::string& name, std::size_t slice)
{
  const PhantomStatistics statistics = ComputeStatistics(phantom);
  const TitleBlock titles{SingleSliceTitle(phantom, name, slice), GridText(phantom)};
  const MapSize map = FitMap(phantom, kSingleMapSide);
  const int captionY = kMargin + TitleBlock::Height() + 20;
  const int mapY = captionY + TextHeight() + kLineGap;

  SlicePanels panels;
  panels.slice = slice;
  panels.materialMap = {kMargin, mapY, map.width, map.height};
  panels.densityMap = {kMargin + map.width + kMapGap, mapY, map.width, map.height};

  const KeyBand band = PlanKeyBand(phantom, statistics, mapY + map.height + 20, panels.densityMap.x,
                                   std::min(map.width, kSingleMapSide));
  const int width =
      std::max({panels.densityMap.x + map.width, band.Right(), kMargin + titles.Width()}) + kMargin;
  const int height = band.Bottom() + kMargin;

  Preview preview{RgbImage(width, height, kBackground), {panels}};
  DrawTitleBlock(preview.image, titles);
  DrawText(preview.image, panels.materialMap.x, captionY, "material", kText);
  DrawText(preview.image, panels.densityMap.x, captionY, "density", kText);
  DrawSliceMaps(preview.image, phantom, panels, ScaleFor(statistics));
  DrawKeyBand(preview.image, band);
  return preview;
}

struct MontageGrid
{
  std::size_t columns = 1;
  std::size_t rows = 1;
  MapSize map;
  int captionScale = 1;
  bool fullCaptions = true;  // the Z range too, not just the slice number

  int TileWidth() const { return 2 * map.width + kPairGap; }
  int CaptionHeight() const { return BitmapFont::TextHeight(captionScale) + 4; }
  int TileHeight() const { return CaptionHeight() + map.height; }
  int Width() const { return static_cast<int>(columns) * (TileWidth() + kTileGapX) - kTileGapX; }
  int Height() const { return static_cast<int>(rows) * (TileHeight() + kTileGapY) - kTileGapY; }
  double Pixels() const { return static_cast<double>(Width()) * Height(); }
};

std::string MontageCaption(const TextPhantom& phantom, std::size_t slice, bool full)
{
  return full ? std::to_string(slice) + "  " + SliceRangeText(phantom, slice)
              : std::to_string(slice);
}

// Captions as large and as full as the tile width allows.
void ChooseCaptions(const TextPhantom& phantom, MontageGrid& grid)
{
  const std::size_t longest = std::max(MontageCaption(phantom, 0, true).size(),
                                       MontageCaption(phantom, phantom.voxelsZ - 1, true).size());
  const std::string widest(longest + 1, '0');
  grid.fullCaptions = BitmapFont::TextWidth(widest, 1) <= grid.TileWidth();
  grid.captionScale = BitmapFont::TextWidth(widest, 2) <= grid.TileWidth() ? 2 : 1;
}

// Tiles (one pair of maps each) in a grid about twice as tall as wide in
// tiles, so that the whole montage comes out roughly square. Very many
// slices shrink the maps to keep the image within kMaxMontagePixels; empty
// when even the smallest maps don't fit.
std::optional<MontageGrid> PlanMontage(const TextPhantom& phantom)
{
  MontageGrid grid;
  const std::size_t slices = phantom.voxelsZ;
  grid.columns = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(slices) / 2.0))));
  grid.columns = std::min(grid.columns, slices);
  grid.rows = (slices + grid.columns - 1) / grid.columns;
  const int perTile = kMontageWidth / static_cast<int>(grid.columns) - kTileGapX;
  int side = std::clamp((perTile - kPairGap) / 2, kMontageMinSide, kMontageMaxSide);
  grid.map = FitMap(phantom, side);
  ChooseCaptions(phantom, grid);
  while (grid.Pixels() > kMaxMontagePixels && side > kMontageTinySide) {
    const double shrink = std::sqrt(kMaxMontagePixels / grid.Pixels());
    side = std::clamp(static_cast<int>(side * shrink), kMontageTinySide, side - 1);
    grid.map = FitMap(phantom, side);
    ChooseCaptions(phantom, grid);
  }
  if (grid.Pixels() > kMaxMontagePixels) {
    return std::nullopt;
  }
  return grid;
}

std::vector<SlicePanels> PlaceTiles(const MontageGrid& grid, std::size_t slices, int gridY)
{
  std::vector<SlicePanels> allPanels;
  allPanels.reserve(slices);
  for (std::size_t slice = 0; slice < slices; ++slice) {
    const int tileX =
        kMargin + static_cast<int>(slice % grid.columns) * (grid.TileWidth() + kTileGapX);
    const int tileY =
        gridY + static_cast<int>(slice / grid.columns) * (grid.TileHeight() + kTileGapY);
    SlicePanels panels;
    panels.slice = slice;
    panels.materialMap = {tileX, tileY + grid.CaptionHeight(), grid.map.width, grid.map.height};
    panels.densityMap = {tileX + grid.map.width + kPairGap, panels.materialMap.y, grid.map.width,
                         grid.map.height};
    allPanels.push_back(panels);
  }
  return allPanels;
}

std::optional<Preview> RenderMontage(const TextPhantom& phantom, const std::string& name)
{
  const std::optional<MontageGrid> grid = PlanMontage(phantom);
  if (!grid) {
    std::ostringstream description;
    description << name << ": a montage of " << phantom.voxelsZ << " slices would exceed "
                << kMaxMontagePixels << " pixels even with maps of " << kMontageTinySide
                << " pixels; preview single slices with --slice K";
    G4Exception("PhantomPreview", "Montage too large", FatalErrorInArgument,
                description.str().c_str());
    return std::nullopt;
  }
  const PhantomStatistics statistics = ComputeStatistics(phantom);
  const TitleBlock titles{MontageTitle(phantom, name), GridText(phantom)};
  const int gridY = kMargin + TitleBlock::Height() + 20;
  const KeyBand band =
      PlanKeyBand(phantom, statistics, gridY + grid->Height() + 24, 0, 2 * kMinScaleBarWidth);
  const int width =
      std::max({kMargin + grid->Width(), band.Right(), kMargin + titles.Width()}) + kMargin;
  const int height = band.Bottom() + kMargin;

  Preview preview{RgbImage(width, height, kBackground), PlaceTiles(*grid, phantom.voxelsZ, gridY)};
  DrawTitleBlock(preview.image, titles);
  const DensityScale scale = ScaleFor(statistics);
  for (const SlicePanels& panels : preview.panels) {
    BitmapFont::DrawText(
        preview.image, panels.materialMap.x, panels.materialMap.y - grid->CaptionHeight(),
        MontageCaption(phantom, panels.slice, grid->fullCaptions), kSubtleText, grid->captionScale);
    DrawSliceMaps(preview.image, phantom, panels, scale);
  }
  DrawKeyBand(preview.image, band);
  return preview;
}
}  // namespace

Rgb MaterialColour(std::uint32_t index, std::size_t materialCount)
{
  if (index >= materialCount) {
    return kOutOfRange;
  }
  return index < kPaletteSize ? kPalette[index] : GeneratedColour(index);
}

std::optional<Preview> RenderPreview(const TextPhantom& phantom, const std::string& name,
                                     const PreviewOptions& options)
{
  const bool montage = options.mode == PreviewOptions::Mode::AllSlices ||
                       (options.mode == PreviewOptions::Mode::Automatic && phantom.voxelsZ > 1);
  if (montage) {
    return RenderMontage(phantom, name);
  }
  const std::size_t slice = options.mode == PreviewOptions::Mode::OneSlice ? options.slice : 0;
  return RenderOneSlice(phantom, name, slice);
}

bool CheckPreviewSlice(const TextPhantom& phantom, const std::string& phantomPath,
                       const PreviewOptions& options)
{
  if (options.mode != PreviewOptions::Mode::OneSlice || options.slice < phantom.voxelsZ) {
    return true;
  }
  std::ostringstream description;
  description << phantomPath << ": slice " << options.slice << " requested, but the phantom has "
              << phantom.voxelsZ << " slice(s), numbered from 0";
  G4Exception("PhantomPreview", "No such slice", FatalErrorInArgument, description.str().c_str());
  return false;
}

bool WritePhantomPreview(const std::string& phantomPath, const std::string& imagePath,
                         const PreviewOptions& options)
{
  return WritePhantomPreviewIn("", phantomPath, imagePath, options);
}

bool WritePhantomPreviewIn(const std::string& folder, const std::string& phantomName,
                           const std::string& imageName, const PreviewOptions& options)
{
  const std::optional<TextPhantom> phantom =
      ReadTextPhantom(DicomPathIn(folder, phantomName), phantomName);
  if (!phantom || !CheckPreviewSlice(*phantom, phantomName, options)) {
    return false;
  }
  const std::optional<Preview> preview = RenderPreview(*phantom, BaseName(phantomName), options);
  return preview && WriteImageFile(preview->image, DicomPathIn(folder, imageName), imageName);
}

std::string DefaultPreviewPath(const std::string& phantomPath)
{
  const std::string extension = ".tvox";
  if (phantomPath.size() > extension.size() &&
      phantomPath.compare(phantomPath.size() - extension.size(), extension.size(), extension) ==
          0) {
    return phantomPath.substr(0, phantomPath.size() - extension.size()) + ".png";
  }
  return phantomPath + ".png";
}
