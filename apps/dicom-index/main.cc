// dicom-index: writes "Data.dat" for one series of a folder of DICOM slices,
// listing them in order along the slice normal, and warns about what would
// spoil the conversion.
#include <iostream>
#include <optional>
#include <string>

#include "G4ios.hh"
#include "IndexCalibration.hh"
#include "IndexCommandLine.hh"
#include "SeriesIndex.hh"
#include "TissueSection.hh"
#include "ToolCommandLine.hh"
#include "ToolExceptionHandler.hh"
#include "ToolMemoryGuard.hh"
#include "ToolSignals.hh"

namespace
{
const char* const kTool = "dicom-index";

struct Arguments
{
  std::string directory;
  IndexOptions options;
  std::string structures;
  bool help = false;
};

void PrintUsage(std::ostream& out)
{
  out << "Usage: " << kTool << " DIR [--series UID] [--link] [--compression C] [--materials FILE]\n"
      << "                   [--calibration NAME|FILE] [--structures FILE]\n"
      << "                   [--tissue-materials [--density-tolerance D]] [--force]\n"
      << "Reads every file of DIR (not its sub-folders, nor names starting with a dot),\n"
      << "leaves out what is no DICOM image and localizer images, picks one series, orders\n"
      << "its slices along the slice normal by Image Position (by Slice Location when a\n"
      << "slice lacks it) and writes DIR/Data.dat: the compression factor, the number of\n"
      << "slices, the slice names (without .dcm) in that order, and a material section;\n"
      << "and, when DIR has none, DIR/CT2Density.dat (an existing one is never replaced).\n"
      << "  --series UID      index the series of this Series Instance UID (default: the\n"
      << "                    only CT series; with several, they are listed and nothing\n"
      << "                    is written)\n"
      << "  --link            make a symbolic link NAME.dcm for each slice file whose name\n"
      << "                    doesn't end in .dcm, and list it as NAME (without --link\n"
      << "                    such files are left out, and counted)\n"
      << "  --compression C   pixels per voxel side, 1 or more (default 1)\n"
      << "  --materials FILE  take the material section from FILE: a count, then that many\n"
      << "                    pairs of material name and upper density bound in g/cm3\n"
      << "                    (default: a section of Geant4 NIST materials for the body)\n"
      << "  --tissue-materials  one material per tissue bin of Schneider, Bortfeld and\n"
      << "                    Schlegel 2000 (Phys. Med. Biol. 45:459), density bounds from\n"
      << "                    DIR/CT2Density.dat, written with their compositions to\n"
      << "                    DIR/DicomMaterials.txt (replaced) for DefineDicomMaterials()\n"
      << "  --density-tolerance D  with --tissue-materials: bins whose density range is\n"
      << "                    not wider than D g/cm3 merge with the next (default "
      << kDefaultDensityTolerance << ")\n"
      << "  --calibration NAME|FILE\n"
      << "                    the CT2Density.dat to write: a shipped HU-to-density curve\n"
      << "                    (" << ShippedCurveList() << "; default " << kDefaultCurveName << ")\n"
      << "                    or a FILE of that format, which must be usable by the converter.\n"
      << "                    The shipped curves are published ones, not your scanner's:\n"
      << "                    for clinical work use your scanner's measured curve\n"
      << "  --force           replace an existing Data.dat (never CT2Density.dat)\n"
      << "  --structures FILE list only this RT Structure Set of DIR (default: every one\n"
      << "                    that references the series or is drawn in its frame of\n"
      << "                    reference, with its ROIs, and which one a conversion with\n"
      << "                    --structures auto uses: the only one, or none of several)\n"
      << "Warns about missing Slice Locations, duplicate positions, gaps that don't match the\n"
      << "Slice Thickness, and slices whose Rows, Columns or Pixel Spacing differ from the\n"
      << "first (a merged run refuses them).\n"
      << "Exit status: 0 written, " << ExitCode(DicomIndexExit::UsageError) << " usage error, "
      << ExitCode(DicomIndexExit::NoSuchFolder) << " no such folder, "
      << ExitCode(DicomIndexExit::DataFileExists) << " Data.dat exists (use --force), "
      << ExitCode(DicomIndexExit::BadMaterialFile)
      << " bad material file (with --tissue-materials: no usable CT2Density.dat), "
      << ExitCode(DicomIndexExit::NoReadableSlice) << " no readable slice, "
      << ExitCode(DicomIndexExit::WriteFailed) << " Data.dat not written, "
      << ExitCode(DicomIndexExit::SeveralSeries)
      << " no series chosen (the series are listed: give --series), "
      << ExitCode(DicomIndexExit::NoSuchSeries) << " no such series, "
      << ExitCode(DicomIndexExit::BadCalibration)
      << " bad calibration (no such curve, or a file the converter can't use), "
      << ExitCode(DicomIndexExit::NoSuchStructureSet)
      << " --structures names no structure set of the series that can be used.\n";
}

bool ParseArguments(int argc, char** argv, Arguments& arguments)
{
  IndexCommandLine index;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      arguments.help = true;
    }
    else if (argument == "--structures") {
      if (i + 1 == argc) {
        return ReportUsageError(kTool, "--structures needs a file name");
      }
      arguments.structures = argv[++i];
    }
    else if (IndexCommandLine::Names(argument)) {
      const bool takesValue = IndexCommandLine::TakesValue(argument);
      if (takesValue && i + 1 == argc) {
        return ReportUsageError(kTool, IndexCommandLine::MissingValue(argument));
      }
      const std::string problem = index.Apply(argument, takesValue ? argv[++i] : "");
      if (!problem.empty()) {
        return ReportUsageError(kTool, problem);
      }
    }
    else if (!TakeOperand(kTool, argument, arguments.directory, "folder")) {
      return false;
    }
  }
  arguments.options = index.Options();
  arguments.options.structures = arguments.structures;
  if (!arguments.help && arguments.directory.empty()) {
    return ReportUsageError(kTool, "no folder given");
  }
  const std::string problem = index.Problem();
  if (!problem.empty()) {
    return ReportUsageError(kTool, problem);
  }
  return true;
}

int ExitCodeFor(IndexResult result)
{
  switch (result) {
    case IndexResult::Written:
      return ExitCode(DicomIndexExit::Success);
    case IndexResult::NoDirectory:
      return ExitCode(DicomIndexExit::NoSuchFolder);
    case IndexResult::OutputExists:
      return ExitCode(DicomIndexExit::DataFileExists);
    case IndexResult::BadMaterials:
      return ExitCode(DicomIndexExit::BadMaterialFile);
    case IndexResult::NoSlices:
      return ExitCode(DicomIndexExit::NoReadableSlice);
    case IndexResult::SeveralSeries:
      return ExitCode(DicomIndexExit::SeveralSeries);
    case IndexResult::NoSuchSeries:
      return ExitCode(DicomIndexExit::NoSuchSeries);
    case IndexResult::BadCalibration:
      return ExitCode(DicomIndexExit::BadCalibration);
    case IndexResult::NoSuchStructureSet:
      return ExitCode(DicomIndexExit::NoSuchStructureSet);
    case IndexResult::WriteFailed:
      break;
  }
  return ExitCode(DicomIndexExit::WriteFailed);
}

void PrintReport(const Arguments& arguments, const IndexReport& report)
{
  for (const std::string& warning : report.warnings) {
    G4cerr << kTool << ": warning: " << FoldToOneLine(warning) << G4endl;
  }
  for (const std::string& line : SeriesListing(report)) {
    G4cout << kTool << ": series " << line << G4endl;
  }
  for (const std::string& line : report.structureLines) {
    G4cout << kTool << ": " << line << G4endl;
  }
  if (report.result == IndexResult::Written) {
    G4cout << kTool << ": " << IndexSummary(report, arguments.options, report.dataFilePath)
           << G4endl;
  }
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
  const IndexReport report =
      WriteSeriesIndex(arguments.directory, arguments.options, ReadSliceAsConverted);
  PrintReport(arguments, report);
  return ExitCodeFor(report.result);
}
}  // namespace

int main(int argc, char** argv)
{
  InstallOutputCleanup();
  return RunWithMemoryGuard(kTool, ExitCode(DicomIndexExit::WriteFailed),
                            [argc, argv] { return RunTool(argc, argv); });
}
