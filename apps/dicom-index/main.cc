// dicom-index: writes "Data.dat" for a folder of DICOM slices, listing them
// in Slice Location order, and warns about what would spoil the conversion.
#include <iostream>
#include <optional>
#include <string>

#include "DicomSliceReader.hh"
#include "G4ios.hh"
#include "SeriesIndex.hh"
#include "ToolCommandLine.hh"
#include "ToolExceptionHandler.hh"
#include "ToolSignals.hh"

namespace
{
const char* const kTool = "dicom-index";

struct Arguments
{
  std::string directory;
  IndexOptions options;
  bool help = false;
};

void PrintUsage(std::ostream& out)
{
  out << "Usage: " << kTool << " DIR [--compression C] [--materials FILE] [--force]\n"
      << "Reads the .dcm files of DIR, orders them by Slice Location and writes DIR/Data.dat:\n"
      << "the compression factor, the number of slices, the slice names (without .dcm) in\n"
      << "that order, and a material section.\n"
      << "  --compression C   pixels per voxel side, 1 or more (default 1)\n"
      << "  --materials FILE  take the material section from FILE: a count, then that many\n"
      << "                    pairs of material name and upper density bound in g/cm3\n"
      << "                    (default: a section of Geant4 NIST materials for the body)\n"
      << "  --force           replace an existing Data.dat\n"
      << "Warns about missing or duplicate Slice Locations, gaps that don't match the\n"
      << "Slice Thickness, and slices whose Rows, Columns or Pixel Spacing differ from the\n"
      << "first (a merged run refuses them).\n"
      << "Exit status: 0 written, " << ExitCode(DicomIndexExit::UsageError) << " usage error, "
      << ExitCode(DicomIndexExit::NoSuchFolder) << " no such folder, "
      << ExitCode(DicomIndexExit::DataFileExists) << " Data.dat exists (use --force), "
      << ExitCode(DicomIndexExit::BadMaterialFile) << " bad material file, "
      << ExitCode(DicomIndexExit::NoReadableSlice) << " no readable slice, "
      << ExitCode(DicomIndexExit::WriteFailed) << " Data.dat not written.\n";
}

bool ParseArguments(int argc, char** argv, Arguments& arguments)
{
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--help" || argument == "-h") {
      arguments.help = true;
    }
    else if (argument == "--force") {
      arguments.options.force = true;
    }
    else if (argument == "--compression") {
      const std::optional<int> compression =
          hasValue ? ParseCompressionFactor(argv[++i]) : std::nullopt;
      if (!compression) {
        return ReportUsageError(kTool, "--compression needs a whole number from 1 to " +
                                           std::to_string(kLargestCompression));
      }
      arguments.options.compression = *compression;
    }
    else if (argument == "--materials") {
      if (!hasValue) {
        return ReportUsageError(kTool, "--materials needs a file name");
      }
      arguments.options.materialsPath = argv[++i];
    }
    else if (!TakeOperand(kTool, argument, arguments.directory, "folder")) {
      return false;
    }
  }
  if (!arguments.help && arguments.directory.empty()) {
    return ReportUsageError(kTool, "no folder given");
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
  if (report.result == IndexResult::Written) {
    G4cout << kTool << ": " << IndexSummary(report, arguments.options, report.dataFilePath)
           << G4endl;
  }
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
  const IndexReport report =
      WriteSeriesIndex(arguments.directory, arguments.options, ReadSliceWithDicomHandler);
  PrintReport(arguments, report);
  return ExitCodeFor(report.result);
}
