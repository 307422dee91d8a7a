#include "ConvertOptions.hh"

#include "ConvertOutcome.hh"
#include "DicomConversion.hh"
#include "HostOutput.hh"
#include "IndexCommandLine.hh"
#include "TissueSection.hh"

namespace
{
constexpr double kSmallestZSpacing = DicomConversionOptions::kSmallestZSpacing;
constexpr double kLargestZSpacing = DicomConversionOptions::kLargestZSpacing;

// Sets the flag that an option names; false when it names none.
bool ApplyFlag(const std::string& argument, ConvertOptions& options)
{
  if (argument == "--merge") {
    options.merge = true;
  }
  else if (argument == "--verbose" || argument == "-v") {
    options.verbose = true;
  }
  else if (argument == "--quiet" || argument == "-q") {
    options.quiet = true;
  }
  else if (argument == "--preview") {
    options.preview = true;
  }
  else if (argument == "--any-modality") {
    options.anyModality = true;
  }
  else if (argument == "--clamp") {
    options.clamp = true;
  }
  else if (argument == "--index") {
    options.index = true;
  }
  else if (argument == "--help" || argument == "-h") {
    options.help = true;
  }
  else {
    return false;
  }
  return true;
}

// --structures, --override and --outside: true when `argument` is one of
// them (its value taken, or `error` set).
bool ApplyStructureOption(const std::string& argument, const std::vector<std::string>& arguments,
                          std::size_t& i, ConvertOptions& options, std::string& error)
{
  const bool inside = argument == "--override";
  if (argument != "--structures" && !inside && argument != "--outside") {
    return false;
  }
  if (i + 1 == arguments.size()) {
    error = argument +
            (argument == "--structures" ? " needs FILE or auto" : " needs ROI=MATERIAL[:DENSITY]");
    return true;
  }
  const std::string& value = arguments[++i];
  if (argument == "--structures") {
    options.structures = value;
    return true;
  }
  const auto region = inside ? DicomStructureOverride::Region::InsideRoi
                             : DicomStructureOverride::Region::OutsideRoi;
  std::string problem;
  if (const std::optional<DicomStructureOverride> parsed =
          ParseDicomStructureOverride(region, value, problem)) {
    options.overrides.push_back(*parsed);
  }
  else {
    error = argument + ": " + problem;
  }
  return true;
}

// The options that only shape the index must not pass unnoticed without it.
std::string CheckIndexOptions(const ConvertOptions& options,
                              const std::vector<std::string>& indexOnlyGiven)
{
  if (options.index || indexOnlyGiven.empty()) {
    return "";
  }
  return indexOnlyGiven.front() +
         " only goes with --index (it shapes the Data.dat that --index writes)";
}
}  // namespace

ParsedCommandLine ParseArguments(const std::vector<std::string>& arguments)
{
  ParsedCommandLine parsed;
  IndexCommandLine index;
  bool optionsEnded = false;
  bool directoryGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    const bool looksLikeOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (looksLikeOption && IndexCommandLine::Names(argument)) {
      const bool takesValue = IndexCommandLine::TakesValue(argument);
      if (takesValue && i + 1 == arguments.size()) {
        parsed.error = IndexCommandLine::MissingValue(argument);
        return parsed;
      }
      parsed.error = index.Apply(argument, takesValue ? arguments[++i] : "");
      if (!parsed.error.empty()) {
        return parsed;
      }
      continue;
    }
    if (looksLikeOption && argument == "--z-spacing") {
      parsed.options.zSpacing =
          i + 1 < arguments.size()
              ? ParseDecimalWithin(arguments[++i], kSmallestZSpacing, kLargestZSpacing)
              : std::nullopt;
      if (!parsed.options.zSpacing) {
        parsed.error =
            "--z-spacing needs a layer spacing in mm from " + NumberText(kSmallestZSpacing) +
            " to " + NumberText(kLargestZSpacing) +
            (i < arguments.size() && arguments[i] != argument ? ", not '" + arguments[i] + "'"
                                                              : std::string());
        return parsed;
      }
      continue;
    }
    if (looksLikeOption &&
        ApplyStructureOption(argument, arguments, i, parsed.options, parsed.error)) {
      if (!parsed.error.empty()) {
        return parsed;
      }
      continue;
    }
    if (looksLikeOption) {
      if (!ApplyFlag(argument, parsed.options)) {
        parsed.error = "unknown option '" + argument + "' (--help lists the options)";
        return parsed;
      }
      continue;
    }
    if (directoryGiven) {
      parsed.error = "only one DIR can be given, got '" + parsed.options.directory + "' and '" +
                     argument + "'";
      return parsed;
    }
    parsed.options.directory = argument;
    directoryGiven = true;
  }
  parsed.options.indexOptions = index.Options();
  parsed.error = CheckIndexOptions(parsed.options, index.Given());
  if (parsed.error.empty() && parsed.options.quiet && parsed.options.verbose) {
    parsed.error = "--quiet and --verbose ask for less and for more: give one of them";
  }
  if (parsed.error.empty() && !parsed.options.overrides.empty() &&
      parsed.options.structures.empty()) {
    parsed.error = "--override and --outside take their ROIs from --structures FILE|auto: give it";
  }
  if (parsed.error.empty()) {
    parsed.error = index.Problem();
  }
  return parsed;
}

std::vector<std::string> HelpLines()
{
  std::vector<std::string> lines = {
      "usage: dicom-convert [--merge] [--verbose | --quiet] [--preview] [--any-modality]",
      "                     [--clamp] [--z-spacing MM]",
      "                     [--structures FILE|auto [--override ROI=MATERIAL[:DENSITY]]...",
      "                                             [--outside ROI=MATERIAL[:DENSITY]]...]",
      "                     [--index [--force] [--compression C] [--materials FILE]",
      "                              [--calibration NAME|FILE] [--series UID] [--link]",
      "                              [--tissue-materials [--density-tolerance D]]] [DIR]",
      "Converts the DICOM CT series of DIR (default: the current directory) into voxel phantom "
      "files, in DIR.",
      "Reads:  Data.dat        compression factor, slice count, slice names, material section",
      "        CT2Density.dat  CT number to density table",
      "        NAME.dcm        one DICOM file per slice name listed in Data.dat",
      "Writes: NAME.tvox and NAME.tvoxb (text and binary phantom) for every slice,",
      "        or ALL.tvox and ALL.tvoxb for the whole series with --merge",
      "Options:",
      "  --merge           one merged phantom (the same as DICOM_MERGE_ZSLICES=1)",
      "  --verbose         print every error report (repeated density warnings are otherwise",
      "                    counted) and what the host does",
      "  --quiet           print only the error reports and the summary: no progress line and",
      "                    none of the converter's lines (ReadFile, Writing, materials); the",
      "                    progress line (slice k of N, bytes written, time left) is otherwise",
      "                    shown on standard error when that is a terminal",
      "  --preview         after the conversion, write a PNG next to every text phantom file the",
      "                    run wrote (NAME.png; ALL.png, the three central planes, with --merge),",
      "                    as phantom-preview does",
      "  --any-modality    convert slices whose Modality is not CT (MR, PT...) with the CT",
      "                    calibration all the same; they are refused otherwise",
      "  --clamp           CT numbers below the first point of CT2Density.dat, or at or above",
      "                    its last, take that point's density instead of -1 (status 10); the",
      "                    summary counts them (the shipped curves cover every CT number of a",
      "                    16-bit image: nothing is clamped with them)",
      "  --z-spacing MM    with --merge: resample the stack along Z to layers MM apart (0.001",
      "                    to 1000), from the first slice listed towards the last, each layer's",
      "                    CT numbers interpolated linearly between the two slices around it;",
      "                    for a series whose slices are not evenly spaced (a gap, uneven",
      "                    distances), which is refused otherwise; Data.dat must list the",
      "                    slices in Z order (dicom-index does)",
      "  --structures FILE|auto",
      "                    the RT Structure Set of DIR whose ROIs --override and --outside name:",
      "                    FILE, or the one drawn on the series of Data.dat (dicom-index lists",
      "                    them); a structure set in another frame of reference is refused;",
      "                    each ROI's voxels are written beside every phantom as NAME.roiN.mha",
      "                    (N the ROI number) and --preview outlines them",
      "  --override ROI=MATERIAL[:DENSITY]",
      "                    after the conversion, every voxel whose centre lies inside the ROI",
      "                    takes MATERIAL at DENSITY g/cm3 (default: its nominal density, from",
      "                    Geant4's NIST materials or DicomMaterials.txt); a material the",
      "                    material section lacks is added after its materials; repeatable,",
      "                    applied in the order given, the last winning",
      "  --outside ROI=MATERIAL[:DENSITY]",
      "                    the same for every voxel outside the ROI: --outside BODY=G4_AIR",
      "                    makes the couch and everything around the patient air",
      "  --index           before the conversion, write Data.dat for one series of DIR, its",
      "                    slices in order along the slice normal, as dicom-index does (several",
      "                    series are listed and nothing is converted); an existing Data.dat is "
      "left",
      "                    alone and nothing is converted (exit status 6) unless --force is given",
      "  --force           with --index: replace an existing Data.dat",
      "  --compression C   with --index: pixels per voxel side, 1 to 32767 and above 1 smaller",
      "                    than the Rows and Columns of the slices (default 1)",
      "  --materials FILE  with --index: the material section from FILE (a count, then pairs of",
      "                    name and upper density bound in g/cm3; default: NIST body materials)",
      "  --calibration NAME|FILE",
      "                    with --index: the CT2Density.dat written when DIR has none (an",
      "                    existing one is never replaced): a shipped HU-to-density curve by",
      "                    name (default schneider1996) or a FILE the converter can use; the",
      "                    shipped curves are published ones, not your scanner's measured curve",
      "  --series UID      with --index: index the series of this Series Instance UID",
      "  --link            with --index: make a NAME.dcm link for each slice file named otherwise",
      "  --tissue-materials  with --index: one material per tissue bin of Schneider, Bortfeld and",
      "                    Schlegel 2000, density bounds from CT2Density.dat, compositions written",
      "                    to DicomMaterials.txt, as dicom-index does",
      "  --density-tolerance D  with --tissue-materials: bins whose density range is not wider",
      "                    than D g/cm3 merge with the next (default " +
          NumberText(kDefaultDensityTolerance) + ")",
      "  --help            print this text",
      "Exit status:"};
  const std::vector<std::string> statuses = ExitStatusLines(ExitStatusTable());
  lines.insert(lines.end(), statuses.begin(), statuses.end());
  std::string precedence = "When several apply, the first of";
  for (const DicomConvertExit status : StatusPrecedence()) {
    precedence += " " + std::to_string(ExitCode(status));
  }
  lines.push_back(precedence + " is the status.");
  return lines;
}
