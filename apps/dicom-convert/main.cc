// dicom-convert: converts the DICOM CT series of a folder into voxel phantom
// files with DicomHandler, reporting errors one line each. On request it
// first writes "Data.dat" for the folder (--index) and afterwards a preview
// image of every phantom file written (--preview). On a terminal a progress
// line on standard error follows the run; --quiet leaves only the reports and
// the summary.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "ConvertFolder.hh"
#include "ConvertOptions.hh"
#include "ConvertOutcome.hh"
#include "ConvertProgress.hh"
#include "DicomHandler.hh"
#include "G4ios.hh"
#include "HostOutput.hh"
#include "OverridePhantoms.hh"
#include "PhantomPreview.hh"
#include "PreviewOutlines.hh"
#include "SeriesIndex.hh"
#include "StructureChoice.hh"
#include "ToolExceptionHandler.hh"
#include "ToolMemoryGuard.hh"
#include "ToolProgressLine.hh"
#include "ToolSignals.hh"
#include "driver/DicomDriverFile.hh"
#include "io/DicomFolder.hh"
#include "report/DicomReportNames.hh"

namespace
{
// Origin of the density warning that the converter raises once per voxel
// beyond the last material bound, and how many of them are shown.
constexpr const char* kDensityWarningOrigin = DicomOrigin::kGetMaterialIndex;
constexpr long kShownDensityWarnings = 5;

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

// A material file is named from where dicom-convert was started. Its reports
// name it by its absolute path, as they did when the index was written from
// inside DIR.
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

bool CanWorkIn(const std::string& directory)
{
  const std::error_code error = FolderError(directory);
  if (error) {
    G4cerr << kHostPrefix << "can't work in directory '" << directory << "': " << error.message()
           << G4endl;
    return false;
  }
  return true;
}

// --merge, or DICOM_MERGE_ZSLICES=1 as the library's CheckFileFormat takes it:
// the mode is chosen here once, for the run and for what --verbose says.
bool MergedOutput(const ConvertOptions& options)
{
  const char* merge = std::getenv("DICOM_MERGE_ZSLICES");
  return options.merge || (merge != nullptr && std::strcmp(merge, "1") == 0);
}

void SayWhatRuns(const std::string& directory, bool merged)
{
  G4cout << kHostPrefix << "converting in " << AbsoluteFolderName(directory) << " ("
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

// "Data.dat" of DIR, as the host's lines name it.
std::string DataFileOf(const ConvertOptions& options)
{
  return (std::filesystem::path(options.directory) / DicomDriverFile::kFileName).string();
}

// The index as dicom-index writes it, in DIR; its reports name DIR as given
// and its files in it (DIR/NAME.dcm). Its fatal reports (an existing
// Data.dat, no usable slice) are shown and the host ends with its own status
// instead of the conversion's.
IndexResult WriteIndex(const ConvertOptions& options, const IndexOptions& anchored,
                       ToolExceptionHandler& exceptionHandler)
{
  IndexReport report;
  {
    const ToolExceptionHandler::KeepGoing keepGoing(exceptionHandler);
    report = WriteSeriesIndex(options.directory, anchored, ReadSliceAsConverted);
  }
  for (const std::string& warning : report.warnings) {
    G4cerr << kHostPrefix << "warning: " << FoldToOneLine(warning) << G4endl;
  }
  for (const std::string& line : SeriesListing(report)) {
    G4cout << kHostPrefix << "series " << line << G4endl;
  }
  if (report.result == IndexResult::OutputExists) {
    G4cerr << kHostPrefix << "--index leaves the existing " << DataFileOf(options)
           << " alone and converts nothing: give --force to rebuild it, or leave out --index to "
           << "convert with it" << G4endl;
  }
  if (report.result != IndexResult::Written) {
    return report.result;
  }
  if (!options.quiet) {
    G4cout << kHostPrefix << IndexSummary(report, options.indexOptions, DataFileOf(options))
           << G4endl;
  }
  return report.result;
}

// The run in DIR; the library's own lines go to G4cout, or nowhere with
// --quiet. The progress line is shown while it runs, where it can be.
DicomConversionReport RunConversion(const ConvertOptions& options, bool merged,
                                    ToolProgressLine& line)
{
  DicomConversionOptions conversion;
  conversion.folder = options.directory;
  conversion.merge = merged;
  conversion.anyModality = options.anyModality;
  conversion.clampCalibration = options.clamp;
  conversion.zSpacing = options.zSpacing;
  // A stream without a buffer takes every line and writes none.
  std::ostream discarded(nullptr);
  if (options.quiet) {
    conversion.log = &discarded;
  }
  ConvertProgress progress(line, merged);
  if (line.Enabled()) {
    conversion.progress = [&progress](const DicomConversionProgress& point) {
      progress.Update(point);
    };
  }
  DicomConversionReport report = DicomHandler::Convert(conversion);
  progress.Finish();
  return report;
}

// The runs that end without a summary, with the status the converter has
// always ended the process with: no Data.dat (after its usage text), or a
// slice whose elements can't be framed.
std::optional<DicomConvertExit> StatusOfStoppedRun(const DicomConversionReport& report)
{
  switch (report.failure) {
    case DicomConversionFailure::DriverFileMissing:
      return DicomConvertExit::DriverFileMissing;
    case DicomConversionFailure::DicomFraming:
      return DicomConvertExit::DicomFramingError;
    default:
      return std::nullopt;
  }
}

// After the library's own text on a missing Data.dat (which it has always
// printed, unprefixed), what the file must hold and what writes it.
void ExplainMissingDataFile(const ConvertOptions& options)
{
  const std::string dataFile = DataFileOf(options);
  const std::string lines[] = {
      dataFile + " can't be opened: the conversion is driven by it, and it holds",
      "  line 1: the compression factor (pixels per voxel side, 1 for none)",
      "  line 2: the number of slices N",
      "  lines 3 to N + 2: one slice name each (NAME for the DICOM file NAME.dcm)",
      "  then the material section: a count M, then M pairs of material name and upper "
      "density bound (g/cm3)",
      "`dicom-index " + options.directory + "` or `dicom-convert --index " + options.directory +
          "` writes it from the DICOM files there (see --help)"};
  for (const std::string& line : lines) {
    G4cerr << kHostPrefix << line << G4endl;
  }
}

// A line on stderr for every problem that makes the phantom unfit for a
// host; the library's own reports of them have come before.
void ReportProblems(const std::vector<RunProblem>& problems)
{
  for (const RunProblem& problem : problems) {
    G4cerr << kHostPrefix << problem.line << G4endl;
  }
}

// The text phantom files of the run by their names in DIR, in the order
// written; a slice listed twice writes its file twice, but it is previewed once.
std::vector<std::string> TextPhantomFiles(const std::string& directory,
                                          const DicomConversionReport& report)
{
  const std::string extension = ".tvox";
  std::vector<std::string> files;
  std::set<std::string> seen;
  for (const std::string& path : report.filesWritten) {
    const std::string file = NameInFolder(directory, path);
    const bool isText =
        file.size() > extension.size() &&
        file.compare(file.size() - extension.size(), extension.size(), extension) == 0;
    if (isText && seen.insert(file).second) {
      files.push_back(file);
    }
  }
  return files;
}

// With --structures, the preview outlines the structure set's ROIs; a
// structure set the phantom can't take (reported) leaves the preview without.
PreviewOptions OutlinedPreview(const std::string& directory, const std::string& phantomFile,
                               const std::optional<DicomStructureSet>& structures)
{
  PreviewOptions options;
  if (!structures) {
    return options;
  }
  std::string problem;
  std::optional<std::vector<PreviewStructure>> outlined = PreviewStructuresOf(
      DicomPathIn(directory, phantomFile), DicomPathIn(directory, structures->file), problem);
  if (outlined) {
    options.structures = std::move(*outlined);
  }
  else {
    G4cerr << kHostPrefix << "the preview of " << phantomFile
           << " is drawn without structures: " << problem << G4endl;
  }
  return options;
}

// A preview of every text phantom file of the run, next to it. A preview that
// fails is reported and the others are still made.
PreviewStatistics WritePreviews(const std::string& directory, const DicomConversionReport& report,
                                const std::optional<DicomStructureSet>& structures, G4bool verbose,
                                ToolExceptionHandler& exceptionHandler)
{
  const ToolExceptionHandler::KeepGoing keepGoing(exceptionHandler);
  PreviewStatistics statistics;
  for (const std::string& phantomFile : TextPhantomFiles(directory, report)) {
    const std::string image = DefaultPreviewPath(phantomFile);
    if (!WritePhantomPreviewIn(directory, phantomFile, image,
                               OutlinedPreview(directory, phantomFile, structures))) {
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

// The structure set of --structures, chosen before the conversion; its
// problem ends the program (status 12) with nothing converted.
std::optional<DicomStructureSet> ChosenStructures(const ConvertOptions& options)
{
  ChosenStructureSet chosen = ChooseStructureSet(options.directory, options.structures);
  for (const std::string& warning : chosen.warnings) {
    G4cerr << kHostPrefix << "warning: " << warning << G4endl;
  }
  if (chosen.problem.empty()) {
    chosen.problem =
        DicomStructureOverrideProblem(*chosen.set, options.overrides, options.directory);
    if (!chosen.problem.empty()) {
      chosen.set.reset();
    }
  }
  if (!chosen.problem.empty()) {
    G4cerr << kHostPrefix << chosen.problem << G4endl;
  }
  else if (options.verbose) {
    G4cout << kHostPrefix << "structures from " << chosen.set->file << G4endl;
  }
  return std::move(chosen.set);
}

// The pairs of the run by their names in DIR (NAME of NAME.tvox).
std::vector<std::string> PhantomNames(const std::string& directory,
                                      const DicomConversionReport& report)
{
  std::vector<std::string> names;
  for (const std::string& file : TextPhantomFiles(directory, report)) {
    names.push_back(std::filesystem::path(file).replace_extension().string());
  }
  return names;
}

void PrintSummary(const DicomConversionReport& report,
                  const std::optional<PreviewStatistics>& previews,
                  const std::optional<OverrideTotals>& overrides)
{
  G4cout << kHostPrefix << report.slicesConverted << " slices converted, " << report.voxelsWritten
         << " voxels written, " << report.filesWritten.size() << " files written";
  if (previews) {
    G4cout << ", " << previews->written << " previews written";
  }
  if (overrides) {
    G4cout << ", " << overrides->overridden << (overrides->overridden == 1 ? " voxel" : " voxels")
           << " overridden by structures";
  }
  const DicomUnusableVoxels& clamped = report.clampedToCalibration;
  if (clamped.voxels > 0) {
    G4cout << ", " << clamped.voxels << (clamped.voxels == 1 ? " voxel" : " voxels")
           << " clamped to the ends of CT2Density.dat (CT numbers " << clamped.lowestCTNumber
           << " to " << clamped.highestCTNumber << ")";
  }
  const G4long padding = report.outsideFieldOfView.voxels;
  if (padding > 0) {
    G4cout << ", " << padding << (padding == 1 ? " voxel" : " voxels")
           << " outside the field of view (padding: the first material at the calibration's "
              "lowest density "
           << report.outsideFieldOfView.lowestDensity << ")";
  }
  G4cout << G4endl;
}

int RunTool(int argc, char** argv)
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
  if (!CanWorkIn(options.directory)) {
    return ExitCode(DicomConvertExit::DirectoryUnusable);
  }
  const bool merged = MergedOutput(options);
  if (options.zSpacing && !merged) {
    G4cerr << kHostPrefix
           << "--z-spacing resamples the merged phantom: give --merge too (or set "
              "DICOM_MERGE_ZSLICES=1)"
           << G4endl;
    return ExitCode(DicomConvertExit::UsageError);
  }
  // Kept for the whole program: a fatal report may end it from inside the run.
  ToolProgressLine progressLine(stderr, !options.quiet);
  const ToolProgressStreams progressStreams(progressLine);

  ToolExceptionHandler exceptionHandler(kHostName);
  ConfigureReports(exceptionHandler, options.verbose);
  if (options.index) {
    const IndexResult indexed = WriteIndex(options, anchored.indexOptions, exceptionHandler);
    if (indexed == IndexResult::BadCalibration) {
      return ExitCode(DicomConvertExit::CalibrationUnusable);
    }
    if (indexed != IndexResult::Written) {
      return ExitCode(DicomConvertExit::IndexNotWritten);
    }
  }
  std::optional<DicomStructureSet> structures;
  if (!options.structures.empty()) {
    structures = ChosenStructures(options);
    if (!structures) {
      return ExitCode(DicomConvertExit::StructuresUnusable);
    }
  }
  if (options.verbose) {
    SayWhatRuns(options.directory, merged);
  }
  const DicomConversionReport report = RunConversion(options, merged, progressLine);
  exceptionHandler.ReportSuppressedWarnings();
  if (const std::optional<DicomConvertExit> stopped = StatusOfStoppedRun(report)) {
    if (*stopped == DicomConvertExit::DriverFileMissing) {
      ExplainMissingDataFile(options);
    }
    return ExitCode(*stopped);
  }
  std::vector<RunProblem> problems = ProblemsOf(options.directory, report);
  std::optional<OverrideTotals> overrides;
  if (structures) {
    const std::vector<std::string> phantoms = PhantomNames(options.directory, report);
    std::vector<std::string> notDone =
        WriteMasks(options.directory, phantoms, *structures, options.quiet);
    if (!options.overrides.empty()) {
      overrides = OverridePhantoms(options.directory, phantoms, *structures, options.overrides,
                                   options.quiet);
      notDone.insert(notDone.end(), overrides->problems.begin(), overrides->problems.end());
    }
    for (const std::string& line : notDone) {
      problems.push_back({DicomConvertExit::StructuresUnusable, line});
    }
    problems = InPrecedence(std::move(problems));
  }
  ReportProblems(problems);
  std::optional<PreviewStatistics> previews;
  if (options.preview) {
    previews =
        WritePreviews(options.directory, report, structures, options.verbose, exceptionHandler);
  }
  PrintSummary(report, previews, overrides);
  return ExitCode(StatusOf(problems, previews && previews->failed > 0));
}
}  // namespace

int main(int argc, char** argv)
{
  InstallOutputCleanup();
  return RunWithMemoryGuard(kHostName, ExitCode(DicomConvertExit::FatalReport),
                            [argc, argv] { return RunTool(argc, argv); });
}
