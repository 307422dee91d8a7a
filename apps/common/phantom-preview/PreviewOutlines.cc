#include "PreviewOutlines.hh"

#include "PhantomStructures.hh"
#include "PreviewMaps.hh"
#include "PreviewStyle.hh"

namespace
{
using namespace preview;

// Whether each pixel of a map shows a voxel of the mask, row after row.
std::vector<std::uint8_t> InsidePixels(const PlaneGrid& grid, const PixelRect& rect,
                                       const std::vector<std::uint8_t>& mask)
{
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(rect.width) *
                                   static_cast<std::size_t>(rect.height));
  for (int py = 0; py < rect.height; ++py) {
    for (int px = 0; px < rect.width; ++px) {
      const std::size_t voxel = VoxelOfPixel(grid, rect, px, py);
      inside[static_cast<std::size_t>(py) * static_cast<std::size_t>(rect.width) +
             static_cast<std::size_t>(px)] = voxel < mask.size() && mask[voxel] != 0 ? 1 : 0;
    }
  }
  return inside;
}

void DrawOutline(RgbImage& image, const PlaneGrid& grid, const PixelRect& rect,
                 const PreviewStructure& structure)
{
  const std::vector<std::uint8_t> inside = InsidePixels(grid, rect, structure.mask);
  const auto at = [&](int px, int py) {
    return px >= 0 && py >= 0 && px < rect.width && py < rect.height &&
           inside[static_cast<std::size_t>(py) * static_cast<std::size_t>(rect.width) +
                  static_cast<std::size_t>(px)] != 0;
  };
  for (int py = 0; py < rect.height; ++py) {
    for (int px = 0; px < rect.width; ++px) {
      if (at(px, py) && !(at(px - 1, py) && at(px + 1, py) && at(px, py - 1) && at(px, py + 1))) {
        image.Set(rect.x + px, rect.y + py, structure.colour);
      }
    }
  }
}

// The image with a band under it: "structures" and a swatch and the name
// of each.
RgbImage WithLegend(const RgbImage& image, const std::vector<PreviewStructure>& structures)
{
  const int line = TextHeight() + kLineGap;
  const int band = kLineGap + line * static_cast<int>(structures.size() + 1) + kMargin / 2;
  RgbImage grown(image.Width(), image.Height() + band, kBackground);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      grown.Set(x, y, image.At(x, y));
    }
  }
  int y = image.Height() + kLineGap;
  DrawText(grown, kMargin, y, "structures (outlines)", kText);
  for (const PreviewStructure& structure : structures) {
    y += line;
    grown.FillRect(kMargin, y, TextHeight(), TextHeight(), structure.colour);
    grown.FrameRect(kMargin, y, TextHeight(), TextHeight(), kFrame);
    DrawText(grown, kMargin + TextHeight() + kLineGap, y, Shorten(structure.name), kText);
  }
  return grown;
}
// An ROI without a display colour is drawn in this one (orange).
constexpr Rgb kStructureColour{255, 140, 0};
}  // namespace

std::optional<std::vector<PreviewStructure>> PreviewStructuresOf(const std::string& phantomPath,
                                                                 const std::string& structuresPath,
                                                                 std::string& problem)
{
  const std::optional<PhantomStructures> read =
      ReadPhantomStructures(phantomPath, structuresPath, "--structures", problem);
  if (!read) {
    return std::nullopt;
  }
  std::vector<PreviewStructure> structures;
  const std::vector<DicomStructureMask> masks = RasterizeDicomStructures(read->set, read->grid);
  for (std::size_t k = 0; k < masks.size(); ++k) {
    const std::optional<std::array<int, 3>>& colour = read->set.rois[k].colour;
    structures.push_back({masks[k].name,
                          colour ? Rgb{static_cast<std::uint8_t>((*colour)[0]),
                                       static_cast<std::uint8_t>((*colour)[1]),
                                       static_cast<std::uint8_t>((*colour)[2])}
                                 : kStructureColour,
                          masks[k].Voxels(read->grid)});
  }
  return structures;
}

void DrawStructureOutlines(Preview& preview, const DicomVoxelPhantom& phantom,
                           const PreviewOptions& options)
{
  if (options.structures.empty()) {
    return;
  }
  for (const SlicePanels& panels : preview.panels) {
    const PlaneGrid grid = GridOf(phantom, options.orientation, panels.view, panels.slice);
    for (const PreviewStructure& structure : options.structures) {
      DrawOutline(preview.image, grid, panels.materialMap, structure);
      DrawOutline(preview.image, grid, panels.densityMap, structure);
    }
  }
  preview.image = WithLegend(preview.image, options.structures);
}
