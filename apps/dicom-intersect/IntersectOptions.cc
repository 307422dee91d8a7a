#include "IntersectOptions.hh"

#include <set>
#include <sstream>

#include "IntersectHost.hh"

namespace
{
// An error text when two --place solids share a name: each becomes a logical
// and a physical volume of that name, which the named-volume command could
// not tell apart, and the text-geometry registry refuses a second solid of it.
std::string DuplicatePlacementName(const std::vector<std::string>& placements)
{
  std::set<std::string> names;
  for (const std::string& placement : placements) {
    std::istringstream words(placement);
    std::string name;
    if (words >> name && !names.insert(name).second) {
      return "two --place solids are named '" + name + "': give each a name of its own";
    }
  }
  return "";
}

// Takes the value of an option that needs one; false when the line ends first.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i, std::string& value)
{
  if (i + 1 >= arguments.size())
    return false;
  value = arguments[++i];
  return true;
}

// Applies the option at arguments[i] (and its value); an error text when it
// is unknown or incomplete.
std::string ApplyOption(const std::vector<std::string>& arguments, std::size_t& i,
                        IntersectOptions& options)
{
  const std::string& option = arguments[i];
  std::string value;
  if (option == "--help" || option == "-h") {
    options.help = true;
  }
  else if (option == "--time") {
    options.timeCommands = true;
  }
  else if (option == "--place") {
    if (!TakeValue(arguments, i, value))
      return "--place needs a value";
    options.placements.push_back(value);
  }
  else if (option == "-m" || option == "--macro") {
    if (!TakeValue(arguments, i, value))
      return option + " needs a macro file name";
    if (!options.macroFile.empty()) {
      return "only one macro file can be given, got '" + options.macroFile + "' and '" + value +
             "'";
    }
    options.macroFile = value;
  }
  else if (option == "-o" || option == "--output") {
    if (!TakeValue(arguments, i, value) || value.empty())
      return option + " needs a file name";
    if (!options.output.empty())
      return "only one " + option + " can be given, got '" + options.output + "' and '" + value +
             "'";
    options.output = value;
  }
  else if (option == "--structures" || option == "--structure") {
    if (!TakeValue(arguments, i, value) || value.empty())
      return option + (option == "--structure" ? " needs an ROI name" : " needs a file name");
    (option == "--structure" ? options.structure : options.structuresFile) = value;
  }
  else {
    return "unknown option '" + option + "' (--help lists the options)";
  }
  return "";
}
}  // namespace

ParsedCommandLine ParseArguments(const std::vector<std::string>& arguments)
{
  ParsedCommandLine parsed;
  IntersectOptions& options = parsed.options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      parsed.error = ApplyOption(arguments, i, options);
      if (!parsed.error.empty())
        return parsed;
      continue;
    }
    if (options.phantomFile.empty()) {
      options.phantomFile = argument;
    }
    else {
      options.commands.push_back(argument);
    }
  }
  if (options.phantomFile.empty() && !options.help) {
    parsed.error = "no phantom file given (--help shows the usage)";
  }
  if (parsed.error.empty())
    parsed.error = DuplicatePlacementName(options.placements);
  if (parsed.error.empty() && options.structure.empty() != options.structuresFile.empty()) {
    parsed.error = "--structure ROI and --structures FILE go together";
  }
  if (parsed.error.empty() && !options.structure.empty() &&
      (!options.commands.empty() || !options.macroFile.empty())) {
    parsed.error = "--structure writes one sub-phantom: give it without commands or a macro";
  }
  return parsed;
}

std::vector<std::string> HelpLines()
{
  std::vector<std::string> lines = {
      "usage: dicom-intersect PHANTOM.tvox [--place \"NAME TYPE POS_X POS_Y POS_Z ANG_X ANG_Y "
      "ANG_Z "
      "PARAMS...\"]... [-m MACRO] [-o NAME] [--time]",
      "                       [--structures RTSTRUCT.dcm --structure ROI] [COMMAND]...",
      "Builds a geometry holding the voxel phantom of PHANTOM.tvox (a text phantom file, per slice",
      "or ALL.tvox), centred on the origin, and applies the commands of MACRO and then those of "
      "the",
      "command line; each intersection command writes phantom.tvoxp in the current directory",
      "and then prints how many voxels lie inside the solid, with their volume (cm3) and mass",
      "(g), in total and per material, as read back from the file it wrote.",
      "Commands:",
      "  /dicom/intersectWithUserVolume POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z SOLID_TYPE PARAMS...",
      "  /dicom/intersectWithVolume VOLUME_NAME",
      "Options:",
      "  --place \"...\"  adds a solid of the text-geometry kind (BOX, TUBE, TUBS, CONE, CONS, "
      "SPHERE,",
      "                 ORB, TRD, ELLIPTICALTUBE, ELLIPSOID, ...) as a logical and a physical "
      "volume",
      "                 NAME in the world; position in mm, angles in rad, rotated about X, then Y,",
      "                 then Z; PARAMS in mm and deg unless a unit is written (4*cm, 90*deg)",
      "  -m MACRO       applies the commands of MACRO, one a line ('#' lines are comments)",
      "  -o, --output NAME",
      "                 writes each sub-phantom to a name of its own in place of phantom.tvoxp: "
      "NAME",
      "                 with one intersection command, and with several NAME numbered in",
      "                 command order before its extension (ring.tvoxp: ring-1.tvoxp,",
      "                 ring-2.tvoxp, ...; ring-01.tvoxp from ten commands on)",
      "                 A sub-phantom name that is a file the run reads (the phantom, its",
      "                 sidecar, MACRO, or its folder's Data.dat, CT2Density.dat, a slice",
      "                 listed there or a phantom file made from one) is refused, nothing",
      "                 written",
      "  --structures RTSTRUCT.dcm --structure ROI",
      "                 in place of commands: writes the sub-phantom of the voxels of the ROI",
      "                 (those whose centre lies inside its contours on their layer, placed by",
      "                 the phantom's sidecar) to phantom.tvoxp or the -o NAME, in the file",
      "                 format of the commands, and prints its figures",
      "  --time         prints the wall-clock time each command takes",
      "  --help         prints this text",
      "Exit status:"};
  const std::vector<std::string> statuses = ExitStatusLines(ExitStatusTable());
  lines.insert(lines.end(), statuses.begin(), statuses.end());
  return lines;
}
