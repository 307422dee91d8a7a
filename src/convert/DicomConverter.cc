#include "convert/DicomConverter.hh"

#include <utility>

#include "driver/DicomCalibrationFile.hh"
#include "driver/DicomDriverFile.hh"
#include "phantom/DicomPhantomHead.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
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
    case DicomCalibrationState::Unusable:
      break;
  }
  return "unusable";
}
}  // namespace

DicomConverter::DicomConverter(std::string runFolder)
    : folder(std::move(runFolder)),
      voxelWriter(calibration, materials),
      stacked(folder, "ALL", voxelWriter),
      files(folder, voxelWriter)
{
  LoadCalibration();
}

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
  ForgetVoxelValues();
}

void DicomConverter::ReadMaterialSection(std::istream& section)
{
  if (DicomDriverFile::ReadMaterialSection(section, materials) ==
      DicomDriverFile::SectionResult::Read) {
    ForgetVoxelValues();
  }
}

G4bool DicomConverter::CanWrite(const char* origin, G4bool needsTable) const
{
  if (compression < 1) {
    G4ExceptionDescription description;
    description << "the compression factor is " << compression
                << ": it must be at least 1; nothing is written";
    DicomReport::Issue(origin, DicomCode::kBadCompressionFactor, FatalErrorInArgument, description);
    return false;
  }
  if (needsTable && source.Table() == nullptr) {
    DicomReport::Issue(origin, DicomCode::kNoPixelTable, JustWarning,
                       "no slice has been read: nothing is written");
    return false;
  }
  return true;
}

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
  const G4bool text = pair != Pair::BinaryOnly;
  if (!CanWrite(text ? DicomOrigin::kWriteTextZSlice : DicomOrigin::kWriteBinZSlice, true)) {
    return {};
  }
  const DicomSliceGrid grid = SliceGrid();
  const DicomSlicePlace place = source.Image().Place();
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
  if (!CanWrite(text ? DicomOrigin::kWriteTextAllSlices : DicomOrigin::kWriteBinAllSlices, false)) {
    return {};
  }
  const DicomPhantomHead textHead = DicomPhantomHead::MergedText(merged, compression);
  const DicomPhantomHead binaryHead = DicomPhantomHead::MergedBinary(merged, compression);
  DicomPhantomFileWriter::Files written = MergedFiles(
      merged, text ? &textHead : nullptr, pair != Pair::TextOnly ? &binaryHead : nullptr);
  for (const auto& table : stack.Tables()) {
    written.tables.push_back(PixelsOf(*table));
  }
  return Count(files.Write(written));
}

void DicomConverter::WriteStackedBlocks()
{
  stacked.Add(PixelsOf(*source.Table()), SliceGrid());
}

DicomFilesWritten DicomConverter::WriteStackedFiles(const DicomPhantomZSliceHeader& merged,
                                                    const std::vector<std::size_t>& order)
{
  const DicomPhantomHead textHead = DicomPhantomHead::MergedText(merged, compression);
  const DicomPhantomHead binaryHead = DicomPhantomHead::MergedBinary(merged, compression);
  return Count(files.WriteStacked(MergedFiles(merged, &textHead, &binaryHead), stacked, order));
}

DicomFilesWritten DicomConverter::WriteSidecar(const G4String& phantomName,
                                               const DicomPhantomZSliceHeader& header,
                                               std::vector<DicomSidecar::Slice> slices)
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
  header.SetZMin(image.sliceLocation - 0.5 * image.sliceThickness);
  header.SetZMax(image.sliceLocation + 0.5 * image.sliceThickness);
  header.SetMaterialNames(materials.Names());
  return header;
}

DicomVoxelWriter::Pixels DicomConverter::PixelsAmong(const G4int* const* pixels) const
{
  const DicomPixelTable* slice = source.Table();
  if (slice != nullptr && slice->RowPointers() == pixels) {
    return PixelsOf(*slice);
  }
  for (const auto& table : stack.Tables()) {
    if (table->RowPointers() == pixels) {
      return PixelsOf(*table);
    }
  }
  return {pixels, std::nullopt};
}
