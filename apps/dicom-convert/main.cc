// dicom-convert: converts the DICOM CT series of a folder into voxel phantom
// files with DicomHandler, reporting errors one line each.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ConvertOptions.hh"
#include "DicomHandler.hh"
#include "G4ios.hh"
#include "HostExceptionHandler.hh"
#include "HostOutput.hh"

namespace
{
struct RunStatistics
{
  G4int slicesListed = 0;
  G4int slicesConverted = 0;
  G4long voxelsWritten = 0;
  G4int filesWritten = 0;
};

void PrintHelp()
{
  for (const std::string& line : HelpLines()) {
    G4cout << kHostPrefix << line << G4endl;
  }
}

bool EnterDirectory(const std::string& directory)
{
  std::error_code error;
  std::filesystem::current_path(directory, error);
  if (error) {
    G4cerr << kHostPrefix << "can't work in directory '" << directory << "': " << error.message()
           << G4endl;
    return false;
  }
  return true;
}

void SelectOutputMode(const ConvertOptions& options)
{
  // The library reads its mode from the environment; --merge only sets it.
  if (options.merge) {
    setenv("DICOM_MERGE_ZSLICES", "1", 1);
  }
}

void SayWhatRuns()
{
  const char* merge = std::getenv("DICOM_MERGE_ZSLICES");
  const bool merged = merge != nullptr && std::string(merge) == "1";
  G4cout << kHostPrefix << "converting in " << std::filesystem::current_path().string() << " ("
         << (merged ? "merged" : "per-slice") << " output)" << G4endl;
}

RunStatistics RunConversion()
{
  DicomHandler handler;
  handler.CheckFileFormat();
  return {handler.GetSliceCount(), handler.GetSlicesConverted(), handler.GetVoxelsWritten(),
          handler.GetFilesWritten()};
}

// A slice whose file is missing is skipped by the library with a message of
// its own; the host makes sure that such a run does not pass for a success.
G4bool ReportSkippedSlices(const RunStatistics& statistics)
{
  const G4int skipped = statistics.slicesListed - statistics.slicesConverted;
  if (skipped <= 0) {
    return false;
  }
  G4cerr << kHostPrefix << skipped << " of " << statistics.slicesListed
         << " slices listed in Data.dat not converted" << G4endl;
  return true;
}

void PrintSummary(const RunStatistics& statistics)
{
  G4cout << kHostPrefix << statistics.slicesConverted << " slices converted, "
         << statistics.voxelsWritten << " voxels written, " << statistics.filesWritten
         << " files written" << G4endl;
}
}  // namespace

int main(int argc, char** argv)
{
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedCommandLine parsed = ParseArguments(arguments);
  if (!parsed.error.empty()) {
    G4cerr << kHostPrefix << parsed.error << G4endl;
    return ExitCode(ExitStatus::UsageError);
  }
  const ConvertOptions& options = parsed.options;
  if (options.help) {
    PrintHelp();
    return ExitCode(ExitStatus::Success);
  }
  if (!EnterDirectory(options.directory)) {
    return ExitCode(ExitStatus::DirectoryUnusable);
  }
  SelectOutputMode(options);

  HostExceptionHandler exceptionHandler(options.verbose);
  if (options.verbose) {
    SayWhatRuns();
  }
  const RunStatistics statistics = RunConversion();
  exceptionHandler.ReportSuppressedWarnings();
  const G4bool slicesSkipped = ReportSkippedSlices(statistics);
  PrintSummary(statistics);
  return ExitCode(slicesSkipped ? ExitStatus::SlicesSkipped : ExitStatus::Success);
}
