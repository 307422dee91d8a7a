// The key under a preview's maps: the legend of the material colours on the
// left and the density scale bar to its right.
#ifndef PREVIEWKEY_HH
#define PREVIEWKEY_HH

#include <cstdint>
#include <string>
#include <vector>

#include "DicomVoxelPhantom.hh"
#include "PhantomStatistics.hh"
#include "PreviewMaps.hh"
#include "RgbImage.hh"

namespace preview
{
inline constexpr int kMinScaleBarWidth = 256;

struct LegendEntry
{
  enum class Swatch
  {
    None,
    Colour,
    OutsideSolid
  };
  Rgb colour;
  std::string text;
  Swatch swatch = Swatch::Colour;
};

struct DensityKey
{
  DensityScale scale;
  std::uint64_t outsideCalibration = 0;
  int width = kMinScaleBarWidth;
};

// The band under the maps: the legend on the left, the density key to its
// right (under the density map when there is room).
struct KeyBand
{
  std::vector<LegendEntry> legend;
  DensityKey densityKey;
  int y = 0;
  int densityKeyX = 0;

  int Right() const;
  int Bottom() const;
};

// The band at height y, its density key at preferredKeyX or right of the
// legend, its scale bar keyWidth pixels wide (at least kMinScaleBarWidth).
KeyBand PlanKeyBand(const DicomVoxelPhantom& phantom, const PhantomStatistics& statistics,
                    const DensityScale& scale, int y, int preferredKeyX, int keyWidth);

void DrawKeyBand(RgbImage& image, const KeyBand& band);
}  // namespace preview

#endif
