// dicom-intersect: builds a geometry holding the voxel phantom of a text
// phantom file (and any solids given with --place), then applies UI commands
// such as /dicom/intersectWithUserVolume, which write "phantom.tvoxp"; each
// sub-phantom is moved to its --output name and its inside voxels summed up.
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DicomIntersectVolume.hh"
#include "G4StateManager.hh"
#include "G4UIcommandStatus.hh"
#include "G4UImanager.hh"
#include "G4ios.hh"
#include "IntersectGeometry.hh"
#include "IntersectHost.hh"
#include "IntersectOptions.hh"
#include "PhantomFigures.hh"
#include "PhantomLoader.hh"
#include "PhantomStructures.hh"
#include "SubPhantomOutput.hh"
#include "ToolExceptionHandler.hh"
#include "ToolInputFiles.hh"
#include "ToolMemoryGuard.hh"
#include "ToolSignals.hh"

namespace
{
void PrintHelp()
{
  for (const std::string& line : HelpLines())
    G4cout << kHostPrefix << line << G4endl;
}

DicomIntersectExit Fail(DicomIntersectExit status, const std::string& message)
{
  G4cerr << kHostPrefix << message << G4endl;
  return status;
}

// The text without the blanks, tabs and carriage returns around it.
std::string Trimmed(const std::string& text)
{
  const std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos)
    return "";
  const std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// The non-empty lines of the macro that are not comments, trimmed.
bool ReadMacro(const std::string& path, std::vector<std::string>& commands)
{
  std::ifstream in(path);
  if (!in)
    return false;
  for (std::string line; std::getline(in, line);) {
    const std::string command = Trimmed(line);
    if (command.empty() || command.front() == '#')
      continue;
    commands.push_back(command);
  }
  return !in.bad();
}

std::string StatusMeaning(G4int status)
{
  if (status == fCommandNotFound)
    return "command not found";
  if (status == fIllegalApplicationState)
    return "not available in the current state";
  if (status >= fParameterOutOfRange && status < fParameterUnreadable) {
    return "parameter out of range";
  }
  if (status >= fParameterUnreadable && status < fParameterOutOfCandidates) {
    return "parameter unreadable";
  }
  if (status >= fParameterOutOfCandidates && status < fAliasNotFound) {
    return "parameter not among the candidates";
  }
  if (status == fAliasNotFound)
    return "alias not found";
  return "failed";
}

DicomIntersectExit PlaceSolids(const std::vector<std::string>& placements,
                               IntersectGeometry& geometry, ToolExceptionHandler& handler)
{
  for (const std::string& placement : placements) {
    handler.BeginStep("--place \"" + placement + "\"",
                      ExitCode(DicomIntersectExit::PlacementFailed));
    std::string error;
    if (!geometry.PlaceSolid(placement, error))
      return Fail(DicomIntersectExit::PlacementFailed, error);
  }
  return DicomIntersectExit::Success;
}

// Applies one command; with timing on, says how long it took (the phantom's
// loading, which comes before, is left out).
G4int ApplyCommand(const std::string& command, bool timed)
{
  const auto start = std::chrono::steady_clock::now();
  const G4int status = G4UImanager::GetUIpointer()->ApplyCommand(command);
  if (timed) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    G4cout << kHostPrefix << "command \"" << command << "\" took " << elapsed.count() << " s"
           << G4endl;
  }
  return status;
}

// Prints the figures of the sub-phantom a command wrote to `name`, read back
// from the file.
DicomIntersectExit ReportSubPhantom(const std::string& name, ToolExceptionHandler& handler)
{
  handler.BeginStep("reading " + name, ExitCode(DicomIntersectExit::SubPhantomNotWritten));
  const std::optional<PhantomFigures> figures = ReadPhantomFigures(name, name);
  if (!figures)
    return DicomIntersectExit::SubPhantomNotWritten;
  for (const std::string& line : InsideFigureLines(name, figures->phantom, figures->statistics))
    G4cout << kHostPrefix << line << G4endl;
  return DicomIntersectExit::Success;
}

std::size_t CountIntersectionCommands(const std::vector<std::string>& commands)
{
  std::size_t count = 0;
  for (const std::string& command : commands)
    count += IsIntersectionCommand(command) ? 1 : 0;
  return count;
}

// The usage error when a sub-phantom the commands write would replace a file
// the run reads (the phantom, a file of its series, the macro); empty
// otherwise.
std::string ReplacedInputProblem(const IntersectOptions& options,
                                 const std::vector<std::string>& commands,
                                 const DicomIntersectVolume& intersection)
{
  const std::size_t intersections = CountIntersectionCommands(commands);
  std::vector<std::string> names;
  for (std::size_t number = 1; number <= intersections; ++number) {
    names.push_back(SubPhantomName(options.output, number, intersections,
                                   intersection.GetSubPhantomFileName()));
  }
  InputFiles inputs = PhantomInputFiles(options.phantomFile);
  if (!options.macroFile.empty())
    inputs.Add(options.macroFile, "the macro read");
  for (const std::string& name : names) {
    if (const std::optional<InputFile> input = inputs.NamedBy(name))
      return "the sub-phantom " + ReplacedInputText(name, *input);
  }
  return "";
}

DicomIntersectExit RunCommands(const std::vector<std::string>& commands,
                               const IntersectOptions& options, DicomIntersectVolume& intersection,
                               ToolExceptionHandler& handler)
{
  const std::size_t intersections = CountIntersectionCommands(commands);
  std::size_t intersectionNumber = 0;
  // The library's own name, without --output.
  const std::string libraryName = intersection.GetSubPhantomFileName();
  for (const std::string& given : commands) {
    const std::string command = Trimmed(given);
    // Geant4's UI manager takes a leading '@' as a mark for its macro
    // recording, not as part of a command.
    if (!command.empty() && command.front() == '@') {
      return Fail(DicomIntersectExit::CommandFailed,
                  "command \"" + command + "\" refused: a command can't start with '@'");
    }
    const bool intersects = IsIntersectionCommand(command);
    if (intersects) {
      intersection.SetSubPhantomFileName(
          SubPhantomName(options.output, ++intersectionNumber, intersections, libraryName));
    }
    const std::string name = intersection.GetSubPhantomFileName();
    handler.BeginStep("command \"" + command + "\"", ExitCode(DicomIntersectExit::CommandFailed));
    const G4int status = ApplyCommand(command, options.timeCommands);
    if (intersects && status == DicomIntersectVolume::kSubPhantomNotWritten) {
      return Fail(DicomIntersectExit::SubPhantomNotWritten,
                  "command \"" + command + "\": " + name + " was not written");
    }
    if (status != fCommandSucceeded) {
      return Fail(DicomIntersectExit::CommandFailed,
                  "command \"" + command + "\" failed: " + StatusMeaning(status) + " (status " +
                      std::to_string(status) + ")");
    }
    if (intersects) {
      const DicomIntersectExit reported = ReportSubPhantom(name, handler);
      if (reported != DicomIntersectExit::Success)
        return reported;
    }
  }
  return DicomIntersectExit::Success;
}

// The mask of the ROI `options.structure` on the phantom's grid (by copy
// number), or nothing with `error` set.
std::optional<std::vector<std::uint8_t>> StructureMask(const IntersectOptions& options,
                                                       std::string& error)
{
  std::optional<PhantomStructures> structures =
      ReadPhantomStructures(options.phantomFile, options.structuresFile, "--structure", error);
  if (!structures) {
    return std::nullopt;
  }
  const DicomStructureSet::Roi* roi = structures->set.Find(options.structure);
  if (roi == nullptr) {
    error = options.structuresFile + " holds no ROI named '" + options.structure + "'";
    return std::nullopt;
  }
  DicomStructureSet::Roi chosen = *roi;
  structures->set.rois = {std::move(chosen)};
  return RasterizeDicomStructures(structures->set, structures->grid)
      .front()
      .Voxels(structures->grid);
}

// The sub-phantom of the ROI's voxels, written and its figures printed.
DicomIntersectExit WriteStructure(const IntersectOptions& options,
                                  const std::vector<std::uint8_t>& mask,
                                  DicomIntersectVolume& intersection, ToolExceptionHandler& handler)
{
  if (!options.output.empty())
    intersection.SetSubPhantomFileName(options.output);
  const std::string name = intersection.GetSubPhantomFileName();
  handler.BeginStep("the sub-phantom of ROI " + options.structure,
                    ExitCode(DicomIntersectExit::SubPhantomNotWritten));
  if (!intersection.WriteSubPhantomOfVoxels(mask)) {
    return Fail(DicomIntersectExit::SubPhantomNotWritten,
                "the sub-phantom of ROI " + options.structure + ": " + name + " was not written");
  }
  return ReportSubPhantom(name, handler);
}

DicomIntersectExit Run(const IntersectOptions& options)
{
  ToolExceptionHandler handler(kHostName);
  // A failed command's warning from the UI manager repeats the report the
  // command made; the run's own line gives the command and its status.
  handler.LimitRepeatedWarnings("G4UImanager::ApplyCommand", 0);

  handler.BeginStep("reading " + options.phantomFile,
                    ExitCode(DicomIntersectExit::PhantomUnusable));
  std::string error;
  std::optional<std::vector<std::uint8_t>> mask;
  if (!options.structure.empty()) {
    mask = StructureMask(options, error);
    if (!mask)
      return Fail(DicomIntersectExit::StructureUnusable, error);
  }
  std::optional<LoadedPhantom> phantom = LoadPhantom(options.phantomFile, error);
  if (!phantom)
    return Fail(DicomIntersectExit::PhantomUnusable, error);

  handler.BeginStep("building the geometry", ExitCode(DicomIntersectExit::PhantomUnusable));
  IntersectGeometry geometry(*phantom);
  const DicomIntersectExit placed = PlaceSolids(options.placements, geometry, handler);
  if (placed != DicomIntersectExit::Success)
    return placed;

  std::vector<std::string> commands;
  if (!options.macroFile.empty() && !ReadMacro(options.macroFile, commands)) {
    return Fail(DicomIntersectExit::MacroUnreadable,
                "can't read macro file '" + options.macroFile + "'");
  }
  commands.insert(commands.end(), options.commands.begin(), options.commands.end());
  handler.BeginStep("creating the intersection commands",
                    ExitCode(DicomIntersectExit::CommandFailed));
  DicomIntersectVolume intersection;
  const std::string replaced = ReplacedInputProblem(options, commands, intersection);
  if (!replaced.empty())
    return Fail(DicomIntersectExit::UsageError, replaced);
  G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
  if (mask)
    return WriteStructure(options, *mask, intersection, handler);
  return RunCommands(commands, options, intersection, handler);
}
int RunTool(int argc, char** argv)
{
  const ParsedCommandLine parsed = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty())
    return ExitCode(Fail(DicomIntersectExit::UsageError, parsed.error));
  if (parsed.options.help) {
    PrintHelp();
    return ExitCode(DicomIntersectExit::Success);
  }
  return ExitCode(Run(parsed.options));
}
}  // namespace

int main(int argc, char** argv)
{
  InstallOutputCleanup();
  return RunWithMemoryGuard(kHostName, ExitCode(DicomIntersectExit::PhantomUnusable),
                            [argc, argv] { return RunTool(argc, argv); });
}
