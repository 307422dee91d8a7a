// Preview images of a text phantom or a sub-phantom: for one plane of a view
// (axial, coronal or sagittal; see PreviewPlane.hh), the material map (a
// colour per material index, with a legend of the names) beside the density
// map (grayscale, with a scale bar in g/cm3); for all planes of a view, a
// montage of such pairs; and the overview of the three central planes. Maps
// are drawn to the phantom's physical proportions, so their aspect ratio
// follows the voxel sizes, not the voxel counts: the longer side of a single
// plane's maps is 512 pixels and the shorter one that times the ratio of the
// lengths, rounded to the nearest pixel (at least 1); the overview's maps
// share one scale, its longest length over all three views taking 384 pixels.
// When the phantom's orientation in the patient frame is known, the views
// follow the radiological convention (PreviewPlane.hh) and each map's edges
// carry the patient directions ("R" and "L", "A" and "P", "H" and "F");
// otherwise the subtitle says that the orientation is unknown.
#ifndef PHANTOMPREVIEW_HH
#define PHANTOMPREVIEW_HH

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DicomVoxelPhantom.hh"
#include "PatientOrientation.hh"
#include "PreviewPlane.hh"
#include "RgbImage.hh"

// A fixed grey scale for the density map, in g/cm3: low is black, high
// white, densities beyond either end clamped to it.
struct DensityRange
{
  double low = 0.0, high = 1.0;
};

// An RT structure drawn over the maps: its outline in its colour, and its
// name in a legend under them.
struct PreviewStructure
{
  std::string name;
  Rgb colour;
  std::vector<std::uint8_t> mask;  // a byte per voxel by offset, non-zero inside
};

struct PreviewOptions
{
  enum class Mode
  {
    // Without a view, the overview of the three central planes for a phantom
    // of several slices and its one slice otherwise; with a view, the
    // central plane of that view (see CentralPlane).
    Automatic,
    OneSlice,  // plane `slice` of the view
    AllSlices  // a montage of the view's planes
  };
  Mode mode = Mode::Automatic;
  std::size_t slice = 0;                     // 0-based, counted in the view, for OneSlice
  std::optional<PreviewView> view;           // none: axial (or the overview, see Automatic)
  std::optional<DensityRange> densityRange;  // none: the phantom's own density range
  // The names of the Z slices (SliceNames.hh), one per slice, for the labels
  // of the axial planes beside their numbers; unused when empty or of
  // another count.
  std::vector<std::string> sliceNames;
  // Where the voxel axes lie in the patient frame, from the sidecar; unknown
  // by default.
  PatientOrientation orientation;
  // Outlined over both maps of every plane drawn (PreviewOutlines.hh).
  std::vector<PreviewStructure> structures;
};

struct PixelRect
{
  int x = 0, y = 0, width = 0, height = 0;
};

// A line of lettering as drawn: its top-left corner, the font's scale
// (BitmapFont.hh) and its colour.
struct DrawnText
{
  std::string text;
  int x = 0, y = 0;
  int scale = 1;
  Rgb colour;
};

// Where the two maps of one plane were drawn, and the label that names the
// plane: a montage tile's caption, an overview row's caption, or the title
// of a single plane's image.
struct SlicePanels
{
  PreviewView view = PreviewView::Axial;
  std::size_t slice = 0;  // the plane, counted in its view
  PixelRect materialMap;
  PixelRect densityMap;
  DrawnText label;
  // The patient directions at the maps' edges (left, right, top, bottom of
  // each map); none when the orientation is unknown.
  std::vector<DrawnText> edgeLabels;
};

struct Preview
{
  RgbImage image;
  std::vector<SlicePanels> panels;
  // What the image shows, for the tool's report: "axial slice 7", "16 axial
  // slices", "every 3rd of 300 axial slices", "overview of axial slice 8, ...".
  std::string contents;
};

// The colour of a material index in the material map and its legend; indices
// at or past the material count share one colour (magenta) that no material
// has. Voxels outside a sub-phantom's solid (DicomVoxelPhantom::kOutsideSolid) are drawn
// with OutsideSolidColour instead, in both maps.
Rgb MaterialColour(std::uint32_t index, std::size_t materialCount);

// The colour of image pixel (x, y) in a voxel outside a sub-phantom's solid:
// grey diagonal stripes with a blue tint, which neither a material nor a
// density has.
Rgb OutsideSolidColour(int x, int y);

// The plane a view shows when none is asked for: the middle one (count / 2,
// the upper of the two middle planes for an even count); for a sub-phantom,
// the middle of the planes that hold voxels inside the solid, so that the
// solid shows.
std::size_t CentralPlane(const DicomVoxelPhantom& phantom, const PatientOrientation& orientation,
                         PreviewView view);

// Renders the phantom; `name` goes into the title. OneSlice needs
// options.slice < PlaneCount of the view (see CheckPreviewSlice). A montage
// that would not fit a readable image (maps of at least 64 pixels, at most
// 40 million pixels in all) shows every n-th plane, the smallest n that
// fits, and says so in its title.
Preview RenderPreview(const DicomVoxelPhantom& phantom, const std::string& name,
                      const PreviewOptions& options);

// True when the options name a plane the phantom has; otherwise reports it
// (G4Exception, FatalErrorInArgument, origin "PhantomPreview") and returns false.
bool CheckPreviewSlice(const DicomVoxelPhantom& phantom, const std::string& phantomPath,
                       const PreviewOptions& options);

// The options' slice names and patient orientation from the sidecar beside
// the phantom file (SliceNamesBeside: a file of `folder`, empty for the
// current directory); left as they are without a sidecar that fits.
void TakeSidecarBeside(PreviewOptions& options, const std::string& folder,
                       const std::string& phantomName, const DicomVoxelPhantom& phantom);

// Reads the phantom file, takes its slice names and orientation from the
// sidecar beside it (TakeSidecarBeside), renders it and writes the image
// (PNG, or PPM for a ".ppm" name). Returns false after a G4Exception report:
// an unreadable phantom, a plane that it does not have, or an image that
// can't be written.
bool WritePhantomPreview(const std::string& phantomPath, const std::string& imagePath,
                         const PreviewOptions& options);
// The same for files of `folder` (empty: the current directory) given by
// their names there, which is how the reports name them.
bool WritePhantomPreviewIn(const std::string& folder, const std::string& phantomName,
                           const std::string& imageName, const PreviewOptions& options);

// The image name next to a phantom file: ".tvox" or ".tvoxp" replaced by
// ".png" ("ALL.tvox" gives "ALL.png", "phantom.tvoxp" "phantom.png"); other
// names get ".png" appended. That is the name of the image the options
// leave to the phantom (the overview, or a one-slice phantom's slice); any
// other image says what it shows before ".png", so that no image replaces
// another: the view ("ALL-coronal.png", the central plane), then the plane
// ("ALL-axial-7.png", --slice 7) or "all" ("ALL-sagittal-all.png", --all).
std::string DefaultPreviewPath(const std::string& phantomPath, const PreviewOptions& options = {});

#endif
