#include "DicomHandler.hh"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "DicomPhantomZSliceHeader.hh"
#include "DicomProcessEnd.hh"
#include "calibration/DicomDensityCalibration.hh"
#include "calibration/DicomMaterialBounds.hh"
#include "dicom/DicomElementReader.hh"
#include "dicom/DicomPixelReader.hh"
#include "dicom/DicomSliceAttributes.hh"
#include "dicom/DicomSliceChecks.hh"
#include "dicom/DicomSliceReader.hh"
#include "driver/DicomCalibrationFile.hh"
#include "driver/DicomDriverFile.hh"
#include "io/DicomInputFile.hh"
#include "io/DicomOutputFile.hh"
#include "phantom/DicomPhantomHead.hh"
#include "phantom/DicomVoxelWriter.hh"

namespace
{
const char* const kRunOrigin = "DicomHandler::CheckFileFormat";

using FilePtr = DicomCFile::Ptr;

// Skips nested content of a file in the framing given, from its position.
G4int SkipNestedIn(FILE* nested, DicomElementReader::Nested kind, std::uint32_t length,
                   DicomElementReader::Framing framing)
{
  DicomInputFile input(nested);
  DicomElementReader reader(input);
  return reader.SkipNested(kind, length, framing, 1) ? 1 : 0;
}

using Tables = std::vector<std::unique_ptr<DicomHandler::PixelTable>>;

// A table of the converter's own, with the value range its read recorded.
DicomVoxelWriter::Pixels PixelsOf(const DicomHandler::PixelTable& table)
{
  if (!table.HasValueRange()) {
    return {table.RowPointers(), std::nullopt};
  }
  return {table.RowPointers(), DicomValueRange{table.GetLowestValue(), table.GetHighestValue()}};
}

// The pixels a writer was given: one of the converter's own tables (the
// slice's or a kept one), whose range is known, or any other.
DicomVoxelWriter::Pixels PixelsAmong(const G4int* const* pixels,
                                     const DicomHandler::PixelTable* slice, const Tables& kept)
{
  if (slice != nullptr && slice->RowPointers() == pixels) {
    return PixelsOf(*slice);
  }
  for (const auto& table : kept) {
    if (table->RowPointers() == pixels) {
      return PixelsOf(*table);
    }
  }
  return {pixels, std::nullopt};
}

DicomVoxelWriter::PixelsList PixelsOfAll(const Tables& kept)
{
  DicomVoxelWriter::PixelsList pixels;
  for (const auto& table : kept) {
    pixels.push_back(PixelsOf(*table));
  }
  return pixels;
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction

DicomHandler::DicomHandler()
    : compression(0),
      sliceCount(0),
      rows(0),
      columns(0),
      bitsAllocated(0),
      largestPixelValue(0),
      smallestPixelValue(0),
      pixelSpacingX(0.),
      pixelSpacingY(0.),
      sliceThickness(0.),
      sliceLocation(0.),
      rescaleIntercept(0),
      // DICOM implies the identity rescale when Rescale Slope is absent.
      rescaleSlope(1),
      littleEndian(true),
      implicitVR(false),
      pixelRepresentation(0),
      mergeZSlices(false),
      calibration(std::make_unique<DicomDensityCalibration>()),
      materials(std::make_unique<DicomMaterialBounds>()),
      voxelWriter(std::make_unique<DicomVoxelWriter>(*calibration, *materials)),
      pixelReader(std::make_unique<DicomPixelReader>()),
      rescaleInterceptValue(0.),
      rescaleSlopeValue(1.),
      slicesConverted(0),
      voxelsWritten(0),
      filesWritten(0)
{
  ReadPixel2Density();
}

// The tables go before the pixel reader, whose arena holds their values.
DicomHandler::~DicomHandler()
{
  sliceTables.clear();
  pixelTable.reset();
}

// ---------------------------------------------------------------------------
// The conversion run

void DicomHandler::CheckFileFormat()
{
  if (!ReadDriverFileFirstPass() || sliceCount <= 0) {
    return;
  }
  const FilePtr driver(std::fopen(DicomDriverFile::kFileName, "r"));
  if (!driver) {
    G4Exception(kRunOrigin, "Can't open Data.dat", FatalException,
                "Data.dat could not be opened again to read its slice names: no slice is read");
    return;
  }
  if (!ReadDriverNumbers(driver.get()) || !CheckCompression()) {
    return;
  }
  const char* merge = std::getenv("DICOM_MERGE_ZSLICES");
  mergeZSlices = merge != nullptr && std::strcmp(merge, "1") == 0;
  ConvertSlices(driver.get());
}

// First pass over "Data.dat", line by line: the two numbers, the slice-name
// lines, then the material section.
G4bool DicomHandler::ReadDriverFileFirstPass()
{
  std::ifstream checkData(DicomDriverFile::kFileName);
  if (!checkData.is_open()) {
    G4cerr << "\nTomoxel needs Data.dat :\n\tFirst line: number of image pixel for a "
           << "voxel (G4Box)\n\tSecond line: number of images (CT slices) to "
           << "read\n\tEach following line contains the name of a Dicom image except "
           << "for the .dcm extension\n"
           << std::flush;
    EndDicomProcess(1);
  }
  DicomDriverFile::Numbers numbers{compression, sliceCount};
  G4bool materialsRead = false;
  const G4bool read = DicomDriverFile::ReadFirstPass(checkData, numbers, *materials, materialsRead);
  compression = numbers.compression;
  sliceCount = numbers.sliceCount;
  if (materialsRead) {
    ForgetVoxelValues();
  }
  return read;
}

// Second pass, word by word: the two numbers again (the slice names follow).
G4bool DicomHandler::ReadDriverNumbers(FILE* driver)
{
  DicomDriverFile::Numbers numbers{compression, sliceCount};
  const G4bool read = DicomDriverFile::ReadNumbers(driver, numbers);
  compression = numbers.compression;
  sliceCount = numbers.sliceCount;
  return read;
}

// The voxel blocks need at least one pixel per voxel side.
G4bool DicomHandler::CheckCompression()
{
  if (compression >= 1) {
    return true;
  }
  G4ExceptionDescription description;
  description << "the compression factor in Data.dat is " << compression
              << ": it must be at least 1; nothing is written";
  G4Exception(kRunOrigin, "Bad compression factor", FatalErrorInArgument, description);
  return false;
}

void DicomHandler::ConvertSlices(FILE* driver)
{
  using DicomDriverFile::WordResult;
  DicomPhantomZSliceHeader merged;
  G4String sliceName;
  for (G4int i = 0; i < sliceCount; ++i) {
    const WordResult result = DicomDriverFile::NextSliceName(driver, sliceName);
    if (result != WordResult::Read) {
      G4ExceptionDescription description;
      if (result == WordResult::TooLong) {
        description << "slice name " << i + 1 << " in Data.dat is longer than "
                    << DicomDriverFile::kSliceNameLimit << " characters";
      }
      else {
        description << "Data.dat announces " << sliceCount << " slices but names only " << i;
      }
      G4Exception(kRunOrigin, "Bad Data.dat", FatalErrorInArgument, description);
      return;
    }
    ConvertOneSlice(sliceName, merged);
  }
  if (mergeZSlices) {
    WriteMergedFiles(merged);
  }
}

void DicomHandler::ConvertOneSlice(const G4String& sliceName, DicomPhantomZSliceHeader& merged)
{
  const G4String fileName = sliceName + ".dcm";
  const FilePtr dicom(std::fopen(fileName.c_str(), "rb"));
  G4cout << " ReadFile " << sliceName << G4endl;
  if (!dicom) {
    G4cout << "\nError opening file : " << fileName << G4endl;
    return;
  }
  if (!ReadFile(dicom.get(), fileName)) {
    return;
  }
  if (mergeZSlices) {
    KeepSliceForMerge(sliceName, merged);
    return;
  }
  const G4int filesBefore = filesWritten;
  WriteZSliceFiles(sliceName.c_str());
  if (filesWritten > filesBefore) {
    ++slicesConverted;
  }
  // The table is not read again once its files are written.
  pixelTable.reset();
}

DicomPhantomZSliceHeader DicomHandler::BuildSliceHeader() const
{
  DicomPhantomZSliceHeader header;
  header.SetVoxelsX(columns);
  header.SetVoxelsY(rows);
  header.SetVoxelsZ(1);
  header.SetXMin(-pixelSpacingX * columns * 0.5);
  header.SetXMax(columns * pixelSpacingX * 0.5);
  header.SetYMin(-pixelSpacingY * rows * 0.5);
  header.SetYMax(rows * pixelSpacingY * 0.5);
  header.SetZMin(sliceLocation - 0.5 * sliceThickness);
  header.SetZMax(sliceLocation + 0.5 * sliceThickness);
  header.SetMaterialNames(MaterialNames());
  return header;
}

void DicomHandler::KeepSliceForMerge(const G4String& sliceName, DicomPhantomZSliceHeader& merged)
{
  const DicomPhantomZSliceHeader header = BuildSliceHeader();
  if (sliceTables.empty()) {
    merged = header;
    sliceTables.push_back(std::move(pixelTable));
    return;
  }
  if (header.GetVoxelsX() != merged.GetVoxelsX() || header.GetVoxelsY() != merged.GetVoxelsY()) {
    // The writers apply one size to every kept table: a table of another size
    // would be read past its end. The sum is formed for its reports only.
    static_cast<void>(merged + header);
    G4ExceptionDescription description;
    description << "slice " << sliceName << " has " << rows << " rows and " << columns
                << " columns, the merged phantom " << merged.GetVoxelsY() << " rows and "
                << merged.GetVoxelsX() << " columns: the slice is left out of ALL.tvox and "
                << "ALL.tvoxb";
    G4Exception(kRunOrigin, "Slice left out of the merge", JustWarning, description);
    pixelTable.reset();
    return;
  }
  merged += header;
  sliceTables.push_back(std::move(pixelTable));
}

void DicomHandler::WriteMergedFiles(const DicomPhantomZSliceHeader& merged)
{
  if (sliceTables.empty()) {
    G4Exception(kRunOrigin, "No slice read", JustWarning,
                "no slice could be read: ALL.tvox and ALL.tvoxb are not written");
    return;
  }
  // A slice left out of the merge may have changed the current image size;
  // every kept table has the size of the merged header.
  columns = static_cast<short>(merged.GetVoxelsX());
  rows = static_cast<short>(merged.GetVoxelsY());
  const G4int filesBefore = filesWritten;
  WriteAllSlicesFiles(merged);
  if (filesWritten > filesBefore) {
    slicesConverted += static_cast<G4int>(sliceTables.size());
  }
  sliceTables.clear();
}

// ---------------------------------------------------------------------------
// DICOM element reader

G4bool DicomHandler::ReadFile(FILE* dicom, const G4String& fileName)
{
  pixelTable.reset();
  currentFileName = fileName;
  const DicomSliceReader::Result result = DicomSliceReader::Read(dicom);
  implicitVR = result.framing.implicit;
  littleEndian = result.framing.little;
  Keep(result.attributes);
  if (result.outcome != DicomSliceReader::Outcome::PixelData) {
    DicomSliceReader::Report(result, currentFileName);
    return false;
  }
  CheckSliceAttributes(
      currentFileName, result.attributes,
      {rows, columns, bitsAllocated, pixelSpacingX, pixelSpacingY, sliceThickness, sliceLocation});
  if (ReadData(dicom) == 0) {
    pixelTable.reset();
    return false;
  }
  return true;
}

// Where the file holds an attribute its value is used; the others keep the
// previous slice's (or the default).
void DicomHandler::Keep(const DicomSliceAttributes& attributes)
{
  rows = attributes.rows.value_or(rows);
  columns = attributes.columns.value_or(columns);
  bitsAllocated = attributes.bitsAllocated.value_or(bitsAllocated);
  pixelRepresentation = attributes.pixelRepresentation.value_or(pixelRepresentation);
  if (attributes.pixelSpacing) {
    pixelSpacingX = attributes.pixelSpacing->x;
    pixelSpacingY = attributes.pixelSpacing->y;
  }
  sliceThickness = attributes.sliceThickness.value_or(sliceThickness);
  sliceLocation = attributes.sliceLocation.value_or(sliceLocation);
  smallestPixelValue = attributes.smallestPixelValue.value_or(smallestPixelValue);
  largestPixelValue = attributes.largestPixelValue.value_or(largestPixelValue);
  if (attributes.rescaleIntercept) {
    rescaleIntercept = attributes.rescaleIntercept->whole;
    rescaleInterceptValue = attributes.rescaleIntercept->decimal;
  }
  if (attributes.rescaleSlope) {
    rescaleSlope = attributes.rescaleSlope->whole;
    rescaleSlopeValue = attributes.rescaleSlope->decimal;
  }
}

G4int DicomHandler::read_defined_nested(FILE* nested, G4int nBytes)
{
  return SkipNestedIn(nested, DicomElementReader::Nested::DefinedSequence,
                      static_cast<std::uint32_t>(nBytes), {implicitVR, littleEndian});
}

G4int DicomHandler::read_undefined_nested(FILE* nested)
{
  return SkipNestedIn(nested, DicomElementReader::Nested::UndefinedSequence, 0,
                      {implicitVR, littleEndian});
}

G4int DicomHandler::read_undefined_item(FILE* nested)
{
  return SkipNestedIn(nested, DicomElementReader::Nested::UndefinedItem, 0,
                      {implicitVR, littleEndian});
}

// ---------------------------------------------------------------------------
// Image attributes and pixel data

void DicomHandler::GetInformation(const unsigned int& tag, const char* value)
{
  DicomSliceAttributes attributes;
  DicomElementReader::Framing framing{implicitVR, littleEndian};
  attributes.Take(tag, value, framing);
  implicitVR = framing.implicit;
  littleEndian = framing.little;
  Keep(attributes);
}

G4int DicomHandler::ReadData(FILE* dicom)
{
  // The table of an earlier slice is replaced in any case; dropping it first
  // lets its memory hold the new one.
  pixelTable.reset();
  const DicomPixelReader::Image image{
      rows,
      columns,
      bitsAllocated,
      littleEndian,
      {rescaleSlope, rescaleIntercept, rescaleSlopeValue, rescaleInterceptValue}};
  return pixelReader->Read(dicom, image, currentFileName, sliceTables.empty(), pixelTable) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CT-number to density calibration

void DicomHandler::ReadPixel2Density()
{
  DicomCalibrationFile::Load(*calibration);
  ForgetVoxelValues();
}

G4float DicomHandler::Pixel2density(G4int pixel) const
{
  return calibration->Density(pixel);
}

G4int DicomHandler::GetCalibrationPoints() const
{
  return calibration->PointCount();
}

// ---------------------------------------------------------------------------
// Density to material mapping

void DicomHandler::ReadMaterialIndices(std::istream& finData)
{
  if (DicomDriverFile::ReadMaterialSection(finData, *materials)) {
    ForgetVoxelValues();
  }
}

unsigned int DicomHandler::GetMaterialIndex(G4float density) const
{
  return materials->IndexOf(density);
}

const std::map<G4float, G4String>& DicomHandler::GetMaterialBounds() const
{
  return materials->Bounds();
}

std::vector<G4String> DicomHandler::MaterialNames() const
{
  return materials->Names();
}

// The value tables hold forms made with the calibration and the bounds.
void DicomHandler::ForgetVoxelValues()
{
  voxelWriter->ForgetValues();
}

// ---------------------------------------------------------------------------
// Phantom files

DicomSliceGrid DicomHandler::Grid() const
{
  return {rows, columns, compression};
}

void DicomHandler::WriteTextZSliceMaterialIndices(std::ostream& fout, const G4int* const* pixels)
{
  voxelWriter->WriteIndexTexts(fout, PixelsAmong(pixels, pixelTable.get(), sliceTables), Grid());
}

void DicomHandler::WriteTextZSliceDensities(std::ostream& fout, const G4int* const* pixels)
{
  voxelWriter->WriteDensityTexts(fout, PixelsAmong(pixels, pixelTable.get(), sliceTables), Grid());
}

void DicomHandler::WriteBinZSliceMaterialIndices(FILE* fout, const G4int* const* pixels)
{
  voxelWriter->WriteIndices(fout, PixelsAmong(pixels, pixelTable.get(), sliceTables), Grid());
}

void DicomHandler::WriteBinZSliceDensities(FILE* fout, const G4int* const* pixels)
{
  voxelWriter->WriteDensities(fout, PixelsAmong(pixels, pixelTable.get(), sliceTables), Grid());
}

// Writers called outside a run must still find what a run guarantees.
G4bool DicomHandler::CanWrite(const char* origin, G4bool needsTable) const
{
  if (compression < 1) {
    G4ExceptionDescription description;
    description << "the compression factor is " << compression
                << ": it must be at least 1; nothing is written";
    G4Exception(origin, "Bad compression factor", FatalErrorInArgument, description);
    return false;
  }
  if (needsTable && !pixelTable) {
    G4Exception(origin, "No pixel table", JustWarning,
                "no slice has been read: nothing is written");
    return false;
  }
  return true;
}

void DicomHandler::CountTextFile(const std::ostream& fout, std::size_t tables)
{
  if (fout) {
    ++filesWritten;
    voxelsWritten += Grid().VoxelsPerTable() * static_cast<G4long>(tables);
  }
}

template <class Write>
void DicomHandler::WriteTextFile(const G4String& fileName, std::size_t tables, Write write)
{
  DicomOutputFile::TextFile file(fileName);
  std::ostream& fout = file.Stream();
  G4cout << "### Writing of " << fileName << " ### " << G4endl;
  write(fout);
  fout.flush();
  CountTextFile(fout, tables);
}

FILE* DicomHandler::CreateBinaryFile(const G4String& fileName, const char* origin)
{
  FILE* fout = std::fopen(fileName.c_str(), "w+b");
  if (fout == nullptr) {
    G4ExceptionDescription description;
    description << "the binary phantom file " << fileName << " can't be created: nothing is "
                << "written to it";
    G4Exception(origin, "Can't create file", JustWarning, description);
    return nullptr;
  }
  ++filesWritten;
  return fout;
}

DicomPhantomHead DicomHandler::SliceHead(G4bool binary) const
{
  const DicomSlicePlace place{pixelSpacingX, pixelSpacingY, sliceLocation, sliceThickness};
  return binary ? DicomPhantomHead::SliceBinary(MaterialNames(), Grid(), place)
                : DicomPhantomHead::SliceText(MaterialNames(), Grid(), place);
}

void DicomHandler::WriteTextZSlice(const char* sliceName)
{
  if (!CanWrite("DicomHandler::WriteTextZSlice", true)) {
    return;
  }
  WriteTextFile(G4String(sliceName) + ".tvox", 1, [this](std::ostream& fout) {
    SliceHead(false).WriteText(fout);
    voxelWriter->WriteTextBlocks(fout, DicomVoxelWriter::PixelsList{PixelsOf(*pixelTable)}, Grid());
  });
}

void DicomHandler::WriteTextAllSlices(const DicomPhantomZSliceHeader* dcmPZSH)
{
  if (!CanWrite("DicomHandler::WriteTextAllSlices", false)) {
    return;
  }
  WriteTextFile("ALL.tvox", sliceTables.size(), [this, dcmPZSH](std::ostream& fout) {
    DicomPhantomHead::MergedText(*dcmPZSH, compression).WriteText(fout);
    voxelWriter->WriteTextBlocks(fout, PixelsOfAll(sliceTables), Grid());
  });
}

void DicomHandler::WriteBinZSlice(const char* sliceName)
{
  const char* origin = "DicomHandler::WriteBinZSlice";
  if (!CanWrite(origin, true)) {
    return;
  }
  const FilePtr fout(CreateBinaryFile(G4String(sliceName) + ".tvoxb", origin));
  if (!fout) {
    return;
  }
  SliceHead(true).WriteBinary(fout.get());
  voxelWriter->WriteBinaryBlocks(fout.get(), DicomVoxelWriter::PixelsList{PixelsOf(*pixelTable)},
                                 Grid());
}

void DicomHandler::WriteBinAllSlices(const DicomPhantomZSliceHeader* dcmPZSH)
{
  const char* origin = "DicomHandler::WriteBinAllSlices";
  if (!CanWrite(origin, false)) {
    return;
  }
  const FilePtr fout(CreateBinaryFile("ALL.tvoxb", origin));
  if (!fout) {
    return;
  }
  DicomPhantomHead::MergedBinary(*dcmPZSH, compression).WriteBinary(fout.get());
  voxelWriter->WriteBinaryBlocks(fout.get(), PixelsOfAll(sliceTables), Grid());
}

// The run's writers: the text file as WriteTextZSlice and WriteTextAllSlices
// write it, the binary file as WriteBinZSlice and WriteBinAllSlices do, both
// open at once so that every voxel's four forms can be put out in one pass.
void DicomHandler::WriteZSliceFiles(const char* sliceName)
{
  if (!CanWrite("DicomHandler::WriteTextZSlice", true)) {
    return;
  }
  WriteTextFile(G4String(sliceName) + ".tvox", 1, [this, sliceName](std::ostream& text) {
    SliceHead(false).WriteText(text);
    const FilePtr binary(
        CreateBinaryFile(G4String(sliceName) + ".tvoxb", "DicomHandler::WriteBinZSlice"));
    if (binary) {
      SliceHead(true).WriteBinary(binary.get());
    }
    voxelWriter->WriteBothFiles(text, binary.get(),
                                DicomVoxelWriter::PixelsList{PixelsOf(*pixelTable)}, Grid());
  });
}

void DicomHandler::WriteAllSlicesFiles(const DicomPhantomZSliceHeader& merged)
{
  if (!CanWrite("DicomHandler::WriteTextAllSlices", false)) {
    return;
  }
  WriteTextFile("ALL.tvox", sliceTables.size(), [this, &merged](std::ostream& text) {
    DicomPhantomHead::MergedText(merged, compression).WriteText(text);
    const FilePtr binary(CreateBinaryFile("ALL.tvoxb", "DicomHandler::WriteBinAllSlices"));
    if (binary) {
      DicomPhantomHead::MergedBinary(merged, compression).WriteBinary(binary.get());
    }
    voxelWriter->WriteBothFiles(text, binary.get(), PixelsOfAll(sliceTables), Grid());
  });
}
