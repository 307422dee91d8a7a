// Fuzz target: the phantom preview tool's path from a text phantom or
// sub-phantom file to an image: the phantom tools' readers, then for a
// sub-phantom its default image and first slice, and for a text phantom its
// first slice, its default image (the overview for several slices), its
// central sagittal plane and its axial and coronal montages, whose sizes
// follow the phantom's extents and counts; and the overview and the axial
// montage of the phantom as a sagittal series would lie in the patient frame,
// every voxel axis then drawn along another and some reversed.
// Checked beyond the sanitizers: every panel lies inside the image.
#include <cstdint>
#include <optional>
#include <string_view>

#include "DicomVoxelPhantom.hh"
#include "FuzzSupport.hh"
#include "PatientOrientation.hh"
#include "PhantomPreview.hh"
#include "reader/DicomTextPhantomReader.hh"

namespace
{
G4bool Inside(const PixelRect& rect, const RgbImage& image)
{
  return rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
         rect.x + rect.width <= image.Width() && rect.y + rect.height <= image.Height();
}

void Render(const DicomVoxelPhantom& phantom, PreviewOptions::Mode mode,
            std::optional<PreviewView> view = std::nullopt,
            const PatientOrientation& orientation = {})
{
  PreviewOptions options;
  options.mode = mode;
  options.view = view;
  options.orientation = orientation;
  const Preview preview = RenderPreview(phantom, "fuzz.tvox", options);
  for (const SlicePanels& panels : preview.panels) {
    if (!Inside(panels.materialMap, preview.image) || !Inside(panels.densityMap, preview.image)) {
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
  if (const std::optional<DicomVoxelPhantom> subPhantom =
          ParseDicomTextPhantom(text, "fuzz.tvoxp", true)) {
    Render(*subPhantom, PreviewOptions::Mode::Automatic);
    Render(*subPhantom, PreviewOptions::Mode::OneSlice);
  }
  const std::optional<DicomVoxelPhantom> phantom = ParseDicomTextPhantom(text, "fuzz.tvox", false);
  if (!phantom)
    return 0;
  Render(*phantom, PreviewOptions::Mode::OneSlice);
  Render(*phantom, PreviewOptions::Mode::Automatic);
  Render(*phantom, PreviewOptions::Mode::Automatic, PreviewView::Sagittal);
  if (phantom->voxelsZ > 1)
    Render(*phantom, PreviewOptions::Mode::AllSlices);
  if (phantom->voxelsY > 1)
    Render(*phantom, PreviewOptions::Mode::AllSlices, PreviewView::Coronal);
  const PatientOrientation sagittal = OrientationOf({0, 1, 0}, {0, 0, -1});
  Render(*phantom, PreviewOptions::Mode::Automatic, std::nullopt, sagittal);
  if (phantom->voxelsY > 1)
    Render(*phantom, PreviewOptions::Mode::AllSlices, PreviewView::Axial, sagittal);
  return 0;
}
