#include "PhantomPreview.hh"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <utility>

#include "BitmapFont.hh"
#include "G4Exception.hh"
#include "ImageFile.hh"
#include "PhantomFigures.hh"
#include "PhantomStatistics.hh"
#include "PreviewEdges.hh"
#include "PreviewKey.hh"
#include "PreviewMaps.hh"
#include "PreviewOutlines.hh"
#include "PreviewStyle.hh"
#include "SliceNames.hh"
#include "io/DicomFolder.hh"

using namespace preview;

namespace
{
constexpr int kMapGap = 32;          // between the two maps of a plane
constexpr int kEdgeLetterGap = 16;   // between the edge letters of two maps side by side
constexpr int kSingleMapSide = 512;  // longer side of a single plane's maps
constexpr int kOverviewSide = 384;   // the longest length of the overview's three views
constexpr int kMontageWidth = 2400;  // the montage grid aims at this width
constexpr int kMontageMinSide = 64;  // smaller maps would not be readable
constexpr int kMontageMaxSide = 256;
constexpr double kMaxMontagePixels = 40e6;  // about 120 MB of RGB
constexpr int kPairGap = 6;                 // between the two maps of a montage tile
constexpr int kMontageEdgeScale = 1;        // the montage's edge letters are small
constexpr int kTileGapX = 28;
constexpr int kTileGapY = 16;
// A slice's name in a title or an overview caption is cut to this many characters.
constexpr std::size_t kSliceNameCharacters = 40;

std::string BaseName(const std::string& path)
{
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "slice008   " before a plane's position, for a named slice.
std::string NamePart(const std::string& sliceName)
{
  return sliceName.empty() ? std::string() : ShortenMiddle(sliceName, kSliceNameCharacters) + "   ";
}

// The phantom's file name without its extension: "slice008" for "slice008.tvox".
std::string Stem(const std::string& name)
{
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// What every kind of image draws with.
struct RenderContext
{
  const DicomVoxelPhantom& phantom;
  const std::string& name;
  const std::vector<std::string>& sliceNames;
  const PatientOrientation& orientation;
  PhantomStatistics statistics;
  MapColours colours;

  // The name of the slice that a plane is; empty for the planes of the views
  // that cut across the slices and without a name for every slice.
  std::string SliceName(PreviewView view, std::size_t plane) const
  {
    const bool named =
        AxesOf(orientation, view).normal == 2 && sliceNames.size() == phantom.voxelsZ;
    return named && plane < sliceNames.size() ? sliceNames[plane] : std::string();
  }
  std::size_t Planes(PreviewView view) const { return PlaneCount(phantom, orientation, view); }
  PlaneGrid Grid(PreviewView view, std::size_t plane) const
  {
    return GridOf(phantom, orientation, view, plane);
  }
  std::string PositionText(PreviewView view, std::size_t plane) const
  {
    return PlanePositionText(phantom, orientation, view, plane);
  }
  // The room above and below each map for the letters at its edges, of the
  // font's scale: none when the orientation is unknown, which labels no edge.
  int EdgeRoom(int scale) const { return orientation.known ? EdgeRoomAboveOrBelow(scale) : 0; }
  // Between two maps side by side, and their edge letters.
  int MapGap(int scale, int gap) const
  {
    return orientation.known ? std::max(gap, 2 * EdgeRoomBeside(scale) + kEdgeLetterGap) : gap;
  }
  // Draws the panels' two maps and, when the orientation is known, the
  // letters at their edges, which the panels then list.
  void DrawPanels(RgbImage& image, SlicePanels& panels, int edgeScale) const
  {
    DrawPlaneMaps(image, phantom, Grid(panels.view, panels.slice), panels, colours);
    if (orientation.known) {
      panels.edgeLabels = EdgeLabelsOf(panels, AxesOf(orientation, panels.view), edgeScale);
      DrawEdgeLabels(image, panels.edgeLabels);
    }
  }
};

RenderContext MakeContext(const DicomVoxelPhantom& phantom, const std::string& name,
                          const PreviewOptions& options)
{
  PhantomStatistics statistics = ComputeStatistics(phantom);
  const DensityScale scale = ScaleFor(statistics, options.densityRange);
  return {phantom,
          name,
          options.sliceNames,
          options.orientation,
          std::move(statistics),
          ColoursFor(phantom, scale)};
}

// --- titles -------------------------------------------------------------------

// The voxel grid, and that the views can't follow the patient's frame when
// it is unknown.
std::string SubtitleText(const RenderContext& context)
{
  const DicomVoxelPhantom& phantom = context.phantom;
  const std::string unknown = context.orientation.known ? "" : "   patient orientation unknown";
  return std::to_string(phantom.voxelsX) + " x " + std::to_string(phantom.voxelsY) + " x " +
         std::to_string(phantom.voxelsZ) + " voxels of " + FormatNumber(phantom.VoxelSize().x()) +
         " x " + FormatNumber(phantom.VoxelSize().y()) + " x " +
         FormatNumber(phantom.VoxelSize().z()) + " mm" + unknown;
}

// "16 axial slices", "1 coronal plane", the planes named as PlaneLabel names them.
std::string PlanesText(PreviewView view, std::size_t count)
{
  return std::to_string(count) + " " + ViewName(view) + " " + PlaneNoun(view) +
         (count == 1 ? "" : "s");
}

// "2nd", "3rd", "11th", "22nd".
std::string Ordinal(std::size_t n)
{
  const std::size_t lastTwo = n % 100;
  const char* suffix = "th";
  if (lastTwo < 11 || lastTwo > 13) {
    suffix = n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  }
  return std::to_string(n) + suffix;
}

// The planes of a montage: "all 16 axial slices" or "every 3rd of 300 axial slices".
std::string MontageContents(const RenderContext& context, PreviewView view, std::size_t step)
{
  const std::string planes = PlanesText(view, context.Planes(view));
  return step == 1 ? "all " + planes : "every " + Ordinal(step) + " of " + planes;
}

// The slice's name is left out where the phantom's own name gives it (the
// per-slice file slice008.tvox of slice008.dcm).
std::string SinglePlaneTitle(const RenderContext& context, PreviewView view, std::size_t plane)
{
  std::string title = Shorten(context.name);
  const std::size_t planes = context.Planes(view);
  if (view != PreviewView::Axial || planes > 1) {
    title += "   " + PlaneLabel(view, plane) + " [0-" + std::to_string(planes - 1) + "]";
  }
  const std::string sliceName = context.SliceName(view, plane);
  const std::string named = sliceName == Stem(context.name) ? std::string() : NamePart(sliceName);
  return title + "   " + named + context.PositionText(view, plane);
}

std::string MontageTitle(const RenderContext& context, PreviewView view, std::size_t step)
{
  return Shorten(context.name) + "   " + MontageContents(context, view, step) + "   " +
         ViewRangeText(context.phantom, context.orientation, view);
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

// --- the three kinds of image ----------------------------------------------------------

// The image, wide enough for the title, the key band and what the caller
// draws left of `right`, and as tall as the key band, which comes last; with
// the title block and the key band drawn.
Preview StartImage(const TitleBlock& titles, const KeyBand& band, int right)
{
  const int width = std::max({right, band.Right(), kMargin + titles.Width()}) + kMargin;
  Preview preview{RgbImage(width, band.Bottom() + kMargin, kBackground), {}, {}};
  DrawTitleBlock(preview.image, titles);
  DrawKeyBand(preview.image, band);
  return preview;
}

Preview RenderOnePlane(const RenderContext& context, PreviewView view, std::size_t plane)
{
  const DicomVoxelPhantom& phantom = context.phantom;
  const TitleBlock titles{SinglePlaneTitle(context, view, plane), SubtitleText(context)};
  const MapSize map = FitMap(context.Grid(view, plane), kSingleMapSide);
  const int captionY = kMargin + TitleBlock::Height() + 20;
  const int edgeRoom = context.EdgeRoom(kTextScale);
  const int mapY = captionY + TextHeight() + kLineGap + edgeRoom;

  SlicePanels panels;
  panels.view = view;
  panels.slice = plane;
  panels.materialMap = {kMargin, mapY, map.width, map.height};
  panels.densityMap = {kMargin + map.width + context.MapGap(kTextScale, kMapGap), mapY, map.width,
                       map.height};
  panels.label = {titles.title, kMargin, kMargin, kTextScale, kText};

  const KeyBand band = PlanKeyBand(phantom, context.statistics, context.colours.scale,
                                   mapY + map.height + edgeRoom + 20, panels.densityMap.x,
                                   std::min(map.width, kSingleMapSide));
  Preview preview = StartImage(titles, band, panels.densityMap.x + map.width);
  DrawText(preview.image, panels.materialMap.x, captionY, "material", kText);
  DrawText(preview.image, panels.densityMap.x, captionY, "density", kText);
  context.DrawPanels(preview.image, panels, kTextScale);
  preview.panels = {panels};
  preview.contents = PlaneLabel(view, plane);
  return preview;
}
struct MontageGrid
{
  std::size_t step = 1;  // tiles show planes 0, step, 2 step, ...
  std::size_t tiles = 1;
  std::size_t columns = 1;
  std::size_t rows = 1;
  MapSize map;
  int captionScale = 1;
  bool fullCaptions = true;  // the plane's position too, not just its number
  int edgeRoom = 0;          // above and below the maps, for their edge letters
  int pairGap = kPairGap;    // between the two maps (RenderContext::MapGap)

  int TileWidth() const { return 2 * map.width + pairGap; }
  int CaptionHeight() const { return BitmapFont::TextHeight(captionScale) + 4; }
  int MapTop() const { return CaptionHeight() + edgeRoom; }
  int TileHeight() const { return MapTop() + map.height; }
  int Width() const { return static_cast<int>(columns) * (TileWidth() + kTileGapX) - kTileGapX; }
  int Height() const { return static_cast<int>(rows) * (TileHeight() + kTileGapY) - kTileGapY; }
  double Pixels() const { return static_cast<double>(Width()) * Height(); }
};

// A tile's caption: the plane's number, counted from 0 as --slice counts
// them, and where it lies.
std::string MontageCaption(const RenderContext& context, PreviewView view, std::size_t plane,
                           bool full)
{
  return full ? std::to_string(plane) + "  " + context.PositionText(view, plane)
              : std::to_string(plane);
}

// The most characters of the caption's scale that a tile's width holds.
std::size_t CaptionCharacters(const MontageGrid& grid)
{
  const int scale = grid.captionScale;
  auto characters = static_cast<std::size_t>(grid.TileWidth() / (BitmapFont::kAdvance * scale) + 1);
  while (characters > 0 &&
         BitmapFont::TextWidth(std::string(characters, '0'), scale) > grid.TileWidth()) {
    --characters;
  }
  return characters;
}

// The caption with the slice's name after the number, "7  slice008  Z -2.5
// to 0 mm", the name shortened in its middle to the room the tile leaves; a
// tile too narrow for a few characters of it keeps the caption alone.
std::string TileCaption(const RenderContext& context, const MontageGrid& grid, PreviewView view,
                        std::size_t plane)
{
  constexpr std::size_t kFewest = 5;
  const std::string caption = MontageCaption(context, view, plane, grid.fullCaptions);
  const std::string name = context.SliceName(view, plane);
  if (name.empty()) {
    return caption;
  }
  const std::string gap = "  ";
  const std::size_t characters = CaptionCharacters(grid);
  if (caption.size() + gap.size() + kFewest > characters) {
    return caption;
  }
  const std::string number = std::to_string(plane);
  return number + gap + ShortenMiddle(name, characters - caption.size() - gap.size()) +
         caption.substr(number.size());
}

// Captions as large and as full as the tile width allows; a slice's name
// takes what room is left.
void ChooseCaptions(const RenderContext& context, PreviewView view, MontageGrid& grid)
{
  const std::size_t last = (grid.tiles - 1) * grid.step;
  const std::size_t longest = std::max(MontageCaption(context, view, 0, true).size(),
                                       MontageCaption(context, view, last, true).size());
  const std::string widest(longest + 1, '0');
  grid.fullCaptions = BitmapFont::TextWidth(widest, 1) <= grid.TileWidth();
  grid.captionScale = BitmapFont::TextWidth(widest, 2) <= grid.TileWidth() ? 2 : 1;
}

// Tiles of every step-th plane (one pair of maps each) in a grid about twice
// as tall as wide in tiles, so that the whole montage comes out roughly square.
MontageGrid PlanMontageWithStep(const RenderContext& context, PreviewView view, std::size_t step)
{
  MontageGrid grid;
  grid.step = step;
  grid.tiles = (context.Planes(view) + step - 1) / step;
  grid.columns = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(grid.tiles) / 2.0))));
  grid.columns = std::min(grid.columns, grid.tiles);
  grid.rows = (grid.tiles + grid.columns - 1) / grid.columns;
  grid.edgeRoom = context.EdgeRoom(kMontageEdgeScale);
  grid.pairGap = context.MapGap(kMontageEdgeScale, kPairGap);
  const int perTile = kMontageWidth / static_cast<int>(grid.columns) - kTileGapX;
  const int side = std::clamp((perTile - grid.pairGap) / 2, kMontageMinSide, kMontageMaxSide);
  grid.map = FitMap(context.Grid(view, 0), side);
  ChooseCaptions(context, view, grid);
  return grid;
}

// All planes when their maps fit the image at a readable size; otherwise
// every n-th plane, for the smallest n that fits.
MontageGrid PlanMontage(const RenderContext& context, PreviewView view)
{
  std::size_t step = 1;
  MontageGrid grid = PlanMontageWithStep(context, view, step);
  while (grid.Pixels() > kMaxMontagePixels && grid.tiles > 1) {
    grid = PlanMontageWithStep(context, view, ++step);
  }
  return grid;
}

std::vector<SlicePanels> PlaceTiles(const MontageGrid& grid, PreviewView view, int gridY)
{
  std::vector<SlicePanels> allPanels;
  allPanels.reserve(grid.tiles);
  for (std::size_t tile = 0; tile < grid.tiles; ++tile) {
    const int tileX =
        kMargin + static_cast<int>(tile % grid.columns) * (grid.TileWidth() + kTileGapX);
    const int tileY =
        gridY + static_cast<int>(tile / grid.columns) * (grid.TileHeight() + kTileGapY);
    SlicePanels panels;
    panels.view = view;
    panels.slice = tile * grid.step;
    panels.materialMap = {tileX, tileY + grid.MapTop(), grid.map.width, grid.map.height};
    panels.densityMap = {tileX + grid.map.width + grid.pairGap, panels.materialMap.y,
                         grid.map.width, grid.map.height};
    allPanels.push_back(panels);
  }
  return allPanels;
}

Preview RenderMontage(const RenderContext& context, PreviewView view)
{
  const DicomVoxelPhantom& phantom = context.phantom;
  const MontageGrid grid = PlanMontage(context, view);
  const TitleBlock titles{MontageTitle(context, view, grid.step), SubtitleText(context)};
  const int gridY = kMargin + TitleBlock::Height() + 20;
  const KeyBand band = PlanKeyBand(phantom, context.statistics, context.colours.scale,
                                   gridY + grid.Height() + 24, 0, 2 * kMinScaleBarWidth);
  Preview preview = StartImage(titles, band, kMargin + grid.Width());
  preview.panels = PlaceTiles(grid, view, gridY);
  for (SlicePanels& panels : preview.panels) {
    panels.label = {TileCaption(context, grid, view, panels.slice), panels.materialMap.x,
                    panels.materialMap.y - grid.MapTop(), grid.captionScale, kSubtleText};
    BitmapFont::DrawText(preview.image, panels.label.x, panels.label.y, panels.label.text,
                         panels.label.colour, panels.label.scale);
    context.DrawPanels(preview.image, panels, kMontageEdgeScale);
  }
  preview.contents = MontageContents(context, view, grid.step);
  return preview;
}

// --- the overview of the three central planes -------------------------------------------

constexpr PreviewView kViews[] = {PreviewView::Axial, PreviewView::Coronal, PreviewView::Sagittal};

// One row per view: its label (the plane, the slice's name, the position)
// above its material and density maps, side by side; the density maps of all
// rows line up. The maps of the three views share one scale: the longest
// length among them gets kOverviewSide pixels.
std::vector<SlicePanels> PlanOverview(const RenderContext& context, int top)
{
  const DicomVoxelPhantom& phantom = context.phantom;
  std::vector<SlicePanels> rows;
  double longest = 0.0;
  for (const PreviewView view : kViews) {
    SlicePanels row;
    row.view = view;
    row.slice = CentralPlane(phantom, context.orientation, view);
    row.label.text = PlaneLabel(view, row.slice) + "   " +
                     NamePart(context.SliceName(view, row.slice)) +
                     context.PositionText(view, row.slice);
    row.label.scale = kTextScale;
    row.label.colour = kSubtleText;
    const PlaneGrid grid = context.Grid(view, row.slice);
    longest = std::max({longest, grid.acrossLength, grid.downLength});
    rows.push_back(row);
  }
  const double pixelsPerMm = kOverviewSide / longest;
  int widest = 0;
  for (SlicePanels& row : rows) {
    const PlaneGrid grid = context.Grid(row.view, row.slice);
    row.materialMap.width = PixelsFor(grid.acrossLength, pixelsPerMm);
    row.materialMap.height = PixelsFor(grid.downLength, pixelsPerMm);
    widest = std::max(widest, row.materialMap.width);
  }
  const int edgeRoom = context.EdgeRoom(kTextScale);
  int y = top + TextHeight() + kLineGap;  // under the "material" and "density" headings
  for (SlicePanels& row : rows) {
    row.label.x = kMargin;
    row.label.y = y;
    PixelRect& material = row.materialMap;
    material.x = kMargin;
    material.y = y + TextHeight() + kLineGap + edgeRoom;
    row.densityMap = {kMargin + widest + context.MapGap(kTextScale, kMapGap), material.y,
                      material.width, material.height};
    y = material.y + material.height + edgeRoom + 20;
  }
  return rows;
}

std::string OverviewContents(const std::vector<SlicePanels>& panels)
{
  std::string contents = "overview of";
  for (const SlicePanels& plane : panels) {
    contents += (&plane == &panels.front() ? " " : ", ") + PlaneLabel(plane.view, plane.slice);
  }
  return contents;
}

Preview RenderOverview(const RenderContext& context)
{
  const DicomVoxelPhantom& phantom = context.phantom;
  const TitleBlock titles{Shorten(context.name) + "   the three central planes",
                          SubtitleText(context)};
  const int top = kMargin + TitleBlock::Height() + 20;
  std::vector<SlicePanels> rows = PlanOverview(context, top);
  const PixelRect& lastDensity = rows.back().densityMap;
  int right = 0;
  for (const SlicePanels& row : rows) {
    right = std::max(
        {right, row.densityMap.x + row.densityMap.width, kMargin + TextWidth(row.label.text)});
  }
  const KeyBand band =
      PlanKeyBand(phantom, context.statistics, context.colours.scale,
                  lastDensity.y + lastDensity.height + context.EdgeRoom(kTextScale) + 20,
                  lastDensity.x, kOverviewSide);
  Preview preview = StartImage(titles, band, right);
  DrawText(preview.image, kMargin, top, "material", kText);
  DrawText(preview.image, lastDensity.x, top, "density", kText);
  for (SlicePanels& row : rows) {
    DrawText(preview.image, row.label.x, row.label.y, row.label.text, row.label.colour);
    context.DrawPanels(preview.image, row, kTextScale);
    preview.panels.push_back(row);
  }
  preview.contents = OverviewContents(preview.panels);
  return preview;
}

// The [first, last] planes of the view that hold a voxel inside a
// sub-phantom's solid; empty when none does. The grid is walked slice by
// slice and row by row, so that every voxel's plane is known without a
// division.
std::optional<std::pair<std::size_t, std::size_t>> InsidePlanes(const DicomVoxelPhantom& phantom,
                                                                int normalAxis)
{
  std::optional<std::pair<std::size_t, std::size_t>> range;
  const std::uint16_t* index = phantom.materialIndices.data();
  for (std::size_t slice = 0; slice < phantom.voxelsZ; ++slice) {
    for (std::size_t row = 0; row < phantom.voxelsY; ++row) {
      for (std::size_t column = 0; column < phantom.voxelsX; ++column, ++index) {
        if (*index == DicomVoxelPhantom::kOutsideSolid) {
          continue;
        }
        const std::size_t plane = normalAxis == 2 ? slice : normalAxis == 1 ? row : column;
        range = range
                    ? std::make_pair(std::min(range->first, plane), std::max(range->second, plane))
                    : std::make_pair(plane, plane);
      }
    }
  }
  return range;
}
}  // namespace
std::size_t CentralPlane(const DicomVoxelPhantom& phantom, const PatientOrientation& orientation,
                         PreviewView view)
{
  if (phantom.subPhantom) {
    if (const auto inside = InsidePlanes(phantom, AxesOf(orientation, view).normal)) {
      return (inside->first + inside->second + 1) / 2;
    }
  }
  return PlaneCount(phantom, orientation, view) / 2;
}

// The maps and their lettering, without the structures.
Preview RenderMaps(const DicomVoxelPhantom& phantom, const std::string& name,
                   const PreviewOptions& options);

Preview RenderPreview(const DicomVoxelPhantom& phantom, const std::string& name,
                      const PreviewOptions& options)
{
  Preview preview = RenderMaps(phantom, name, options);
  DrawStructureOutlines(preview, phantom, options);
  return preview;
}

Preview RenderMaps(const DicomVoxelPhantom& phantom, const std::string& name,
                   const PreviewOptions& options)
{
  const RenderContext context = MakeContext(phantom, name, options);
  const PreviewView view = options.view.value_or(PreviewView::Axial);
  switch (options.mode) {
    case PreviewOptions::Mode::AllSlices:
      return RenderMontage(context, view);
    case PreviewOptions::Mode::OneSlice:
      return RenderOnePlane(context, view, options.slice);
    default: {
      if (!options.view && phantom.voxelsZ > 1) {
        return RenderOverview(context);
      }
      // A one-slice phantom shows its slice, in the view its plane is.
      const PreviewView shown = options.view.value_or(ViewOfZSlices(options.orientation));
      return RenderOnePlane(context, shown, CentralPlane(phantom, options.orientation, shown));
    }
  }
}

bool CheckPreviewSlice(const DicomVoxelPhantom& phantom, const std::string& phantomPath,
                       const PreviewOptions& options)
{
  const PreviewView view = options.view.value_or(PreviewView::Axial);
  const std::size_t planes = PlaneCount(phantom, options.orientation, view);
  if (options.mode != PreviewOptions::Mode::OneSlice || options.slice < planes) {
    return true;
  }
  std::ostringstream description;
  description << phantomPath << ": " << PlaneLabel(view, options.slice)
              << " requested, but the phantom has " << PlanesText(view, planes)
              << ", numbered from 0";
  G4Exception("PhantomPreview", "No such slice", FatalErrorInArgument, description.str().c_str());
  return false;
}

void TakeSidecarBeside(PreviewOptions& options, const std::string& folder,
                       const std::string& phantomName, const DicomVoxelPhantom& phantom)
{
  const SliceNames sidecar = SliceNamesBeside(folder, phantomName, phantom);
  options.sliceNames = sidecar.names;
  options.orientation = sidecar.orientation;
}

bool WritePhantomPreview(const std::string& phantomPath, const std::string& imagePath,
                         const PreviewOptions& options)
{
  return WritePhantomPreviewIn("", phantomPath, imagePath, options);
}

bool WritePhantomPreviewIn(const std::string& folder, const std::string& phantomName,
                           const std::string& imageName, const PreviewOptions& options)
{
  const std::optional<DicomVoxelPhantom> phantom =
      ReadToolPhantom(DicomPathIn(folder, phantomName), phantomName);
  if (!phantom) {
    return false;
  }
  PreviewOptions named = options;
  TakeSidecarBeside(named, folder, phantomName, *phantom);
  if (!CheckPreviewSlice(*phantom, phantomName, named)) {
    return false;
  }
  const Preview preview = RenderPreview(*phantom, BaseName(phantomName), named);
  return WriteImageFile(preview.image, DicomPathIn(folder, imageName), imageName);
}

namespace
{
// What an image of the options shows, as its name says it: empty for the
// image the options leave to the phantom, otherwise "-VIEW", "-VIEW-K" or
// "-VIEW-all".
std::string PreviewNameSuffix(const PreviewOptions& options)
{
  using Mode = PreviewOptions::Mode;
  if (options.mode == Mode::Automatic && !options.view) {
    return "";
  }
  std::string suffix = std::string("-") + ViewName(options.view.value_or(PreviewView::Axial));
  if (options.mode == Mode::OneSlice) {
    suffix += "-" + std::to_string(options.slice);
  }
  else if (options.mode == Mode::AllSlices) {
    suffix += "-all";
  }
  return suffix;
}
}  // namespace

std::string DefaultPreviewPath(const std::string& phantomPath, const PreviewOptions& options)
{
  const std::string suffix = PreviewNameSuffix(options) + ".png";
  for (const std::string extension : {".tvox", ".tvoxp"}) {
    if (phantomPath.size() > extension.size() &&
        phantomPath.compare(phantomPath.size() - extension.size(), extension.size(), extension) ==
            0) {
      return phantomPath.substr(0, phantomPath.size() - extension.size()) + suffix;
    }
  }
  return phantomPath + suffix;
}
