// Fuzz target: the phantom preview tool's path from a text phantom file to
// an image: the phantom tools' reader, then the rendering of the first slice
// and of the montage of all slices, whose sizes follow the phantom's extents
// and counts.
// Checked beyond the sanitizers: every panel lies inside the image.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.hh"
#include "PhantomPreview.hh"
#include "TextPhantom.hh"

namespace
{
G4bool Inside(const PixelRect& rect, const RgbImage& image)
{
  return rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
         rect.x + rect.width <= image.Width() && rect.y + rect.height <= image.Height();
}

void Render(const TextPhantom& phantom, PreviewOptions::Mode mode)
{
  PreviewOptions options;
  options.mode = mode;
  const std::optional<Preview> preview = RenderPreview(phantom, "fuzz.tvox", options);
  if (!preview)
    return;
  for (const SlicePanels& panels : preview->panels) {
    if (!Inside(panels.materialMap, preview->image) || !Inside(panels.densityMap, preview->image)) {
      fuzz::Fault("a preview panel lies outside the image");
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::SetUpFuzzing("phantom_preview");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<TextPhantom> phantom = ParseTextPhantom(text, "fuzz.tvox");
  if (!phantom)
    return 0;
  Render(*phantom, PreviewOptions::Mode::OneSlice);
  if (phantom->voxelsZ > 1)
    Render(*phantom, PreviewOptions::Mode::AllSlices);
  return 0;
}
