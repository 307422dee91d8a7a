/*
 * Carries out one conversion of a folder: it reads Data.dat twice, first for its numbers and
 * materials, then for its numbers and slice names, and turns the named slices into files of their
 * own or into one merged phantom. Convert checks the options, then Run performs Steps under an
 * out-of-memory guard and fills the report whatever the outcome. The steps share the converter's
 * state, whose running totals are noted at construction so that the report can give differences. A
 * slice that can't be used is recorded and passed over, while a false return from ConvertOneSlice
 * ends the run with its failure already recorded.
 */
#include "convert/DicomConversionRun.hh"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>

#include "convert/DicomConverter.hh"
#include "dicom/DicomDecodeAhead.hh"
#include "dicom/DicomFramePositions.hh"
#include "dicom/DicomGeometryValues.hh"
#include "dicom/DicomNeighbourSlices.hh"
#include "dicom/DicomSliceReader.hh"
#include "driver/DicomDriverFile.hh"
#include "io/DicomFolder.hh"
#include "io/DicomInputFile.hh"
#include "io/DicomOutputFile.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{

G4bool MergeChosenByEnvironment()
{
  const char* merge = std::getenv("DICOM_MERGE_ZSLICES");
  // Only the exact text "1" turns merging on; an unset variable, "true" or "01" leaves it off.
  // Steps asks here only when the merge option holds no value.
  return merge != nullptr && std::strcmp(merge, "1") == 0;
}

// The compression is kept as the 16-bit number "Data.dat" gives.
constexpr G4int kLargestCompression = DicomConversionOptions::kLargestCompression;
static_assert(kLargestCompression == std::numeric_limits<short>::max(),
              "the compression factor is kept in 16 bits");

// Saturates rather than wraps: 70000 becomes 32767, not 4464. Factors are stored through this
// before they are checked, but the check itself works on the unclamped number, so clamping can't
// make a bad factor pass.
short As16Bit(G4int value)
{
  return static_cast<short>(std::clamp<G4int>(value, std::numeric_limits<short>::min(),
                                              std::numeric_limits<short>::max()));
}

// Why a factor above 1 does not fit an image: it must leave at least two
// voxels across it in both directions. A factor of 1 (no averaging) fits any
// image, an empty one included.
std::string CompressionImageFault(G4int compression, G4int rows, G4int columns)
{
  // A factor of 4 fits 5 rows and 5 columns, but with 512 rows and 4 columns it is refused, and
  // the text then names the columns alone.
  if (compression == 1 || (compression < rows && compression < columns)) {
    return {};
  }
  std::string which;
  if (compression >= rows) {
    which = "the " + std::to_string(rows) + " rows";
  }
  if (compression >= columns) {
    which += (which.empty() ? "the " : " and the ") + std::to_string(columns) + " columns";
  }
  return "it is not smaller than " + which +
         ": a voxel side of that many pixels leaves at most one voxel across the image and "
         "drops the pixels past it, so the factor must be smaller than both Rows and Columns";
}

using FilePtr = DicomCFile::Ptr;

// The slices listed before and after slice `i` of `paths`.
DicomNeighbourSlices NeighboursOf(const std::vector<std::string>& paths, std::size_t i)
{
  const auto file = [&paths](std::size_t k) {
    return DicomNeighbourSlices::File{std::filesystem::path(paths[k]).filename().string(),
                                      paths[k]};
  };
  DicomNeighbourSlices neighbours;
  // Both tests also hold when the list is shorter than the slice index: with three paths, index 3
  // still gets the third path as the one before, and nothing after it.
  if (i > 0 && i <= paths.size()) {
    neighbours.before = file(i - 1);
  }
  if (i + 1 < paths.size()) {
    neighbours.after = file(i + 1);
  }
  return neighbours;
}

// A slice path that names a folder, a FIFO or a device is not opened: a
// FIFO would hold the run until something writes to it, a device may never
// end. Returns the reason kept for the slice.
G4String RefuseNotRegular(const G4String& fileName, const std::string& kind)
{
  // No file was read here, so the result is filled in by hand; the report and the kept reason then
  // both take their wording from DicomSliceReader.
  DicomSliceReader::Result refused{};
  refused.outcome = DicomSliceReader::Outcome::NotRegularFile;
  refused.fileKind = kind;
  DicomSliceReader::Report(refused, fileName);
  return DicomSliceReader::Describe(refused, fileName);
}

// A slice's file that can't be opened is reported (a warning: the run goes
// on without it) with the system's reason; the reason kept for the slice is
// returned. Data.dat names slices without their ".dcm": a name written with
// it is looked for with the extension twice, and not found, which the
// warning points out.
G4String MissingSliceReason(const G4String& sliceName, const G4String& fileName, int openError)
{
  const G4String extension = ".dcm";
  const G4bool namedWithExtension =
      sliceName.size() > extension.size() &&
      sliceName.compare(sliceName.size() - extension.size(), extension.size(), extension) == 0;
  // The hint is given only when the file doesn't exist. Another error, such as a denied
  // permission, says nothing about the extension and gets the system's reason below.
  if (namedWithExtension && openError == ENOENT) {
    const G4String reason = fileName + " not found: write slice names without .dcm";
    DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kSliceNameWithDcm, JustWarning,
                       reason.c_str());
    return reason;
  }
  const G4String reason = fileName + " can't be opened: " + std::strerror(openError);
  DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kErrorOpeningFile, JustWarning,
                     (reason + "; the slice is skipped").c_str());
  return reason;
}

DicomUnusableVoxels ReportOf(const DicomVoxelWriting::UnusableRange& counted)
{
  DicomUnusableVoxels voxels;
  voxels.voxels = counted.voxels;
  // Without a counted voxel there is no lowest or highest value, so the range fields keep the
  // defaults of DicomUnusableVoxels and only the count of voxels is set.
  if (counted.any) {
    voxels.lowestCTNumber = counted.lowestValue;
    voxels.highestCTNumber = counted.highestValue;
    voxels.lowestDensity = counted.lowestDensity;
    voxels.highestDensity = counted.highestDensity;
  }
  return voxels;
}
}  // namespace

std::string DicomConversionRun::CompressionRangeFault(G4int compression)
{
  if (compression < 1) {
    return "it must be at least 1";
  }
  if (compression > kLargestCompression) {
    return "it is beyond 16 bits: the factor is kept as a 16-bit number, at most " +
           std::to_string(kLargestCompression);
  }
  return {};
}

// The layers must have a size a slice can have; the mode is checked once
// the run knows it.
G4String DicomConversionRun::ZSpacingFault(const DicomConversionOptions& options)
{
  constexpr G4double smallest = DicomConversionOptions::kSmallestZSpacing;
  constexpr G4double largest = DicomConversionOptions::kLargestZSpacing;
  static_assert(smallest == DicomGeometryValues::kSmallestSize &&
                    largest == DicomGeometryValues::kLargestSize,
                "a layer may be as thick as a slice");
  // Both limits are allowed values. A NaN spacing fails the comparisons and so is refused like one
  // out of range.
  if (!options.zSpacing || (*options.zSpacing >= smallest && *options.zSpacing <= largest)) {
    return {};
  }
  G4ExceptionDescription fault;
  fault << "the Z spacing option is " << *options.zSpacing << " mm: it must lie between "
        << smallest << " and " << largest << " mm";
  return fault.str();
}

DicomConversionReport DicomConversionRun::Convert(const DicomConversionOptions& options)
{
  DicomConversionReport report;
  // Run() guards the run's steps; this guards what is made for them.
  const G4String outOfMemory = DicomReport::UnlessOutOfMemory(
      DicomOrigin::kConversionRun, [] { return G4String("setting up the conversion run"); },
      [&options, &report] { ConvertInto(options, report); });
  if (!outOfMemory.empty()) {
    // The report lives outside the guarded call, so whatever ConvertInto had put in it before
    // memory ran out is still returned; only the failure and its text are replaced.
    report.failure = DicomConversionFailure::OutOfMemory;
    report.failureText = outOfMemory;
  }
  return report;
}

void DicomConversionRun::ConvertInto(const DicomConversionOptions& options,
                                     DicomConversionReport& report)
{
  const std::string fault =
      options.compression ? CompressionRangeFault(*options.compression) : std::string();
  if (!fault.empty()) {
    report.failure = DicomConversionFailure::BadOption;
    report.failureText =
        "the compression option is " + std::to_string(*options.compression) + ": " + fault;
    return;
  }
  const G4String spacingFault = ZSpacingFault(options);
  if (!spacingFault.empty()) {
    report.failure = DicomConversionFailure::BadOption;
    report.failureText = spacingFault;
    return;
  }
  DicomReport::Tally tally(options.log);
  DicomConverter converter(options.folder);
  // The run is a temporary built on the converter, the tally and the report, all of which outlive
  // it. The options have passed their range checks by now, so a bad one is refused before a
  // converter is made.
  DicomConversionRun(converter, options, tally, report).Run();
}

DicomConversionRun::DicomConversionRun(DicomConverter& runConverter,
                                       const DicomConversionOptions& runOptions,
                                       const DicomReport::Tally& runTally,
                                       DicomConversionReport& runReport)
    : converter(runConverter),
      options(runOptions),
      tally(runTally),
      report(runReport),
      pathsBefore(runConverter.writtenPaths.size()),
      failuresBefore(runConverter.unwrittenOutputs.size()),
      slicesBefore(runConverter.slicesConverted),
      voxelsBefore(runConverter.voxelsWritten),
      bytesBefore(DicomOutputFile::BytesHandedOver())
{
}

void DicomConversionRun::Run()
{
  // The other totals of the converter grow from run to run and are reported as differences. These
  // counts have no starting mark, so they must be emptied here or an earlier run's voxels would be
  // reported again.
  converter.unusableWritten = DicomVoxelWriting::UnusableVoxels{};
  const G4String outOfMemory = DicomReport::UnlessOutOfMemory(
      DicomOrigin::kConversionRun, [this] { return doing; }, [this] { Steps(); });
  if (!outOfMemory.empty()) {
    StopOutOfMemory(outOfMemory);
  }
  // Also reached after a failure or an early return from Steps, so the report shows the slices and
  // files finished up to that point.
  FillReport();
}

// What the step that ran out of memory had read or kept is dropped, so that
// a later run starts afresh; its files in progress went with its stack.
void DicomConversionRun::StopOutOfMemory(const G4String& why)
{
  converter.source.DropTable();
  ForgetKeptSlices();
  Fail(DicomConversionFailure::OutOfMemory, why);
}

void DicomConversionRun::FillReport()
{
  // A file with several frames is listed once in Data.dat but gives one slice per frame: 10 names,
  // one of them with 5 frames, make 14.
  report.slicesListed = converter.sliceCount + extraFrames;
  report.calibration = converter.calibrationState;
  report.calibrationText = converter.calibrationText;
  report.slicesConverted = converter.slicesConverted - slicesBefore;
  report.voxelsWritten = converter.voxelsWritten - voxelsBefore;
  const auto& paths = converter.writtenPaths;
  // The converter appends to its list of paths, so those from the starting mark on belong to this
  // run: with 4 paths before and 10 now, the last 6 are copied. The failed outputs below are
  // handled the same way.
  report.filesWritten.assign(paths.begin() + static_cast<std::ptrdiff_t>(pathsBefore), paths.end());
  report.outsideCalibration = ReportOf(converter.unusableWritten.outsideCalibration);
  report.pastMaterials = ReportOf(converter.unusableWritten.pastMaterials);
  report.outsideFieldOfView = ReportOf(converter.unusableWritten.outsideFieldOfView);
  report.clampedToCalibration = ReportOf(converter.unusableWritten.clampedToCalibration);
  // The map is sorted by bound, so its last key is the largest. Taking the last element of an
  // empty map is undefined, hence the test.
  if (!converter.materials.Bounds().empty()) {
    report.largestMaterialBound = converter.materials.Bounds().rbegin()->first;
  }
  const auto& failures = converter.unwrittenOutputs;
  report.outputsNotWritten.assign(failures.begin() + static_cast<std::ptrdiff_t>(failuresBefore),
                                  failures.end());
  for (const DicomReport::Count& count : tally.Counts()) {
    report.reportsByKind.push_back({count.code, count.severity, count.count});
  }
}

void DicomConversionRun::Steps()
{
  // The out-of-memory guard in Run reads this text when a step runs out of memory, so it has to be
  // set before the work it describes begins.
  doing = "reading Data.dat";
  // A slice count of zero or less ends the run here without a failure being set, provided that the
  // first pass itself succeeded.
  if (!ReadDriverFileFirstPass() || converter.sliceCount <= 0) {
    return;
  }
  const FilePtr driver(
      std::fopen(DicomPathIn(converter.folder, DicomDriverFile::kFileName).c_str(), "r"));
  if (!driver) {
    const G4String why = G4String("Data.dat could not be opened again to read its slice names (") +
                         std::strerror(errno) + "): no slice is read";
    DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kCantOpenDataDat, FatalException,
                       why.c_str());
    Fail(DicomConversionFailure::DriverFileUnusable, why);
    return;
  }
  // Taken before anything can be reported, so that FailByReport can tell a description issued by
  // the steps below from one left by the first pass.
  const G4int mark = tally.Total();
  G4int factor = converter.compression;
  if (!ReadDriverNumbers(driver.get(), factor)) {
    FailByReport(DicomConversionFailure::DriverFileUnusable, mark, "Data.dat is unusable");
    return;
  }
  // The option replaces the factor only after Data.dat's numbers have been read, because that read
  // also moves the stream on to the slice names. From here on a bad factor is blamed on the
  // option, in the text as well as in the kind of failure.
  if (options.compression) {
    factor = *options.compression;
    compressionSource = "the compression option";
    compressionFailure = DicomConversionFailure::BadOption;
  }
  if (!CheckCompression(factor)) {
    FailByReport(compressionFailure, mark, "the compression factor is unusable");
    return;
  }
  converter.mergeZSlices = options.merge ? *options.merge : MergeChosenByEnvironment();
  converter.source.SetMerging(converter.mergeZSlices);
  converter.source.SetAnyModality(options.anyModality);
  converter.ClampCalibration(options.clampCalibration);
  report.merged = converter.mergeZSlices;
  // This can't be checked along with the spacing's range in ConvertInto: when the merge option is
  // not given, the environment decides, and that is settled only just above.
  if (options.zSpacing && !converter.mergeZSlices) {
    Fail(DicomConversionFailure::BadOption,
         "the Z spacing option resamples a merged stack: it needs merged output (--merge)");
    return;
  }
  // The converter may still hold the resampler of an earlier run, and that would resample this run
  // or carry its slices into it. It is dropped even when no spacing is asked for.
  converter.resampler.reset();
  if (options.zSpacing) {
    converter.resampler.emplace(*options.zSpacing);
  }
  // A null pointer stands for an empty callback, which must not be called; Tell, TellSlicesDone
  // and ObserveMergedWrite test for it. Otherwise it points into the caller's options, which have
  // to stay alive during the run.
  progress = options.progress ? &options.progress : nullptr;
  ConvertSlices(driver.get());
}

// First pass over "Data.dat", line by line: the two numbers, the slice-name
// lines, then the material section.
G4bool DicomConversionRun::ReadDriverFileFirstPass()
{
  std::ifstream checkData(DicomPathIn(converter.folder, DicomDriverFile::kFileName));
  if (!checkData.is_open()) {
    const G4String why = G4String("Data.dat can't be opened: ") + std::strerror(errno);
    G4cerr << "\nTomoxel needs Data.dat :\n\tFirst line: number of image pixel for a "
           << "voxel (G4Box)\n\tSecond line: number of images (CT slices) to "
           << "read\n\tEach following line contains the name of a Dicom image except "
           << "for the .dcm extension\n"
           << std::flush;
    Fail(DicomConversionFailure::DriverFileMissing, why);
    return false;
  }
  const G4int mark = tally.Total();
  DicomDriverFile::Numbers numbers{converter.compression, converter.sliceCount};
  G4bool materialsRead = false;
  const G4bool read =
      DicomDriverFile::ReadFirstPass(checkData, numbers, converter.materials, materialsRead);
  // Checked once the second pass has read it again.
  converter.compression = As16Bit(numbers.compression);
  converter.sliceCount = numbers.sliceCount;
  if (materialsRead) {
    converter.ForgetVoxelValues();
  }
  if (!read) {
    FailByReport(DicomConversionFailure::DriverFileUnusable, mark, "Data.dat is unusable");
  }
  return read;
}

// Second pass, word by word: the two numbers again (the slice names follow);
// the compression factor as read, before it is checked.
G4bool DicomConversionRun::ReadDriverNumbers(FILE* driver, G4int& factor)
{
  DicomDriverFile::Numbers numbers{factor, converter.sliceCount};
  const G4bool read = DicomDriverFile::ReadNumbers(driver, numbers);
  // The full number goes back to the caller for the check, while the converter gets the 16-bit
  // one. For a factor of 40000 the converter holds 32767 and CheckCompression still sees 40000.
  factor = numbers.compression;
  converter.compression = As16Bit(factor);
  converter.sliceCount = numbers.sliceCount;
  return read;
}

// The voxel blocks need at least one pixel per voxel side, and the factor
// must fit the 16-bit field it is kept in.
G4bool DicomConversionRun::CheckCompression(G4int factor)
{
  const std::string fault = CompressionRangeFault(factor);
  if (fault.empty()) {
    // The range check above guarantees that this cast loses nothing. It also puts the option's
    // factor in place of the one from Data.dat.
    converter.compression = static_cast<short>(factor);
    return true;
  }
  G4ExceptionDescription description;
  description << compressionSource << " is " << factor << ": " << fault << "; nothing is written";
  DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kBadCompressionFactor,
                     FatalErrorInArgument, description);
  return false;
}

// Checked for every slice read, before anything of it is written: the run
// stops at the first slice the factor does not fit.
G4bool DicomConversionRun::CheckCompressionFits(const G4String& sliceName)
{
  // The image is the one the source read last, so this must come after a successful read and
  // before the next slice or frame is read.
  const DicomSliceImage& image = converter.source.Image();
  const std::string fault = CompressionImageFault(converter.compression, image.rows, image.columns);
  if (fault.empty()) {
    return true;
  }
  G4ExceptionDescription description;
  description << compressionSource << " is " << converter.compression << " and slice " << sliceName
              << " has " << image.rows << " rows and " << image.columns << " columns: " << fault
              << "; the run stops at this slice";
  DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kBadCompressionFactor,
                     FatalErrorInArgument, description);
  // The slice gets its own entry as well as the run's failure; without it the report would not
  // show at which slice the run stopped.
  Add(sliceName, DicomSliceOutcome::NotWritten, description.str());
  Fail(compressionFailure, description.str());
  return false;
}

void DicomConversionRun::ConvertSlices(FILE* driver)
{
  using DicomDriverFile::WordResult;
  G4String sliceName;
  slicesListed = converter.sliceCount;
  // The loop below takes its names from this same stream, so collecting the paths must leave the
  // stream at the first slice name. Otherwise the loop would convert other slices than those
  // decoded ahead.
  const std::vector<std::string> paths =
      DicomDecodeAhead::SlicePaths(driver, converter.sliceCount, converter.folder);
  // Declared after the paths it was made from, so it is destroyed before them, and named so that
  // it lives until the loop and the merged write are over.
  const DicomDecodeAhead decodeAhead(converter.source.PixelReader(), paths);
  for (G4int i = 0; i < converter.sliceCount; ++i) {
    // The neighbours have to be set before the slice is read, and are needed only when each slice
    // gets files of its own.
    if (!converter.mergeZSlices) {
      converter.source.SetNeighbours(NeighboursOf(paths, static_cast<std::size_t>(i)));
    }
    const WordResult result = DicomDriverFile::NextSliceName(driver, sliceName);
    if (result != WordResult::Read) {
      G4ExceptionDescription description;
      if (result == WordResult::TooLong) {
        description << "slice name " << i + 1 << " in Data.dat is longer than "
                    << DicomDriverFile::kSliceNameLimit << " characters";
      }
      else {
        description << "Data.dat announces " << converter.sliceCount << " slices but names only "
                    << i;
      }
      Fail(DicomConversionFailure::DriverFileUnusable, description.str());
      DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kBadDataDat, FatalErrorInArgument,
                         description);
      ForgetKeptSlices();
      return;
    }
    // False stops the whole run. A missing or unreadable slice returns true, so the loop goes on
    // with the next name.
    if (!ConvertOneSlice(sliceName)) {
      // The slices kept so far make no phantom; a later run starts afresh.
      ForgetKeptSlices();
      return;
    }
    TellSlicesDone();
  }
  // Reached only when the announced names were all read and no slice stopped the run, so a stopped
  // run never writes a merged phantom from part of its slices.
  if (converter.mergeZSlices) {
    WriteMergedFiles();
  }
}

G4bool DicomConversionRun::ConvertOneSlice(const G4String& sliceName)
{
  const G4String fileName = sliceName + ".dcm";
  const std::string path = DicomPathIn(converter.folder, fileName);
  const std::string notRegular = DicomCFile::NotRegularKind(path);
  const FilePtr dicom(notRegular.empty() ? std::fopen(path.c_str(), "rb") : nullptr);
  // Copied at once, because building the strings and writing to the log below may change errno. It
  // has a meaning only when fopen was called and failed, and it is used only then.
  const int openError = errno;
  doing = "converting slice " + sliceName + " (" + path + ")";
  DicomReport::Log() << " ReadFile " << sliceName << G4endl;
  if (!dicom) {
    Add(sliceName, DicomSliceOutcome::FileMissing,
        notRegular.empty() ? MissingSliceReason(sliceName, fileName, openError)
                           : RefuseNotRegular(fileName, notRegular));
    return true;
  }
  // Marks the reports issued from here on as this slice's own, so that the reason kept for it
  // can't be the description of an earlier slice's problem.
  const G4int mark = tally.Total();
  DicomSliceSource& source = converter.source;
  const DicomSliceSource::Outcome read =
      source.Read(dicom.get(), fileName, !converter.stack.HoldsTables());
  if (read == DicomSliceSource::Outcome::Unframeable) {
    const G4String why = fileName + ": its data elements can't be framed; the run stops there";
    Add(sliceName, DicomSliceOutcome::Unreadable, why);
    Fail(DicomConversionFailure::DicomFraming, why);
    return false;
  }
  if (read == DicomSliceSource::Outcome::Skipped) {
    Add(sliceName, DicomSliceOutcome::Unreadable,
        ReasonSince(mark, fileName + " could not be read"));
    return true;
  }
  const std::size_t frames = source.FrameCount();
  const G4String firstName = frames > 0 ? DicomFramePositions::FrameName(sliceName, 0) : sliceName;
  if (frames > 0) {
    // The file itself is already in the slice count, so only the frames after the first are added:
    // 5 frames add 4, and a single frame adds 0.
    extraFrames += static_cast<G4int>(frames) - 1;
  }
  if (!ConvertReadSlice(firstName, fileName, mark)) {
    return false;
  }
  return frames == 0 || ConvertOtherFrames(sliceName, fileName);
}

G4bool DicomConversionRun::ConvertReadSlice(const G4String& sliceName, const G4String& fileName,
                                            G4int mark)
{
  DicomSliceSource& source = converter.source;
  // Comes before both ways of writing, so no file and no merge layer is ever started from an image
  // the factor doesn't fit.
  if (!CheckCompressionFits(sliceName)) {
    source.DropTable();
    return false;
  }
  if (converter.mergeZSlices) {
    return OfferToMerge(sliceName, fileName);
  }
  const DicomFilesWritten written =
      converter.WriteSliceFiles(sliceName, DicomConverter::Pair::Both);
  if (written.All()) {
    ++converter.slicesConverted;
    Add(sliceName, DicomSliceOutcome::Converted);
    const DicomSliceImage& image = source.Image();
    // Written only once both phantom files exist. The slice is already recorded as converted, so a
    // sidecar that can't be written doesn't change its outcome.
    const DicomFilesWritten sidecar = converter.WriteSidecar(
        sliceName, converter.SliceHeader(),
        {DicomSidecar::Slice::Of(fileName, source.Attributes(), image.sliceLocation,
                                 image.sliceThickness)});
    report.sidecarsWritten.insert(report.sidecarsWritten.end(), sidecar.paths.begin(),
                                  sidecar.paths.end());
  }
  else {
    Add(sliceName, DicomSliceOutcome::NotWritten,
        ReasonSince(mark, "its phantom files could not be written"));
  }
  // The table is not read again once its files are written.
  source.DropTable();
  return true;
}

// Frame k (from the second) is named NAME_fK, K counted from 1; a frame
// that can't be read is skipped, and so are those after it.
G4bool DicomConversionRun::ConvertOtherFrames(const G4String& sliceName, const G4String& fileName)
{
  DicomSliceSource& source = converter.source;
  // Starts at 1 because ConvertOneSlice has already converted frame 0.
  for (std::size_t frame = 1; frame < source.FrameCount(); ++frame) {
    const G4String frameName = DicomFramePositions::FrameName(sliceName, frame);
    const G4int mark = tally.Total();
    if (!source.ReadFrame(frame, !converter.stack.HoldsTables())) {
      Add(frameName, DicomSliceOutcome::Unreadable,
          ReasonSince(mark, fileName + ": a frame could not be read"));
      // Leaves only this file's frames; the run goes on with the next slice. If the third of 5
      // frames fails, the report has entries for frames 1 to 3, while the slices listed still
      // count all 5.
      break;
    }
    if (!ConvertReadSlice(frameName, fileName, mark)) {
      return false;
    }
    TellSlicesDone();
  }
  source.EndFrames();
  return true;
}

// A kept slice counts as converted once the merged files are written; one
// refused stops the run: the merged phantom would be wrong or have a gap.
G4bool DicomConversionRun::OfferToMerge(const G4String& sliceName, const G4String& fileName)
{
  DicomSliceSource& source = converter.source;
  const DicomSliceImage& image = source.Image();
  DicomMergeStack::Slice slice{
      sliceName,
      converter.SliceHeader(),
      InPlaneOrigin(source.Attributes()),
      source.NotAxialReason(),
      DicomSidecar::Slice::Of(fileName, source.Attributes(), image.sliceLocation,
                              source.Attributes().sliceThickness),
      nullptr};
  // The index that this slice's entry will get from Add further down. An index stays valid when
  // the vector grows, where a pointer or reference to the entry would not. Nothing may be added to
  // the slices in between.
  const std::size_t place = report.slices.size();
  const DicomMergeStack::Offered offered = converter.stack.Offer(std::move(slice));
  // A kept slice's blocks (or the layers resampled up to it) are written
  // now, so that no slice's table waits for the end of the series.
  G4String unresampled;
  if (offered.verdict == DicomMergeStack::Verdict::Kept) {
    // Both ways of writing need the slice's table, so they must come before DropTable below.
    if (converter.resampler) {
      unresampled = ResampleSlice(sliceName);
    }
    else {
      converter.WriteStackedBlocks();
    }
  }
  source.DropTable();
  if (!unresampled.empty()) {
    Add(sliceName, DicomSliceOutcome::LeftOutOfMerge, unresampled);
    Fail(DicomConversionFailure::MergeRefused, unresampled);
    return false;
  }
  switch (offered.verdict) {
    case DicomMergeStack::Verdict::Kept:
      // The entry starts out as not written and WriteMergedFiles changes it at the end. If the run
      // stops earlier, by a failure or for lack of memory, the report is already right without a
      // further pass over the kept slices.
      keptSlices.push_back(place);
      Add(sliceName, DicomSliceOutcome::NotWritten,
          "the run stopped before ALL.tvox and ALL.tvoxb were written");
      return true;
    case DicomMergeStack::Verdict::LeftOut:
      // A slice left out does no harm to the merged stack, so the run continues; a refused one
      // falls out of the switch and stops it.
      Add(sliceName, DicomSliceOutcome::LeftOutOfMerge, offered.reason);
      return true;
    case DicomMergeStack::Verdict::Refused:
      break;
  }
  Add(sliceName, DicomSliceOutcome::LeftOutOfMerge, offered.reason);
  Fail(DicomConversionFailure::MergeRefused, offered.reason);
  return false;
}

// The layers between the slice before and this one, written as they are
// made and each named in the log with its slices; why the slice can't be
// resampled (reported) or empty.
G4String DicomConversionRun::ResampleSlice(const G4String& sliceName)
{
  DicomZResampler& resampler = *converter.resampler;
  const DicomSliceSource& source = converter.source;
  // One slice may complete several layers or none. For each layer the blocks are written and the
  // stack is told its Z in the same callback, so the two stay in step and in the same order.
  const G4String fault = resampler.Add(sliceName, source.Image().sliceLocation, *source.Table(),
                                       [this, &resampler](const DicomZResampler::Layer& layer) {
                                         converter.WriteStackedTable(layer.table, layer.z);
                                         converter.stack.KeepLayer(layer.z, resampler.Spacing());
                                         LogLayer(layer);
                                       });
  if (fault.empty()) {
    return fault;
  }
  const G4String why = fault + ": ALL.tvox and ALL.tvoxb are not written";
  DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kSlicesNotInZOrder, FatalException,
                     why.c_str());
  return why;
}

void DicomConversionRun::LogLayer(const DicomZResampler::Layer& layer) const
{
  std::ostream& log = DicomReport::Log();
  log << " Layer at Z " << layer.z << ": ";
  // The weight is the share of the later slice: 0.25 logs 0.75 of the first slice and 0.25 of the
  // second. At 0 or 1 a single slice makes the layer and the other is not named.
  if (layer.weight <= 0.) {
    log << "slice " << layer.from << " (Z " << layer.fromZ << ")";
  }
  else if (layer.weight >= 1.) {
    log << "slice " << layer.to << " (Z " << layer.toZ << ")";
  }
  else {
    log << 1. - layer.weight << " of slice " << layer.from << " (Z " << layer.fromZ << ") and "
        << layer.weight << " of slice " << layer.to << " (Z " << layer.toZ << ")";
  }
  log << G4endl;
}

// Every layer's blocks (a kept slice's, or a resampled layer's) are copied
// into the two files (two blocks each): the blocks copied give the layers'
// worth written so far.
void DicomConversionRun::ObserveMergedWrite()
{
  if (progress == nullptr) {
    return;
  }
  const auto kept = static_cast<G4int>(converter.stacked.Size());
  constexpr std::uint64_t kBlocksPerSlice = 4;
  Tell(DicomConversionProgress::Stage::MergedWrite, 0, kept);
  converter.stacked.ObserveCopies([this, kept](std::uint64_t blocks) {
    // Whole layers only: 10 blocks copied give 10 / 4 = 2 layers. The minimum keeps the number
    // done from passing the total.
    Tell(DicomConversionProgress::Stage::MergedWrite,
         static_cast<G4int>(
             std::min<std::uint64_t>(blocks / kBlocksPerSlice, static_cast<std::uint64_t>(kept))),
         kept);
  });
}

void DicomConversionRun::ForgetKeptSlices()
{
  // The stack describes the layers and the other object holds their blocks, so they are emptied
  // together; clearing just one would leave layers without blocks or blocks without layers for a
  // later run.
  converter.stack.Clear();
  converter.stacked.Clear();
}

void DicomConversionRun::WriteMergedFiles()
{
  DicomMergeStack& stack = converter.stack;
  if (stack.Empty()) {
    DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kNoSliceRead, JustWarning,
                       "no slice could be read: ALL.tvox and ALL.tvoxb are not written");
    return;
  }
  doing = "writing ALL.tvox and ALL.tvoxb";
  const std::vector<std::size_t> order = stack.Stack();
  const G4String unplaced = stack.PlaceLayers();
  if (!unplaced.empty()) {
    for (const std::size_t place : keptSlices) {
      // Replaces the provisional reason set when the slice was kept. The outcome is already
      // NotWritten and stays so.
      report.slices[place].reason = unplaced;
    }
    Fail(DicomConversionFailure::MergeRefused, unplaced);
    ForgetKeptSlices();
    return;
  }
  const G4int mark = tally.Total();
  // The write's progress counts the bytes of ALL.tvox and ALL.tvoxb alone.
  bytesBefore = DicomOutputFile::BytesHandedOver();
  ObserveMergedWrite();
  const DicomFilesWritten written = converter.WriteStackedFiles(stack.Header(), order);
  // The observer captured this run, while the converter is not owned by it, so the observer is
  // removed as soon as the copying is over.
  converter.stacked.ObserveCopies({});
  const auto layers = static_cast<G4int>(converter.stacked.Size());
  Tell(DicomConversionProgress::Stage::MergedWrite, layers, layers);
  // Resampling can make more or fewer layers than there were slices. Progress therefore counts
  // layers, and the total of converted slices counts the kept slices.
  const auto kept = static_cast<G4int>(stack.Size());
  if (written.All()) {
    converter.slicesConverted += kept;
    const DicomFilesWritten sidecar =
        converter.WriteSidecar("ALL", stack.Header(), stack.TakeSidecarSlices(), MergedLayers());
    report.sidecarsWritten.insert(report.sidecarsWritten.end(), sidecar.paths.begin(),
                                  sidecar.paths.end());
  }
  // Used only when the files were not written. No sidecar is attempted then, so the latest
  // description comes from the write itself.
  const G4String why = ReasonSince(mark, "ALL.tvox and ALL.tvoxb could not be written");
  for (const std::size_t place : keptSlices) {
    DicomSliceResult& slice = report.slices[place];
    slice.outcome = written.All() ? DicomSliceOutcome::Converted : DicomSliceOutcome::NotWritten;
    slice.reason = written.All() ? G4String() : why;
  }
  // Has to come last: the header, the size and the layers' positions used above are read from the
  // stack that this empties.
  ForgetKeptSlices();
}

DicomConverter::Layers DicomConversionRun::MergedLayers() const
{
  const DicomMergeStack& stack = converter.stack;
  // The result holds either the stack's own spacing or the resampled spacing with the lowest
  // layer's Z, never both.
  if (!converter.resampler) {
    return {stack.Spacing(), std::nullopt, std::nullopt};
  }
  return {std::nullopt, converter.resampler->Spacing(), stack.LowestLayerZ()};
}

void DicomConversionRun::Fail(DicomConversionFailure failure, const G4String& text)
{
  // A later failure replaces an earlier one, so running out of memory after another failure is
  // what the report ends up showing.
  report.failure = failure;
  report.failureText = text;
}

void DicomConversionRun::FailByReport(DicomConversionFailure failure, G4int mark,
                                      const G4String& fallback)
{
  Fail(failure, ReasonSince(mark, fallback));
}

G4String DicomConversionRun::ReasonSince(G4int mark, const G4String& fallback) const
{
  // With a mark of 3 and a total of 5, the description of the fifth report is returned; with the
  // total still at 3 nothing was reported since, and the fallback is used. The mark must therefore
  // be taken before the step it covers.
  return tally.Total() > mark ? tally.LastDescription() : fallback;
}

void DicomConversionRun::Add(const G4String& name, DicomSliceOutcome outcome,
                             const G4String& reason)
{
  report.slices.push_back({name, outcome, reason});
}

void DicomConversionRun::Tell(DicomConversionProgress::Stage stage, G4int done, G4int total) const
{
  if (progress != nullptr) {
    (*progress)({stage, done, total, DicomOutputFile::BytesHandedOver() - bytesBefore});
  }
}

void DicomConversionRun::TellSlicesDone()
{
  // ConvertOtherFrames tells after each frame and ConvertSlices again after the whole file;
  // comparing with the number last told keeps the second call from repeating the same progress.
  if (progress == nullptr || report.slices.size() == slicesTold) {
    return;
  }
  slicesTold = report.slices.size();
  // Skipped and failed slices count as done too. The total can grow during the run, because a
  // file's extra frames are known only once it has been read.
  Tell(DicomConversionProgress::Stage::Slices, static_cast<G4int>(slicesTold),
       slicesListed + extraFrames);
}
