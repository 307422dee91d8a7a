// Preview images of a text phantom: for one Z slice, the material map (a
// colour per material index, with a legend of the names) beside the density
// map (grayscale, with a scale bar in g/cm3); for all slices, a montage of
// such pairs. Maps are drawn to the phantom's physical proportions, so their
// aspect ratio follows the voxel sizes, not the voxel counts. Image rows run
// with the voxel rows of the file (voxel row 0 at the top, as in the DICOM image).
#ifndef PHANTOMPREVIEW_HH
#define PHANTOMPREVIEW_HH

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RgbImage.hh"
#include "TextPhantom.hh"

struct PreviewOptions
{
  enum class Mode
  {
    Automatic,  // a single slice for a one-slice phantom, the montage otherwise
    OneSlice,
    AllSlices
  };
  Mode mode = Mode::Automatic;
  std::size_t slice = 0;  // 0-based, for OneSlice
};

struct PixelRect
{
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the two maps of one slice were drawn.
struct SlicePanels
{
  std::size_t slice = 0;
  PixelRect materialMap;
  PixelRect densityMap;
};

struct Preview
{
  RgbImage image;
  std::vector<SlicePanels> panels;
};

// The colour of a material index in the material map and its legend; indices
// at or past the material count share one colour (magenta) that no material has.
Rgb MaterialColour(std::uint32_t index, std::size_t materialCount);

// Renders the phantom; `name` goes into the title. OneSlice needs
// options.slice < phantom.voxelsZ (see CheckPreviewSlice). Empty after a
// G4Exception report (FatalErrorInArgument, origin "PhantomPreview") when a
// montage of so many slices would make an unreasonably large image.
std::optional<Preview> RenderPreview(const TextPhantom& phantom, const std::string& name,
                                     const PreviewOptions& options);

// True when the options name a slice the phantom has; otherwise reports it
// (G4Exception, FatalErrorInArgument, origin "PhantomPreview") and returns false.
bool CheckPreviewSlice(const TextPhantom& phantom, const std::string& phantomPath,
                       const PreviewOptions& options);

// Reads the phantom file, renders it and writes the image (PNG, or PPM for a
// ".ppm" name). Returns false after a G4Exception report: an unreadable
// phantom, a slice that it does not have, a montage too large, or an image
// that can't be written.
bool WritePhantomPreview(const std::string& phantomPath, const std::string& imagePath,
                         const PreviewOptions& options);
// The same for files of `folder` (empty: the current directory) given by
// their names there, which is how the reports name them.
bool WritePhantomPreviewIn(const std::string& folder, const std::string& phantomName,
                           const std::string& imageName, const PreviewOptions& options);

// The image name next to a phantom file: ".tvox" replaced by ".png"
// ("ALL.tvox" gives "ALL.png"); other names get ".png" appended.
std::string DefaultPreviewPath(const std::string& phantomPath);

#endif
