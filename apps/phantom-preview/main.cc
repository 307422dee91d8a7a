// phantom-preview: renders a text phantom or sub-phantom file as an image,
// the material map beside the density map, for one plane of a view, as a
// montage of all planes of a view, or as the overview of the three central planes.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "DicomVoxelPhantom.hh"
#include "G4ios.hh"
#include "ImageFile.hh"
#include "PhantomFigures.hh"
#include "PhantomPreview.hh"
#include "PreviewOutlines.hh"
#include "SliceNames.hh"
#include "ToolCommandLine.hh"
#include "ToolExceptionHandler.hh"
#include "ToolInputFiles.hh"
#include "ToolMemoryGuard.hh"
#include "ToolSignals.hh"

namespace
{
const char* const kTool = "phantom-preview";

struct Arguments
{
  std::string phantomPath;
  std::string imagePath;       // empty: next to the phantom file
  std::string structuresPath;  // --structures: an RT Structure Set to outline
  PreviewOptions options;
  bool verbose = false;
  bool help = false;
};

void PrintUsage(std::ostream& out)
{
  out << "Usage: " << kTool
      << " PHANTOM.tvox|PHANTOM.tvoxp [--view axial|coronal|sagittal] [--slice K | --all]\n"
      << "       [--density-range MIN MAX] [--structures RTSTRUCT.dcm] [-o OUT.png] [--verbose]\n"
      << "Renders a text phantom file (a per-slice file, ALL.tvox) or a sub-phantom file\n"
      << "(phantom.tvoxp) as a PNG image: the material map (a colour per material, with a\n"
      << "legend of the names; magenta marks an index past the material list, blue-grey\n"
      << "stripes the voxels outside a sub-phantom's solid) beside the density map\n"
      << "(grayscale, with a scale bar in g/cm3; red marks a density of -1, outside the\n"
      << "calibration). Without options a phantom of several slices gives the overview of\n"
      << "its three central planes (axial, coronal, sagittal), a one-slice phantom its slice.\n"
      << "Axial planes are labelled with their slice file's name too when the phantom's\n"
      << "sidecar (NAME.json beside NAME.tvox) lists them.\n"
      << "  --view V    axial (Z slices, Y down), coronal (planes of one voxel row, X across,\n"
      << "              Z up) or sagittal (planes of one voxel column, Y across, Z up); alone,\n"
      << "              the central plane of that view\n"
      << "  --slice K   only plane K of the view (0-based; axial without --view)\n"
      << "  --all       a montage of every plane of the view (axial without --view); too\n"
      << "              many planes for a readable image give every n-th plane\n"
      << "  --density-range MIN MAX\n"
      << "              a fixed grey scale for the density map, MIN black and MAX white\n"
      << "              (g/cm3), so that previews of two phantoms compare\n"
      << "  --structures FILE\n"
      << "              outlines every ROI of the RT Structure Set FILE (drawn in the frame of\n"
      << "              reference of the phantom's sidecar) in its colour over both maps of\n"
      << "              every plane, the voxels whose centre lies inside its contours on their\n"
      << "              layer, with a legend of their names under the maps\n"
      << "  -o OUT      the image to write; a name ending in .ppm writes a binary PPM. By\n"
      << "              default the phantom's name without .tvox or .tvoxp, then what the\n"
      << "              image shows, then .png: NAME.png without options (as dicom-convert\n"
      << "              --preview writes it), NAME-coronal.png with --view coronal,\n"
      << "              NAME-axial-7.png with --slice 7, NAME-sagittal-all.png with --view\n"
      << "              sagittal --all. OUT must not be the phantom, its sidecar or a file\n"
      << "              of its folder's series (Data.dat, CT2Density.dat, a slice listed\n"
      << "              there or a phantom file made from one): a usage error\n"
      << "  --verbose   also print where each map was drawn\n"
      << "Exit status: 0 success, " << ExitCode(PhantomPreviewExit::UsageError) << " usage error, "
      << ExitCode(PhantomPreviewExit::UnreadablePhantom) << " unreadable or malformed phantom, "
      << ExitCode(PhantomPreviewExit::NoSuchSlice) << " no such plane, "
      << ExitCode(PhantomPreviewExit::ImageNotWritten) << " image not written, "
      << ExitCode(PhantomPreviewExit::StructuresUnusable)
      << " a structure set that can't be read or used.\n";
}

bool ParseSlice(const char* text, std::size_t& slice)
{
  const char* end = text + std::strlen(text);
  const auto [next, error] = std::from_chars(text, end, slice);
  return error == std::errc() && next == end;
}

// A finite number, the whole word ("1.5", "-0.2", "2e-3"; not "1x", "nan" or "inf").
bool ParseNumber(const char* text, double& value)
{
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value);
}

bool ParseDensityRange(const char* low, const char* high, PreviewOptions& options)
{
  DensityRange range;
  if (!ParseNumber(low, range.low) || !ParseNumber(high, range.high)) {
    return ReportUsageError(kTool, "--density-range needs two numbers, MIN MAX (g/cm3)");
  }
  if (!(range.low < range.high)) {
    return ReportUsageError(kTool, "--density-range needs MIN below MAX");
  }
  options.densityRange = range;
  return true;
}

bool ParseArguments(int argc, char** argv, Arguments& arguments)
{
  bool sliceGiven = false, allGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--help" || argument == "-h") {
      arguments.help = true;
    }
    else if (argument == "--verbose") {
      arguments.verbose = true;
    }
    else if (argument == "--all") {
      allGiven = true;
      arguments.options.mode = PreviewOptions::Mode::AllSlices;
    }
    else if (argument == "--slice") {
      if (!hasValue || !ParseSlice(argv[++i], arguments.options.slice)) {
        return ReportUsageError(kTool, "--slice needs a slice number (0 or more)");
      }
      sliceGiven = true;
      arguments.options.mode = PreviewOptions::Mode::OneSlice;
    }
    else if (argument == "--view") {
      arguments.options.view = hasValue ? ParseViewName(argv[++i]) : std::nullopt;
      if (!arguments.options.view) {
        return ReportUsageError(kTool, "--view needs axial, coronal or sagittal");
      }
    }
    else if (argument == "--density-range") {
      if (i + 2 >= argc) {
        return ReportUsageError(kTool, "--density-range needs two numbers, MIN MAX (g/cm3)");
      }
      if (!ParseDensityRange(argv[i + 1], argv[i + 2], arguments.options)) {
        return false;
      }
      i += 2;
    }
    else if (argument == "--structures") {
      if (!hasValue || *argv[i + 1] == '\0') {
        return ReportUsageError(kTool, "--structures needs an RT Structure Set file");
      }
      arguments.structuresPath = argv[++i];
    }
    else if (argument == "-o") {
      // An empty name would be taken for none: the default name.
      if (!hasValue || *argv[i + 1] == '\0') {
        return ReportUsageError(kTool, "-o needs an image file name");
      }
      arguments.imagePath = argv[++i];
    }
    else if (!TakeOperand(kTool, argument, arguments.phantomPath, "phantom file")) {
      return false;
    }
  }
  if (arguments.help) {
    return true;
  }
  if (sliceGiven && allGiven) {
    return ReportUsageError(kTool, "--slice and --all exclude each other");
  }
  if (arguments.phantomPath.empty()) {
    return ReportUsageError(kTool, "no phantom file given");
  }
  if (arguments.imagePath.empty()) {
    arguments.imagePath = DefaultPreviewPath(arguments.phantomPath, arguments.options);
  }
  const std::optional<InputFile> replaced =
      PhantomInputFiles(arguments.phantomPath).NamedBy(arguments.imagePath);
  if (replaced) {
    return ReportUsageError(kTool,
                            "the image " + ReplacedInputText(arguments.imagePath, *replaced));
  }
  return true;
}

std::string RectText(const PixelRect& rect)
{
  return "at " + std::to_string(rect.x) + "," + std::to_string(rect.y) + " size " +
         std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

void PrintPanels(const Preview& preview)
{
  for (const SlicePanels& panels : preview.panels) {
    G4cout << kTool << ": " << PlaneLabel(panels.view, panels.slice) << ": material map "
           << RectText(panels.materialMap) << ", density map " << RectText(panels.densityMap)
           << G4endl;
  }
}

void PrintWritten(const Arguments& arguments, const Preview& preview)
{
  G4cout << kTool << ": wrote " << arguments.imagePath << " (" << preview.image.Width() << " x "
         << preview.image.Height() << " pixels, " << preview.contents << ")" << G4endl;
}
int RunTool(int argc, char** argv)
{
  Arguments arguments;
  const bool commandLineGood = ParseArguments(argc, argv, arguments);
  if (const std::optional<int> status =
          StatusWithoutWork(commandLineGood, arguments.help, PrintUsage)) {
    return *status;
  }
  ToolExceptionHandler handler(kTool);
  const std::optional<DicomVoxelPhantom> phantom =
      ReadToolPhantom(arguments.phantomPath, arguments.phantomPath);
  if (!phantom) {
    return ExitCode(PhantomPreviewExit::UnreadablePhantom);
  }
  TakeSidecarBeside(arguments.options, "", arguments.phantomPath, *phantom);
  if (!arguments.structuresPath.empty()) {
    std::string problem;
    std::optional<std::vector<PreviewStructure>> structures =
        PreviewStructuresOf(arguments.phantomPath, arguments.structuresPath, problem);
    if (!structures) {
      G4cerr << kTool << ": " << problem << G4endl;
      return ExitCode(PhantomPreviewExit::StructuresUnusable);
    }
    arguments.options.structures = std::move(*structures);
  }
  if (!CheckPreviewSlice(*phantom, arguments.phantomPath, arguments.options)) {
    return ExitCode(PhantomPreviewExit::NoSuchSlice);
  }
  const std::string name = std::filesystem::path(arguments.phantomPath).filename().string();
  const Preview preview = RenderPreview(*phantom, name, arguments.options);
  if (!WriteImageFile(preview.image, arguments.imagePath)) {
    return ExitCode(PhantomPreviewExit::ImageNotWritten);
  }
  if (arguments.verbose) {
    PrintPanels(preview);
  }
  PrintWritten(arguments, preview);
  return ExitCode(PhantomPreviewExit::Success);
}
}  // namespace

int main(int argc, char** argv)
{
  InstallOutputCleanup();
  return RunWithMemoryGuard(kTool, ExitCode(PhantomPreviewExit::UnreadablePhantom),
                            [argc, argv] { return RunTool(argc, argv); });
}
