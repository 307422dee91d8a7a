// dicom-convert: converts the DICOM CT series of a folder into voxel phantom
// files with DicomHandler, reporting errors one line each. On request it
// first writes "Data.dat" for the folder (--index) and afterwards a preview
// image of every phantom file written (--preview).
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ConvertOptions.hh"
#include "DicomHandler.hh"
#include "DicomSliceReader.hh"
#include "G4ios.hh"
#include "HostOutput.hh"
#include "PhantomFileWatch.hh"
#include "PhantomPreview.hh"
#include "SeriesIndex.hh"
#include "ToolExceptionHandler.hh"

namespace
{
// Origin of the density warning that the converter raises once per voxel
// beyond the last material bound, and how many of them are shown.
constexpr const char* kDensityWarningOrigin = "DicomHandler::GetMaterialIndex";
constexpr long kShownDensityWarnings = 5;

struct RunStatistics
{
  G4int slicesListed = 0;
  G4int slicesConverted = 0;
  G4long voxelsWritten = 0;
  G4int filesWritten = 0;
};

struct PreviewStatistics
{
  G4int written = 0;
  G4int failed = 0;
};

void PrintHelp()
{
  for (const std::string& line : HelpLines()) {
    G4cout << kHostPrefix << line << G4endl;
  }
}

// A material file is named from where dicom-convert was started, but read
// after entering DIR.
void AnchorMaterialFile(ConvertOptions& options)
{
  std::string& path = options.indexOptions.materialsPath;
  if (path.empty()) {
    return;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (!error) {
    path = absolute.string();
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

// A fatal report ends the program with its own status, except around the
// index and the previews (KeepGoing). The density warnings are shown a few
// times only and the rest counted, unless --verbose asks for every report.
void ConfigureReports(ToolExceptionHandler& exceptionHandler, G4bool verbose)
{
  exceptionHandler.EndOnFatalReport(ExitCode(DicomConvertExit::FatalReport));
  if (!verbose) {
    exceptionHandler.LimitRepeatedWarnings(kDensityWarningOrigin, kShownDensityWarnings);
  }
}

// The index as dicom-index writes it, in the working directory (DIR). Its
// fatal reports (an existing Data.dat, no usable slice) are shown and the
// host ends with its own status instead of the conversion's.
G4bool WriteIndex(const ConvertOptions& options, const IndexOptions& anchored,
                  ToolExceptionHandler& exceptionHandler)
{
  IndexReport report;
  {
    const ToolExceptionHandler::KeepGoing keepGoing(exceptionHandler);
    report = WriteSeriesIndex(".", anchored, ReadSliceWithDicomHandler);
  }
  for (const std::string& warning : report.warnings) {
    G4cerr << kHostPrefix << "warning: " << FoldToOneLine(warning) << G4endl;
  }
  if (report.result == IndexResult::OutputExists) {
    G4cerr << kHostPrefix << "--index leaves the existing Data.dat alone and converts nothing: "
           << "give --force to rebuild it, or leave out --index to convert with it" << G4endl;
  }
  if (report.result != IndexResult::Written) {
    return false;
  }
  const std::string shown = (std::filesystem::path(options.directory) / "Data.dat").string();
  G4cout << kHostPrefix << IndexSummary(report, options.indexOptions, shown) << G4endl;
  return true;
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

// A preview of every text phantom file of the run, next to it. A preview that
// fails is reported and the others are still made.
PreviewStatistics WritePreviews(const PhantomFileWatch& watch, G4bool verbose,
                                ToolExceptionHandler& exceptionHandler)
{
  const ToolExceptionHandler::KeepGoing keepGoing(exceptionHandler);
  PreviewStatistics statistics;
  for (const std::string& phantomFile : watch.WrittenFiles()) {
    const std::string image = DefaultPreviewPath(phantomFile);
    if (!WritePhantomPreview(phantomFile, image, PreviewOptions{})) {
      ++statistics.failed;
      continue;
    }
    ++statistics.written;
    if (verbose) {
      G4cout << kHostPrefix << "preview " << image << " of " << phantomFile << G4endl;
    }
  }
  if (statistics.failed > 0) {
    G4cerr << kHostPrefix << statistics.failed << " preview image(s) not written" << G4endl;
  }
  return statistics;
}

void PrintSummary(const RunStatistics& statistics, const std::optional<PreviewStatistics>& previews)
{
  G4cout << kHostPrefix << statistics.slicesConverted << " slices converted, "
         << statistics.voxelsWritten << " voxels written, " << statistics.filesWritten
         << " files written";
  if (previews) {
    G4cout << ", " << previews->written << " previews written";
  }
  G4cout << G4endl;
}

DicomConvertExit FinalStatus(G4bool slicesSkipped, const std::optional<PreviewStatistics>& previews)
{
  if (slicesSkipped) {
    return DicomConvertExit::SlicesSkipped;
  }
  if (previews && previews->failed > 0) {
    return DicomConvertExit::PreviewNotWritten;
  }
  return DicomConvertExit::Success;
}
}  // namespace

int main(int argc, char** argv)
{
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedCommandLine parsed = ParseArguments(arguments);
  if (!parsed.error.empty()) {
    G4cerr << kHostPrefix << parsed.error << G4endl;
    return ExitCode(DicomConvertExit::UsageError);
  }
  const ConvertOptions& options = parsed.options;
  if (options.help) {
    PrintHelp();
    return ExitCode(DicomConvertExit::Success);
  }
  ConvertOptions anchored = options;
  AnchorMaterialFile(anchored);
  if (!EnterDirectory(options.directory)) {
    return ExitCode(DicomConvertExit::DirectoryUnusable);
  }
  SelectOutputMode(options);

  ToolExceptionHandler exceptionHandler(kHostName);
  ConfigureReports(exceptionHandler, options.verbose);
  if (options.index && !WriteIndex(options, anchored.indexOptions, exceptionHandler)) {
    return ExitCode(DicomConvertExit::IndexNotWritten);
  }
  if (options.verbose) {
    SayWhatRuns();
  }
  // Noted before the run, so that only the files this run writes are previewed.
  const std::optional<PhantomFileWatch> watch =
      options.preview ? std::optional<PhantomFileWatch>(PhantomFileWatch()) : std::nullopt;
  const RunStatistics statistics = RunConversion();
  exceptionHandler.ReportSuppressedWarnings();
  const G4bool slicesSkipped = ReportSkippedSlices(statistics);
  std::optional<PreviewStatistics> previews;
  if (watch) {
    previews = WritePreviews(*watch, options.verbose, exceptionHandler);
  }
  PrintSummary(statistics, previews);
  return ExitCode(FinalStatus(slicesSkipped, previews));
}
