/*
 * Samples the voxel planes into the material and density maps and defines the colours both use. A
 * PlaneGrid gives the offset of the top-left voxel and the steps across and down; each pixel is
 * mapped through VoxelUnder to a voxel offset, and that offset to a colour. ScaleFor and
 * ColoursFor are run beforehand, so their result can serve any number of planes of the same
 * phantom. Sizes come from physical lengths, sampling from voxel counts, which is how voxels that
 * are not cubes keep their proportions.
 */
#include "PreviewMaps.hh"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "PreviewStyle.hh"

namespace preview
{
namespace
{
// Stripes of the voxels outside a sub-phantom's solid: greys tinted blue, so
// that no density's grey and no material's colour looks like them.
constexpr Rgb kHatchDark{92, 92, 112};
constexpr Rgb kHatchLight{176, 176, 196};
constexpr int kHatchWidth = 4;

// Distinct colours that read well next to each other (after Okabe and Ito's
// colour-blind-safe set, with a dark first entry: index 0 is usually air).
constexpr Rgb kPalette[] = {{45, 52, 64},    {86, 180, 233}, {240, 228, 66},  {0, 114, 178},
                            {213, 94, 0},    {0, 158, 115},  {204, 121, 167}, {230, 159, 0},
                            {235, 235, 225}, {140, 86, 75},  {120, 120, 120}, {188, 189, 34}};
constexpr std::size_t kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);

// Hues spread by the golden angle for materials past the palette, kept clear
// of the magenta that marks out-of-range indices.
Rgb GeneratedColour(std::size_t index)
{
  // Stopping at 260 degrees leaves 40 degrees to magenta at 300. Index 12, the first past the
  // palette, gives 1650.096, which wraps to 90.096 and ends as the green (146, 217, 76).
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
    // Hue stays below 260, so h is under 4.34 and this branch needs no further sector after it.
    r = x, b = c;
  }
  const double m = value - c;
  auto channel = [m](double v) { return static_cast<std::uint8_t>(std::lround((v + m) * 255.0)); };
  return {channel(r), channel(g), channel(b)};
}

// The voxel of each map column, as its step from the row's first voxel, is
// found once per map, so that a pixel costs an addition and its colour.
template <typename ColourOf>
void DrawMap(RgbImage& image, const PlaneGrid& grid, const PixelRect& rect, ColourOf colourOf)
{
  // Signed, so that a step can be negative where the view runs against the voxel order.
  std::vector<std::ptrdiff_t> columnSteps(static_cast<std::size_t>(rect.width));
  for (int px = 0; px < rect.width; ++px) {
    columnSteps[static_cast<std::size_t>(px)] =
        static_cast<std::ptrdiff_t>(VoxelUnder(px, rect.width, grid.acrossVoxels)) *
        grid.acrossStep;
  }
  for (int py = 0; py < rect.height; ++py) {
    const std::ptrdiff_t rowStart =
        grid.topLeft +
        static_cast<std::ptrdiff_t>(VoxelUnder(py, rect.height, grid.downVoxels)) * grid.downStep;
    for (int px = 0; px < rect.width; ++px) {
      const auto voxel =
          static_cast<std::size_t>(rowStart + columnSteps[static_cast<std::size_t>(px)]);
      // The colour function gets image coordinates, not map ones, which OutsideSolidColour needs
      // for its stripes.
      image.Set(rect.x + px, rect.y + py, colourOf(voxel, rect.x + px, rect.y + py));
    }
  }
  image.FrameRect(rect.x, rect.y, rect.width, rect.height, kFrame);
}

Rgb DensityColour(float density, const DensityScale& scale)
{
  // NaN has to be caught here: clamping would let it through to lround, whose result is then
  // unspecified.
  if (density == DicomVoxelPhantom::kOutsideCalibrationDensity || std::isnan(density)) {
    return kOutsideCalibration;
  }
  return Gray((static_cast<double>(density) - scale.low) / (scale.high - scale.low));
}

}  // namespace

// Takes the voxel under the pixel's centre, without blending. Three voxels over 8 pixels get 3, 2
// and 3 pixels; with more voxels than pixels some are skipped. Needs at least one voxel, as voxels
// - 1 would wrap round at zero.
std::size_t VoxelUnder(int pixel, int pixels, std::size_t voxels)
{
  const auto voxel = static_cast<std::size_t>((pixel + 0.5) * static_cast<double>(voxels) / pixels);
  return std::min(voxel, voxels - 1);
}

// The same mapping as DrawMap for a single pixel, with px and py counted from the map's corner.
// The two must stay in step, or a pixel would be attributed to another voxel than the one drawn
// there.
std::size_t VoxelOfPixel(const PlaneGrid& grid, const PixelRect& rect, int px, int py)
{
  return static_cast<std::size_t>(
      grid.topLeft +
      static_cast<std::ptrdiff_t>(VoxelUnder(py, rect.height, grid.downVoxels)) * grid.downStep +
      static_cast<std::ptrdiff_t>(VoxelUnder(px, rect.width, grid.acrossVoxels)) * grid.acrossStep);
}

// At least one pixel, so a very thin side still shows.
int PixelsFor(double length, double pixelsPerMm)
{
  return std::max(1, static_cast<int>(std::lround(length * pixelsPerMm)));
}

// One scale for both sides: 400 by 250 mm with a longest side of 512 gives 1.28 pixels per mm,
// hence 512 by 320.
MapSize FitMap(const PlaneGrid& grid, int longestSide)
{
  const double pixelsPerMm = longestSide / std::max(grid.acrossLength, grid.downLength);
  return {PixelsFor(grid.acrossLength, pixelsPerMm), PixelsFor(grid.downLength, pixelsPerMm)};
}

DensityScale ScaleFor(const PhantomStatistics& statistics,
                      const std::optional<DensityRange>& fixedRange)
{
  // Taken as given; DensityColour divides by high minus low, so the two must differ.
  if (fixedRange) {
    return {fixedRange->low, fixedRange->high, true};
  }
  DensityScale scale;
  if (statistics.calibrated.voxels > 0) {
    scale.low = statistics.calibrated.minDensity;
    scale.high = statistics.calibrated.maxDensity;
  }
  // A phantom of one density has no span to divide by. At 1.2 throughout, the scale becomes 1.2 to
  // 2.2 and the maps are black.
  if (!(scale.high > scale.low)) {
    scale.high = scale.low + 1.0;
  }
  return scale;
}

// Clamping comes before the narrowing cast, so densities beyond the scale turn black or white
// instead of wrapping. A fraction of 0.5 gives 127.5, rounded to 128.
Rgb Gray(double fraction)
{
  const auto level = static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(fraction, 0.0, 1.0)));
  return {level, level, level};
}

MapColours ColoursFor(const DicomVoxelPhantom& phantom, const DensityScale& scale)
{
  MapColours colours;
  colours.materials.reserve(phantom.MaterialCount());
  for (std::size_t index = 0; index < phantom.MaterialCount(); ++index) {
    colours.materials.push_back(
        MaterialColour(static_cast<std::uint32_t>(index), phantom.MaterialCount()));
  }
  colours.scale = scale;
  return colours;
}

void DrawPlaneMaps(RgbImage& image, const DicomVoxelPhantom& phantom, const PlaneGrid& grid,
                   const SlicePanels& panels, const MapColours& colours)
{
  const std::uint16_t* const indices = phantom.materialIndices.data();
  const float* const densities = phantom.densities.data();
  const std::size_t materials = colours.materials.size();
  DrawMap(image, grid, panels.materialMap, [&](std::size_t voxel, int x, int y) {
    const std::uint16_t index = indices[voxel];
    // Real materials are tested first, being the common case; only what is left is split into
    // outside voxels and out-of-range indices.
    if (index < materials) {
      return colours.materials[index];
    }
    return index == DicomVoxelPhantom::kOutsideSolid ? OutsideSolidColour(x, y) : kOutOfRange;
  });
  DrawMap(image, grid, panels.densityMap, [&](std::size_t voxel, int x, int y) {
    // The material index decides this, so the density stored for an outside voxel never reaches
    // the map. A voxel with an out-of-range index still shows its density.
    return indices[voxel] == DicomVoxelPhantom::kOutsideSolid
               ? OutsideSolidColour(x, y)
               : DensityColour(densities[voxel], colours.scale);
  });
}
}  // namespace preview

Rgb MaterialColour(std::uint32_t index, std::size_t materialCount)
{
  if (index >= materialCount) {
    return preview::kOutOfRange;
  }
  return index < preview::kPaletteSize ? preview::kPalette[index] : preview::GeneratedColour(index);
}

Rgb OutsideSolidColour(int x, int y)
{
  // Pixels with equal x + y share a colour, which makes the diagonals: sums 0 to 3 are dark, 4 to
  // 7 light, then it repeats.
  return (x + y) / preview::kHatchWidth % 2 == 0 ? preview::kHatchDark : preview::kHatchLight;
}
