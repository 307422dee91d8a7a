// Fuzz target: the slice names that phantom-preview reads from the sidecar
// beside a phantom ("ALL.json"), for a fixed phantom of three Z slices, and
// the montage and overview drawn with the names and the patient orientation
// it accepts (any bytes, any length, as the sidecar holds the series' own
// file names; any directions).
// Checked beyond the sanitizers: accepted names are one per Z slice, and
// every panel, label and edge letter lies inside the image.
#include <cstdint>
#include <string_view>

#include "BitmapFont.hh"
#include "DicomVoxelPhantom.hh"
#include "FuzzSupport.hh"
#include "PhantomPreview.hh"
#include "SliceNames.hh"

namespace
{
// Three slices of 2 x 2 voxels, 2.5 mm thick, from Z -3.75 to 3.75.
DicomVoxelPhantom ThreeSlices()
{
  DicomVoxelPhantom phantom;
  phantom.materialNames = {"G4_AIR", "G4_WATER"};
  phantom.voxelsX = 2;
  phantom.voxelsY = 2;
  phantom.voxelsZ = 3;
  phantom.xMin = -1.0;
  phantom.xMax = 1.0;
  phantom.yMin = -1.0;
  phantom.yMax = 1.0;
  phantom.zMin = -3.75;
  phantom.zMax = 3.75;
  phantom.materialIndices = {0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1};
  phantom.densities = {0.001f, 1.0f, 1.0f,   0.001f, 1.0f, 0.001f,
                       0.001f, 1.0f, 0.001f, 0.001f, 1.0f, 1.0f};
  return phantom;
}

G4bool Inside(const PixelRect& rect, const RgbImage& image)
{
  return rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
         rect.x + rect.width <= image.Width() && rect.y + rect.height <= image.Height();
}

G4bool TextInside(const DrawnText& text, const RgbImage& image)
{
  return Inside({text.x, text.y, BitmapFont::TextWidth(text.text, text.scale),
                 BitmapFont::TextHeight(text.scale)},
                image);
}

void Render(const DicomVoxelPhantom& phantom, const SliceNames& names, PreviewOptions::Mode mode)
{
  PreviewOptions options;
  options.mode = mode;
  options.sliceNames = names.names;
  options.orientation = names.orientation;
  const Preview preview = RenderPreview(phantom, "ALL.tvox", options);
  for (const SlicePanels& panels : preview.panels) {
    if (!Inside(panels.materialMap, preview.image) || !Inside(panels.densityMap, preview.image)) {
      fuzz::Fault("a preview panel lies outside the image");
    }
    if (!TextInside(panels.label, preview.image)) {
      fuzz::Fault("a plane's label lies outside the image");
    }
    for (const DrawnText& letter : panels.edgeLabels) {
      if (!TextInside(letter, preview.image)) {
        fuzz::Fault("an edge letter lies outside the image");
      }
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::SetUpFuzzing("slice_names");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const DicomVoxelPhantom phantom = ThreeSlices();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SliceNames names = SliceNamesFromSidecar(text, phantom);
  if (names.names.empty())
    return 0;
  if (names.names.size() != phantom.voxelsZ)
    fuzz::Fault("slice names accepted that are not one per Z slice");
  Render(phantom, names, PreviewOptions::Mode::AllSlices);
  Render(phantom, names, PreviewOptions::Mode::Automatic);
  return 0;
}
