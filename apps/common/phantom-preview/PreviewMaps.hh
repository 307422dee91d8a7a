// The two maps of a plane: their size in pixels from the plane's physical
// lengths, and their pixels, a colour per material index in the material
// map and a grey per density in the density map.
#ifndef PREVIEWMAPS_HH
#define PREVIEWMAPS_HH

#include <optional>
#include <vector>

#include "DicomVoxelPhantom.hh"
#include "PhantomPreview.hh"
#include "PhantomStatistics.hh"
#include "PreviewPlane.hh"
#include "RgbImage.hh"

namespace preview
{
struct MapSize
{
  int width = 1, height = 1;
};

// `length` mm at that scale, rounded to the nearest pixel, at least one.
int PixelsFor(double length, double pixelsPerMm);

// The voxel under the centre of pixel `pixel` of a map `pixels` wide that
// shows `voxels` voxels.
std::size_t VoxelUnder(int pixel, int pixels, std::size_t voxels);
// The voxel (its offset) that pixel (px, py) of the map `rect` shows.
std::size_t VoxelOfPixel(const PlaneGrid& grid, const PixelRect& rect, int px, int py);

// The maps' size in pixels: the longer physical side gets `longestSide` pixels.
MapSize FitMap(const PlaneGrid& grid, int longestSide);

struct DensityScale
{
  double low = 0.0, high = 1.0;
  bool fixed = false;  // given by the user rather than the phantom's range
};

// The fixed range when there is one, else the range of the densities that
// the statistics count (not -1, not outside a sub-phantom's solid).
DensityScale ScaleFor(const PhantomStatistics& statistics,
                      const std::optional<DensityRange>& fixedRange);

// The grey of a fraction of the scale, clamped to black and white.
Rgb Gray(double fraction);

// What the maps of a phantom are coloured with: a colour per material,
// looked up by index, and the grey scale of the densities.
struct MapColours
{
  std::vector<Rgb> materials;
  DensityScale scale;
};

MapColours ColoursFor(const DicomVoxelPhantom& phantom, const DensityScale& scale);

// Draws the material and density maps of the plane that `grid` lays out
// where the panels say.
void DrawPlaneMaps(RgbImage& image, const DicomVoxelPhantom& phantom, const PlaneGrid& grid,
                   const SlicePanels& panels, const MapColours& colours);
}  // namespace preview

#endif
