/*
 * Turns the pixel table of the slice just read, or the tables kept by the merge stack, into
 * phantom files, and keeps running totals of what was written. The pair writers follow one path:
 * check the compression factor and table sizes, build the text and binary heads, gather row
 * pointers and hand them to the file writer, whose result is added to the totals. A merged pair
 * can also be built piecemeal, each slice's blocks being written as it is read and joined under
 * the final heads at the end. Both routes share the calibration and material bounds, so the voxel
 * writer's cached values are dropped when either is reloaded.
 */
#include "convert/DicomConverter.hh"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "driver/DicomCalibrationFile.hh"
#include "driver/DicomDriverFile.hh"
#include "phantom/DicomPhantomHead.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// The result borrows the table's row pointers and copies no pixel, so the table must outlive its
// use.
DicomVoxelWriter::Pixels PixelsOf(const DicomPixelTable& table)
{
  if (!table.HasValueRange()) {
    return {table.RowPointers(), std::nullopt};
  }
  return {table.RowPointers(), DicomValueRange{table.GetLowestValue(), table.GetHighestValue()}};
}

const char* CalibrationStateName(DicomCalibrationState state)
{
  switch (state) {
    case DicomCalibrationState::Usable:
      return "usable";
    case DicomCalibrationState::Missing:
      return "missing";
    // Leaves the switch for the return below it, which also covers a value outside the
    // enumerators.
    case DicomCalibrationState::Unusable:
      break;
  }
  return "unusable";
}
// A single-precision density as the phantom files write it, as the double
// of its shortest decimal text (0.0012, not 0.0012000000569701195).
G4double AsWritten(G4float density)
{
  std::array<char, 32> text{};
  // to_chars writes no terminating null, so the text is cut at the returned end before strtod
  // reads it.
  const auto end = std::to_chars(text.data(), text.data() + text.size(), density).ptr;
  return std::strtod(std::string(text.data(), end).c_str(), nullptr);
}
}  // namespace

// The calibration is loaded in the body, after every member is built: calibrationState and
// calibrationText have default initialisers that run after the voxel writer is made, and would
// overwrite a result stored any earlier.
DicomConverter::DicomConverter(std::string runFolder)
    : folder(std::move(runFolder)),
      voxelWriter(calibration, materials),
      stacked(folder, "ALL", voxelWriter),
      files(folder, voxelWriter)
{
  LoadCalibration();
}

// The two lists are moved, not copied, so `before` must not be asked for them afterwards. The
// compression factor, slice count, merge choice and tally of unusable voxels start from their
// defaults.
std::unique_ptr<DicomConverter> DicomConverter::ForNextRun(DicomConverter& before)
{
  auto next = std::make_unique<DicomConverter>(before.folder);
  next->slicesConverted = before.slicesConverted;
  next->voxelsWritten = before.voxelsWritten;
  next->writtenPaths = std::move(before.writtenPaths);
  next->unwrittenOutputs = std::move(before.unwrittenOutputs);
  return next;
}

void DicomConverter::LoadCalibration()
{
  const DicomCalibrationFile::Outcome loaded = DicomCalibrationFile::Load(calibration, folder);
  calibrationState = loaded.state;
  calibrationText = loaded.text;
  // Done whatever the outcome, since values formed with the previous calibration must not outlive
  // a load.
  ForgetVoxelValues();
}

void DicomConverter::ReadMaterialSection(std::istream& section)
{
  if (DicomDriverFile::ReadMaterialSection(section, materials) ==
      DicomDriverFile::SectionResult::Read) {
    ForgetVoxelValues();
  }
}

// The factor starts at 0, so a write asked for before one has been set is refused here.
G4bool DicomConverter::CanWrite(const char* origin) const
{
  if (compression < 1) {
    G4ExceptionDescription description;
    description << "the compression factor is " << compression
                << ": it must be at least 1; nothing is written";
    DicomReport::Issue(origin, DicomCode::kBadCompressionFactor, FatalErrorInArgument, description);
    return false;
  }
  return true;
}

namespace
{
// Why a table is not of the size given (empty when it is).
std::string TableSizeFault(const DicomPixelTable& table, G4int rows, G4int columns,
                           const char* givenBy)
{
  // An empty text means the sizes agree; callers test for that rather than for a flag.
  if (table.GetRows() == rows && table.GetColumns() == columns) {
    return {};
  }
  std::ostringstream fault;
  fault << "the pixel table holds " << table.GetRows() << " rows and " << table.GetColumns()
        << " columns, " << givenBy << " " << rows << " rows and " << columns
        << " columns: nothing is written";
  return fault.str();
}
}  // namespace

// The checks run in this order because the size check takes the table by reference: the null test
// has to come before it.
G4bool DicomConverter::CanWriteSlice(const char* origin) const
{
  if (!CanWrite(origin)) {
    return false;
  }
  const DicomPixelTable* table = source.Table();
  if (table == nullptr) {
    DicomReport::Issue(origin, DicomCode::kNoPixelTable, JustWarning,
                       "no slice has been read: nothing is written");
    return false;
  }
  return FitsTheSlice(origin, *table);
}

G4bool DicomConverter::FitsTheSlice(const char* origin, const DicomPixelTable& table) const
{
  const DicomSliceImage& image = source.Image();
  const std::string fault =
      TableSizeFault(table, image.rows, image.columns, "the slice's attributes give");
  if (!fault.empty()) {
    DicomReport::Issue(origin, DicomCode::kPixelTableDoesNotFit, FatalErrorInArgument,
                       fault.c_str());
    return false;
  }
  return true;
}

// Gathers at most one fault in the stream, whose write position above 0 marks that one was found.
// The Z count is compared first, then each kept table against the header's rows and columns.
G4bool DicomConverter::CanWriteMerged(const char* origin,
                                      const DicomPhantomZSliceHeader& merged) const
{
  if (!CanWrite(origin)) {
    return false;
  }
  if (!stack.HoldsTables()) {
    DicomReport::Issue(origin, DicomCode::kNoSliceRead, JustWarning,
                       "no slice's pixel table is kept for a merged phantom: nothing is written");
    return false;
  }
  std::ostringstream fault;
  const std::size_t kept = stack.Tables().size();
  // The sign is tested before the cast, as -1 would become a huge unsigned count and the
  // comparison would no longer mean anything.
  if (merged.GetVoxelsZ() < 0 || static_cast<std::size_t>(merged.GetVoxelsZ()) != kept) {
    fault << "the merged header gives " << merged.GetVoxelsZ() << " voxels in Z and " << kept
          << " slice tables are kept: nothing is written";
  }
  for (const auto& table : stack.Tables()) {
    // Stops at the first fault, a wrong Z count included, so that the report holds a single
    // sentence.
    if (fault.tellp() > 0) {
      break;
    }
    fault << TableSizeFault(*table, static_cast<G4int>(merged.GetVoxelsY()),
                            static_cast<G4int>(merged.GetVoxelsX()), "the merged header gives");
  }
  if (fault.tellp() > 0) {
    DicomReport::Issue(origin, DicomCode::kBadMergedHeader, FatalErrorInArgument,
                       fault.str().c_str());
    return false;
  }
  return true;
}

// Takes the result by value and gives it back, so a writer can count and return in one expression.
// The totals only grow.
DicomFilesWritten DicomConverter::Count(DicomFilesWritten written)
{
  voxelsWritten += written.voxels;
  unusableWritten.Add(written.unusable);
  writtenPaths.insert(writtenPaths.end(), written.paths.begin(), written.paths.end());
  unwrittenOutputs.insert(unwrittenOutputs.end(), written.failures.begin(), written.failures.end());
  return written;
}

// The reports name the step-API writer of the first file of the pair.
DicomFilesWritten DicomConverter::WriteSliceFiles(const G4String& sliceName, Pair pair)
{
  // True for both files as well as for text alone, which is why a pair is reported under the text
  // writer's name.
  const G4bool text = pair != Pair::BinaryOnly;
  if (!CanWriteSlice(text ? DicomOrigin::kWriteTextZSlice : DicomOrigin::kWriteBinZSlice)) {
    return {};
  }
  const DicomSliceGrid grid = SliceGrid();
  const DicomSlicePlace place = source.Image().Place();
  // Both heads are built even when one file is wanted; a null pointer below leaves the other out.
  // They are locals passed by address, so they must live until Write returns.
  const DicomPhantomHead textHead = DicomPhantomHead::SliceText(materials.Names(), grid, place);
  const DicomPhantomHead binaryHead = DicomPhantomHead::SliceBinary(materials.Names(), grid, place);
  DicomPhantomFileWriter::Files written;
  written.name = sliceName;
  written.grid = grid;
  written.textHead = text ? &textHead : nullptr;
  written.binaryHead = pair != Pair::TextOnly ? &binaryHead : nullptr;
  written.tables = {PixelsOf(*source.Table())};
  written.textOrigin = DicomOrigin::kWriteTextZSlice;
  written.binaryOrigin = DicomOrigin::kWriteBinZSlice;
  return Count(files.Write(written));
}

// Leaves the tables empty: WriteMergedFiles adds them, while WriteStackedFiles supplies blocks
// already written. The head pointers are stored as given, so the caller keeps the heads alive.
DicomPhantomFileWriter::Files DicomConverter::MergedFiles(const DicomPhantomZSliceHeader& merged,
                                                          const DicomPhantomHead* textHead,
                                                          const DicomPhantomHead* binaryHead) const
{
  DicomPhantomFileWriter::Files written;
  written.name = "ALL";
  written.grid = {static_cast<G4int>(merged.GetVoxelsY()), static_cast<G4int>(merged.GetVoxelsX()),
                  compression};
  written.textHead = textHead;
  written.binaryHead = binaryHead;
  written.textOrigin = DicomOrigin::kWriteTextAllSlices;
  written.binaryOrigin = DicomOrigin::kWriteBinAllSlices;
  return written;
}

// Every kept table has the size of the merged header.
DicomFilesWritten DicomConverter::WriteMergedFiles(const DicomPhantomZSliceHeader& merged,
                                                   Pair pair)
{
  const G4bool text = pair != Pair::BinaryOnly;
  if (!CanWriteMerged(text ? DicomOrigin::kWriteTextAllSlices : DicomOrigin::kWriteBinAllSlices,
                      merged)) {
    return {};
  }
  const DicomPhantomHead textHead = DicomPhantomHead::MergedText(merged, compression);
  const DicomPhantomHead binaryHead = DicomPhantomHead::MergedBinary(merged, compression);
  DicomPhantomFileWriter::Files written = MergedFiles(
      merged, text ? &textHead : nullptr, pair != Pair::TextOnly ? &binaryHead : nullptr);
  // The order of the stack's tables becomes the order of the layers handed to the writer.
  for (const auto& table : stack.Tables()) {
    written.tables.push_back(PixelsOf(*table));
  }
  return Count(files.Write(written));
}

// The files are begun for the heads they get when every listed slice is
// kept in ascending Z from the first, each as thick as it.
void DicomConverter::WriteStackedBlocks()
{
  // The table is dereferenced without a test, so a slice must have been read before this call.
  WriteStackedTable(*source.Table(), source.Image().sliceLocation);
}

void DicomConverter::WriteStackedTable(const DicomPixelTable& table, G4double z)
{
  const DicomSliceGrid grid = SliceGrid();
  const DicomPhantomZSliceHeader slice = SliceHeader();
  // Only the first table begins the files; later ones are just added. The heads are a forecast
  // made from the listed slice count.
  if (stacked.Size() == 0) {
    DicomPhantomZSliceHeader whole = stack.Header();
    whole.SetVoxelsZ(sliceCount);
    // With a first slice from -2.5 to 2.5 and 4 slices listed, the forecast top is -2.5 + 4 * 5 =
    // 17.5.
    whole.SetZMax(slice.GetZMin() + sliceCount * (slice.GetZMax() - slice.GetZMin()));
    stacked.Begin(DicomPhantomHead::MergedText(whole, compression),
                  DicomPhantomHead::MergedBinary(whole, compression),
                  static_cast<std::size_t>(std::max(sliceCount, 1)), grid);
  }
  stacked.Add(PixelsOf(table), grid, z);
}

// The heads are made again from the final merged header, which may differ from the forecast the
// files were begun with. Unlike WriteMergedFiles, this makes no check of the factor or the header.
DicomFilesWritten DicomConverter::WriteStackedFiles(const DicomPhantomZSliceHeader& merged,
                                                    const std::vector<std::size_t>& order)
{
  const DicomPhantomHead textHead = DicomPhantomHead::MergedText(merged, compression);
  const DicomPhantomHead binaryHead = DicomPhantomHead::MergedBinary(merged, compression);
  return Count(files.WriteStacked(MergedFiles(merged, &textHead, &binaryHead), stacked, order));
}

// Extents and counts come from the header, but the pixel spacing comes from the slice last read,
// for a merged phantom too. Only failures join the converter's lists: the sidecar's path and
// voxels are not added to the totals.
DicomFilesWritten DicomConverter::WriteSidecar(const G4String& phantomName,
                                               const DicomPhantomZSliceHeader& header,
                                               std::vector<DicomSidecar::Slice> slices,
                                               const Layers& layers)
{
  const DicomSliceImage& image = source.Image();
  DicomSidecar::Phantom phantom;
  phantom.columns = static_cast<G4int>(header.GetVoxelsX());
  phantom.rows = static_cast<G4int>(header.GetVoxelsY());
  phantom.voxelsZ = static_cast<G4int>(header.GetVoxelsZ());
  phantom.compression = compression;
  phantom.pixelSpacingX = image.pixelSpacingX;
  phantom.pixelSpacingY = image.pixelSpacingY;
  phantom.zMin = header.GetZMin();
  phantom.zMax = header.GetZMax();
  phantom.sliceSpacing = layers.sliceSpacing;
  phantom.resampledSpacing = layers.resampledSpacing;
  phantom.firstLayerZ = layers.firstLayerZ;
  phantom.clamped = calibration.Clamped();
  const std::vector<G4String> names = materials.Names();
  // The first material stands for padding; without a material section the list may be empty, and
  // front() on it would be undefined.
  phantom.paddingMaterial = names.empty() ? G4String() : names.front();
  phantom.paddingDensity = AsWritten(calibration.LowestDensity());
  phantom.calibrationFile = DicomCalibrationFile::kFileName;
  phantom.calibrationState = CalibrationStateName(calibrationState);
  DicomFilesWritten written =
      files.WriteSidecar(phantomName, std::move(phantom), std::move(slices));
  unwrittenOutputs.insert(unwrittenOutputs.end(), written.failures.begin(), written.failures.end());
  return written;
}

DicomPhantomZSliceHeader DicomConverter::SliceHeader() const
{
  const DicomSliceImage& image = source.Image();
  DicomPhantomZSliceHeader header;
  header.SetVoxelsX(image.columns);
  header.SetVoxelsY(image.rows);
  header.SetVoxelsZ(1);
  // The extents are those the voxels cover once compressed; the counts stay
  // pixel counts, which the writers divide.
  const auto x = DicomVoxelSpan(image.pixelSpacingX, image.columns, compression);
  const auto y = DicomVoxelSpan(image.pixelSpacingY, image.rows, compression);
  header.SetXMin(x[0]);
  header.SetXMax(x[1]);
  header.SetYMin(y[0]);
  header.SetYMax(y[1]);
  // The slice location is the middle of the slice: at 10 with a thickness of 5 it spans 7.5 to
  // 12.5.
  header.SetZMin(image.sliceLocation - 0.5 * image.sliceThickness);
  header.SetZMax(image.sliceLocation + 0.5 * image.sliceThickness);
  header.SetMaterialNames(materials.Names());
  return header;
}

// Recognises the converter's own tables by comparing row-pointer addresses, never pixel contents,
// so a copy of a table counts as foreign.
std::optional<DicomVoxelWriter::Pixels> DicomConverter::PixelsAmong(
    const char* origin, const G4int* const* pixels) const
{
  if (pixels == nullptr) {
    DicomReport::Issue(origin, DicomCode::kNullArgument, FatalErrorInArgument,
                       "the pixel table is null: nothing is written");
    return std::nullopt;
  }
  const DicomPixelTable* own = nullptr;
  const DicomPixelTable* slice = source.Table();
  if (slice != nullptr && slice->RowPointers() == pixels) {
    own = slice;
  }
  for (const auto& table : stack.Tables()) {
    own = table->RowPointers() == pixels ? table.get() : own;
  }
  if (own == nullptr) {
    // A foreign array carries no size or value range, so it is passed on without a size check and
    // its dimensions are the caller's responsibility.
    return DicomVoxelWriter::Pixels{pixels, std::nullopt};
  }
  // A kept table may come from an earlier slice of another size, so it is measured against the
  // current slice's attributes.
  if (!FitsTheSlice(origin, *own)) {
    return std::nullopt;
  }
  return PixelsOf(*own);
}
