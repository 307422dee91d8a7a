// phantom-preview: renders a text phantom file as an image, the material map
// beside the density map, for one slice or as a montage of all slices.
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "G4ios.hh"
#include "ImageFile.hh"
#include "PhantomPreview.hh"
#include "TextPhantom.hh"
#include "ToolCommandLine.hh"
#include "ToolExceptionHandler.hh"
#include "ToolSignals.hh"

namespace
{
const char* const kTool = "phantom-preview";

struct Arguments
{
  std::string phantomPath;
  std::string imagePath;  // empty: next to the phantom file
  PreviewOptions options;
  bool verbose = false;
  bool help = false;
};

void PrintUsage(std::ostream& out)
{
  out << "Usage: " << kTool << " PHANTOM.tvox [--slice K | --all] [-o OUT.png] [--verbose]\n"
      << "Renders a text phantom file (a per-slice file or ALL.tvox) as a PNG image: the\n"
      << "material map (a colour per material, with a legend of the names; magenta marks\n"
      << "an index past the material list) beside the density map (grayscale, with a scale\n"
      << "bar in g/cm3; red marks a density of -1, outside the calibration).\n"
      << "  --slice K   only slice K (0-based); the default for a one-slice phantom\n"
      << "  --all       a montage of every slice; the default for several slices\n"
      << "  -o OUT      the image to write (default: the phantom's name with .png for .tvox);\n"
      << "              a name ending in .ppm writes a binary PPM instead of a PNG\n"
      << "  --verbose   also print where each map was drawn\n"
      << "Exit status: 0 success, " << ExitCode(PhantomPreviewExit::UsageError) << " usage error, "
      << ExitCode(PhantomPreviewExit::UnreadablePhantom) << " unreadable or malformed phantom, "
      << ExitCode(PhantomPreviewExit::NoSuchSlice) << " no such slice, "
      << ExitCode(PhantomPreviewExit::ImageNotWritten) << " image not written, "
      << ExitCode(PhantomPreviewExit::MontageTooLarge) << " too many slices for a montage.\n";
}

bool ParseSlice(const char* text, std::size_t& slice)
{
  const char* end = text + std::strlen(text);
  const auto [next, error] = std::from_chars(text, end, slice);
  return error == std::errc() && next == end;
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
    else if (argument == "-o") {
      if (!hasValue) {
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
    arguments.imagePath = DefaultPreviewPath(arguments.phantomPath);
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
    G4cout << kTool << ": slice " << panels.slice << ": material map "
           << RectText(panels.materialMap) << ", density map " << RectText(panels.densityMap)
           << G4endl;
  }
}

void PrintWritten(const Arguments& arguments, const Preview& preview)
{
  G4cout << kTool << ": wrote " << arguments.imagePath << " (" << preview.image.Width() << " x "
         << preview.image.Height() << " pixels, ";
  if (preview.panels.size() == 1) {
    G4cout << "slice " << preview.panels.front().slice;
  }
  else {
    G4cout << preview.panels.size() << " slices";
  }
  G4cout << ")" << G4endl;
}
}  // namespace

int main(int argc, char** argv)
{
  InstallOutputCleanup();
  Arguments arguments;
  const bool commandLineGood = ParseArguments(argc, argv, arguments);
  if (const std::optional<int> status =
          StatusWithoutWork(commandLineGood, arguments.help, PrintUsage)) {
    return *status;
  }
  ToolExceptionHandler handler(kTool);
  const std::optional<TextPhantom> phantom = ReadTextPhantom(arguments.phantomPath);
  if (!phantom) {
    return ExitCode(PhantomPreviewExit::UnreadablePhantom);
  }
  if (!CheckPreviewSlice(*phantom, arguments.phantomPath, arguments.options)) {
    return ExitCode(PhantomPreviewExit::NoSuchSlice);
  }
  const std::string name = std::filesystem::path(arguments.phantomPath).filename().string();
  const std::optional<Preview> preview = RenderPreview(*phantom, name, arguments.options);
  if (!preview) {
    return ExitCode(PhantomPreviewExit::MontageTooLarge);
  }
  if (!WriteImageFile(preview->image, arguments.imagePath)) {
    return ExitCode(PhantomPreviewExit::ImageNotWritten);
  }
  if (arguments.verbose) {
    PrintPanels(*preview);
  }
  PrintWritten(arguments, *preview);
  return ExitCode(PhantomPreviewExit::Success);
}
