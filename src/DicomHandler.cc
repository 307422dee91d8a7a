#include "DicomHandler.hh"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "DicomPhantomZSliceHeader.hh"
#include "DicomProcessEnd.hh"
#include "DicomVoxelWriting.hh"
#include "calibration/DicomDensityCalibration.hh"
#include "calibration/DicomMaterialBounds.hh"
#include "dicom/DicomElementReader.hh"
#include "dicom/DicomPixelDecoding.hh"
#include "dicom/DicomSliceAttributes.hh"
#include "dicom/DicomSliceChecks.hh"
#include "dicom/DicomSliceReader.hh"
#include "driver/DicomCalibrationFile.hh"
#include "driver/DicomDriverFile.hh"
#include "io/DicomInputFile.hh"
#include "io/DicomNumberFormat.hh"
#include "io/DicomNumberParsing.hh"
#include "io/DicomOutputFile.hh"
#include "io/DicomPixelArena.hh"

namespace
{
const char* const kRunOrigin = "DicomHandler::CheckFileFormat";
const char* const kReadOrigin = "DicomHandler::ReadFile";

constexpr std::size_t kMaterialNameWidth = 40;

using FilePtr = DicomCFile::Ptr;

// Skips nested content of a file in the framing given, from its position.
G4int SkipNestedIn(FILE* nested, DicomElementReader::Nested kind, std::uint32_t length,
                   DicomElementReader::Framing framing)
{
  DicomInputFile input(nested);
  DicomElementReader reader(input);
  return reader.SkipNested(kind, length, framing, 1) ? 1 : 0;
}

// sums[vx] += the c pixels of block vx of one pixel row, with wrapping.
template <G4int kC>
void AddBlockRowOf(const G4int* row, G4int c, std::size_t nx, std::uint32_t* sums)
{
  // kC > 0: the block width known when compiled, so that the inner loop unrolls.
  const auto width = static_cast<std::size_t>(kC > 0 ? kC : c);
  for (std::size_t vx = 0; vx < nx; ++vx) {
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < width; ++k) {
      sum += static_cast<std::uint32_t>(row[vx * width + k]);
    }
    sums[vx] += sum;
  }
}

void AddBlockRow(const G4int* row, G4int c, std::size_t nx, std::uint32_t* sums)
{
  switch (c) {
    case 2:
      AddBlockRowOf<2>(row, c, nx, sums);
      break;
    case 3:
      AddBlockRowOf<3>(row, c, nx, sums);
      break;
    case 4:
      AddBlockRowOf<4>(row, c, nx, sums);
      break;
    default:
      AddBlockRowOf<0>(row, c, nx, sums);
      break;
  }
}

// quotients[i] = sums[i] (as 32-bit signed integers) / divisor, truncated
// toward zero. An integer division costs tens of cycles a voxel; a division
// in double precision is as exact for divisors below 2^22: a quotient that is
// not whole lies at least 1/divisor from the nearest whole number, and the
// rounding of a quotient below 2^31 moves it by at most 2^-22.
void DivideTowardZero(const std::uint32_t* sums, std::size_t count, G4int divisor, G4int* quotients)
{
  constexpr G4int kExactDoubleDivisors = 1 << 22;
  if (divisor >= kExactDoubleDivisors) {
    for (std::size_t i = 0; i < count; ++i) {
      quotients[i] = static_cast<G4int>(sums[i]) / divisor;
    }
    return;
  }
  const auto d = static_cast<G4double>(divisor);
  for (std::size_t i = 0; i < count; ++i) {
    quotients[i] = static_cast<G4int>(static_cast<G4double>(static_cast<G4int>(sums[i])) / d);
  }
}

// The lowest and highest of the values seen; lowest > highest while none is.
struct ValueRange
{
  G4int lowest = std::numeric_limits<G4int>::max();
  G4int highest = std::numeric_limits<G4int>::min();

  // Eight lanes of running extremes, which the compiler keeps in vector
  // registers; the lanes are joined at the end.
  void Extend(const G4int* values, std::size_t count)
  {
    constexpr std::size_t kLanes = 8;
    G4int low[kLanes];
    G4int high[kLanes];
    std::fill(std::begin(low), std::end(low), lowest);
    std::fill(std::begin(high), std::end(high), highest);
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
      for (std::size_t k = 0; k < kLanes; ++k) {
        low[k] = std::min(low[k], values[i + k]);
        high[k] = std::max(high[k], values[i + k]);
      }
    }
    for (; i < count; ++i) {
      low[0] = std::min(low[0], values[i]);
      high[0] = std::max(high[0], values[i]);
    }
    lowest = *std::min_element(std::begin(low), std::end(low));
    highest = *std::max_element(std::begin(high), std::end(high));
  }
};

template <class Value>
void AppendBinary(std::vector<char>& bytes, Value value)
{
  const auto* first = reinterpret_cast<const char*>(&value);
  bytes.insert(bytes.end(), first, first + sizeof(Value));
}
}  // namespace

// ---------------------------------------------------------------------------
// Private helper types

// The per-value tables of the voxel writers, kept from block to block.
class DicomHandler::VoxelCache : public DicomVoxelWriting::ValueTable
{
};

DicomHandler::PixelTable::PixelTable(G4int nrows, G4int ncolumns)
    : nRows(nrows),
      nColumns(ncolumns),
      ownValues(static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncolumns)),
      rowPointers(static_cast<std::size_t>(nrows))
{
  for (std::size_t r = 0; r < rowPointers.size(); ++r) {
    rowPointers[r] = ownValues.data() + r * static_cast<std::size_t>(ncolumns);
  }
}

DicomHandler::PixelTable::PixelTable(G4int nrows, G4int ncolumns, G4int* storage)
    : nRows(nrows), nColumns(ncolumns), rowPointers(static_cast<std::size_t>(nrows))
{
  for (std::size_t r = 0; r < rowPointers.size(); ++r) {
    rowPointers[r] = storage + r * static_cast<std::size_t>(ncolumns);
  }
}

void DicomHandler::PixelTable::SetValueRange(G4int lowestValue, G4int highestValue)
{
  rangeKnown = true;
  lowest = lowestValue;
  highest = highestValue;
}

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
      rescaleInterceptValue(0.),
      rescaleSlopeValue(1.),
      slicesConverted(0),
      voxelsWritten(0),
      filesWritten(0)
{
  ReadPixel2Density();
}

// The tables go before the arena that holds their values.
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
  const std::size_t bytesPerPixel = bitsAllocated == 8 ? 1 : 2;
  if (!PixelDataFits(dicom, bytesPerPixel)) {
    return 0;
  }
  auto table = std::make_unique<PixelTable>(rows, columns, AllocatePixels());
  const std::size_t rowBytes = static_cast<std::size_t>(columns) * bytesPerPixel;
  pixelBytes.resize(rowBytes * static_cast<std::size_t>(rows));
  const std::size_t read = std::fread(pixelBytes.data(), 1, pixelBytes.size(), dicom);
  // Should the file still end early, the missing pixels are 0 (and reported).
  std::fill(pixelBytes.begin() + static_cast<std::ptrdiff_t>(read), pixelBytes.end(), 0);
  // 8-bit pixels are unsigned, 16-bit (and any other width) signed, in the
  // file's byte order; Pixel Representation is not consulted.
  DicomPixelDecoding::TableDecoder decoder(
      bitsAllocated, littleEndian,
      {rescaleSlope, rescaleIntercept, rescaleSlopeValue, rescaleInterceptValue});
  for (G4int r = 0; r < rows; ++r) {
    decoder.DecodeRow(pixelBytes.data() + static_cast<std::size_t>(r) * rowBytes, (*table)[r],
                      static_cast<std::size_t>(columns));
  }
  ValueRange range;
  if (!decoder.Extremes(range.lowest, range.highest)) {
    // A rescale that wraps: the extremes are those of the values themselves.
    for (G4int r = 0; r < rows; ++r) {
      range.Extend((*table)[r], static_cast<std::size_t>(columns));
    }
  }
  table->SetValueRange(range.lowest, range.highest);
  pixelTable = std::move(table);
  if (read < pixelBytes.size()) {
    ReportTruncatedPixels(pixelBytes.size() / bytesPerPixel, read / bytesPerPixel);
    return 0;
  }
  return 1;
}

// Storage for the pixels of the slice being read, not zeroed (every value is
// set). When no table is left, the arena's memory is used again.
G4int* DicomHandler::AllocatePixels()
{
  if (!pixelArena) {
    pixelArena = std::make_unique<DicomPixelArena>();
  }
  if (!pixelTable && sliceTables.empty()) {
    pixelArena->Reuse();
  }
  return pixelArena->Allocate(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
}

// No table is made that the file can't fill: the size comes from the file's
// own Rows and Columns, which a corrupt file may get wrong.
G4bool DicomHandler::PixelDataFits(FILE* dicom, std::size_t bytesPerPixel)
{
  if (rows < 0 || columns < 0) {
    G4ExceptionDescription description;
    description << currentFileName << ": Rows " << rows << " and Columns " << columns
                << " can't describe an image: the slice is skipped";
    G4Exception(kReadOrigin, "Bad image size", FatalException, description);
    return false;
  }
  const std::size_t needed = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  const long left = DicomCFile::BytesLeft(dicom);
  if (left >= 0 && needed * bytesPerPixel > static_cast<std::size_t>(left)) {
    ReportTruncatedPixels(needed, static_cast<std::size_t>(left) / bytesPerPixel);
    return false;
  }
  return true;
}

void DicomHandler::ReportTruncatedPixels(std::size_t needed, std::size_t available) const
{
  G4ExceptionDescription description;
  description << currentFileName << ": " << rows << " rows x " << columns << " columns need "
              << needed << " pixels, but the file holds only " << available
              << " after the Pixel Data tag: the slice is skipped";
  G4Exception(kReadOrigin, "Truncated pixel data", FatalException, description);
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
  if (voxelCache) {
    voxelCache->Clear();
  }
}

DicomHandler::VoxelCache& DicomHandler::Cache()
{
  if (!voxelCache) {
    voxelCache = std::make_unique<VoxelCache>();
  }
  return *voxelCache;
}

// ---------------------------------------------------------------------------
// Voxel compression and value streams

// What the voxel forms need from the converter for values its tables do not
// hold: a value's density and index, the material count, the density
// warning, and each form made afresh (with the warning where the material
// index is formed, as GetMaterialIndex raises it).
class DicomHandler::VoxelSource
{
 public:
  explicit VoxelSource(const DicomHandler& converter) : handler(converter) {}

  DicomVoxelWriting::VoxelValue Make(G4int value) const
  {
    const G4float density = handler.Pixel2density(value);
    return {density, handler.materials->FindIndex(density)};
  }
  std::size_t MaterialCount() const { return handler.materials->Count(); }
  void WarnDensity(G4float density) const { handler.materials->WarnAboveBounds(density); }

  char* PutIndexTextOf(char* cursor, G4int value) const
  {
    cursor = DicomNumberFormat::FormatUnsigned(IndexOf(value), cursor);
    *cursor++ = ' ';
    return cursor;
  }
  char* PutDensityTextOf(char* cursor, G4int value) const
  {
    cursor = DicomNumberFormat::FormatGeneral6(static_cast<G4double>(handler.Pixel2density(value)),
                                               cursor);
    *cursor++ = ' ';
    return cursor;
  }
  char* PutIndexOf(char* cursor, G4int value) const
  {
    return DicomVoxelWriting::PutBinary(cursor, static_cast<std::uint32_t>(IndexOf(value)));
  }
  char* PutDensityOf(char* cursor, G4int value) const
  {
    return DicomVoxelWriting::PutBinary(cursor, handler.Pixel2density(value));
  }

 private:
  unsigned int IndexOf(G4int value) const
  {
    return handler.GetMaterialIndex(handler.Pixel2density(value));
  }

  const DicomHandler& handler;
};

// Calls onRow(values, count) with the voxel values of every row block in
// voxel order (a pixel row itself with compression 1, else the averages of
// its whole compression x compression blocks), and onRowBlockEnd() after
// every row block, a partial last one included, whose pixels belong to no
// voxel.
template <class OnRow, class OnRowBlockEnd>
void DicomHandler::ForEachVoxelRow(const G4int* const* pixels, OnRow onRow,
                                   OnRowBlockEnd onRowBlockEnd) const
{
  const G4int c = compression;
  if (c < 1 || rows <= 0) {
    return;
  }
  const auto nx = static_cast<std::size_t>(std::max(columns / c, 0));
  if (c == 1) {
    for (G4int r = 0; r < rows; ++r) {
      onRow(pixels[r], nx);
      onRowBlockEnd();
    }
    return;
  }
  std::vector<std::uint32_t> sums(nx);
  std::vector<G4int> averages(nx);
  const G4int blockSize = c * c;
  for (G4int r0 = 0; r0 < rows; r0 += c) {
    if (r0 + c <= rows && nx > 0) {
      // The sums wrap as 32-bit signed integers would; wrapping addition
      // gives the same sum in any order.
      std::fill(sums.begin(), sums.end(), 0u);
      for (G4int r = r0; r < r0 + c; ++r) {
        AddBlockRow(pixels[r], c, nx, sums.data());
      }
      DivideTowardZero(sums.data(), nx, blockSize, averages.data());
      onRow(averages.data(), nx);
    }
    onRowBlockEnd();
  }
}

const DicomHandler::PixelTable* DicomHandler::OwnTable(const G4int* const* pixels) const
{
  if (pixelTable && pixelTable->RowPointers() == pixels) {
    return pixelTable.get();
  }
  for (const auto& table : sliceTables) {
    if (table->RowPointers() == pixels) {
      return table.get();
    }
  }
  return nullptr;
}

// Averages of whole blocks lie between the lowest and the highest pixel, so
// the range of the pixels read covers every voxel value. The converter's own
// tables know their range; the pixels of any other are looked through.
G4bool DicomHandler::HoldValuesOf(const G4int* const* pixels)
{
  ValueRange range;
  const PixelTable* own = OwnTable(pixels);
  if (own != nullptr && own->HasValueRange()) {
    range.lowest = own->GetLowestValue();
    range.highest = own->GetHighestValue();
  }
  else {
    for (G4int r = 0; r < rows; ++r) {
      range.Extend(pixels[r], static_cast<std::size_t>(std::max<G4int>(columns, 0)));
    }
  }
  const VoxelSource source(*this);
  return Cache().Hold(
      range.lowest, range.highest, [&source](G4int value) { return source.Make(value); },
      materials->Count());
}

template <class Sink, class PutRun>
void DicomHandler::WriteVoxelBlock(Sink sink, const G4int* const* pixels, G4bool lineBreakPerRow,
                                   PutRun putRun)
{
  using namespace DicomVoxelWriting;
  if (compression < 1 || rows <= 0) {
    return;
  }
  const G4bool held = HoldValuesOf(pixels);
  OutputBuffer<Sink> out(sink, outputStorage);
  const VoxelSource source(*this);
  const Forms<VoxelSource> forms(Cache(), source);
  ForEachVoxelRow(
      pixels,
      [&](const G4int* values, std::size_t count) {
        WriteInChunks(out, count, [&](char* cursor, std::size_t begin, std::size_t end) {
          return putRun(forms, held, cursor, values + begin, end - begin, begin);
        });
      },
      [&] {
        if (lineBreakPerRow) {
          out.Put('\n');
        }
      });
}

void DicomHandler::WriteTextZSliceMaterialIndices(std::ostream& fout, const G4int* const* pixels)
{
  WriteVoxelBlock(DicomVoxelWriting::StreamSink{&fout}, pixels, true,
                  [](const auto& forms, G4bool held, char* cursor, const G4int* values,
                     std::size_t count, std::size_t) {
                    return held ? forms.HeldIndexTexts(cursor, values, count)
                                : forms.FreshIndexTexts(cursor, values, count);
                  });
}

void DicomHandler::WriteTextZSliceDensities(std::ostream& fout, const G4int* const* pixels)
{
  WriteVoxelBlock(DicomVoxelWriting::StreamSink{&fout}, pixels, false,
                  [](const auto& forms, G4bool held, char* cursor, const G4int* values,
                     std::size_t count, std::size_t firstColumn) {
                    return held ? forms.HeldDensityTexts(cursor, values, count, firstColumn)
                                : forms.FreshDensityTexts(cursor, values, count, firstColumn);
                  });
}

void DicomHandler::WriteBinZSliceMaterialIndices(FILE* fout, const G4int* const* pixels)
{
  WriteVoxelBlock(DicomVoxelWriting::FileSink{fout}, pixels, false,
                  [](const auto& forms, G4bool held, char* cursor, const G4int* values,
                     std::size_t count, std::size_t) {
                    return held ? forms.HeldIndices(cursor, values, count)
                                : forms.FreshIndices(cursor, values, count);
                  });
}

void DicomHandler::WriteBinZSliceDensities(FILE* fout, const G4int* const* pixels)
{
  WriteVoxelBlock(DicomVoxelWriting::FileSink{fout}, pixels, false,
                  [](const auto& forms, G4bool held, char* cursor, const G4int* values,
                     std::size_t count, std::size_t) {
                    return held ? forms.HeldDensities(cursor, values, count)
                                : forms.FreshDensities(cursor, values, count);
                  });
}

// Blocks written together: a phantom file's two voxel blocks come from the
// same voxels, so one pass over them can put out both, each to its own place
// in the file. That needs the first block's size beforehand: known for the
// binary blocks (4 bytes a voxel) and for text indices of one digit each.
// Tables holding densities at or above the last bound (whose index block
// warns voxel by voxel) are written block after block, as are tables the
// value tables can't hold.

struct DicomHandler::BlockPlace
{
  int descriptor;
  std::uint64_t offset;
  // The block's size when another block follows it, else 0 (not checked).
  std::uint64_t size;
  // A line break after every row block (text material indices).
  G4bool lineBreakPerRow;
};

G4bool DicomHandler::CanWriteBlocksTogether(const TableList& tables, G4bool oneDigitIndexTexts)
{
  if (compression < 1 || rows <= 0) {
    return false;
  }
  for (const G4int* const* pixels : tables) {
    if (!HoldValuesOf(pixels)) {
      return false;
    }
  }
  const VoxelCache& cache = Cache();
  return !cache.HoldsOutOfRange() && (!oneDigitIndexTexts || cache.HoldsOneDigitIndices());
}

// Two bytes a voxel and a line break after every row block, a partial last
// one included.
std::uint64_t DicomHandler::OneDigitIndexTextSize() const
{
  const auto voxelsPerRow = static_cast<std::uint64_t>(std::max(columns / compression, 0));
  const auto wholeRowBlocks = static_cast<std::uint64_t>(rows / compression);
  const auto rowBlocks = static_cast<std::uint64_t>((rows + compression - 1) / compression);
  return 2 * voxelsPerRow * wholeRowBlocks + rowBlocks;
}

std::uint64_t DicomHandler::BinaryIndexBlockSize() const
{
  return sizeof(std::uint32_t) * static_cast<std::uint64_t>(std::max<G4long>(VoxelsPerTable(), 0));
}

template <std::size_t N, class PutRun>
G4bool DicomHandler::WriteBlocksTogether(const std::array<BlockPlace, N>& places,
                                         const TableList& tables, PutRun putRun,
                                         std::array<std::uint64_t, N>& ends)
{
  using namespace DicomVoxelWriting;
  bool failed = false;
  if (placedStorage.size() < N) {
    placedStorage.resize(N);
  }
  std::array<std::optional<OutputBuffer<PlacedSink>>, N> buffers;
  std::array<OutputBuffer<PlacedSink>*, N> outputs;
  for (std::size_t k = 0; k < N; ++k) {
    // Blocks of known size were allocated with their file's head; the
    // others are allocated write by write.
    const BlockPlace& place = places[k];
    buffers[k].emplace(PlacedSink{place.descriptor, place.offset, &failed, place.size == 0},
                       placedStorage[k]);
    outputs[k] = &*buffers[k];
  }
  const VoxelSource source(*this);
  const Forms<VoxelSource> forms(Cache(), source);
  for (const G4int* const* pixels : tables) {
    ForEachVoxelRow(
        pixels,
        [&](const G4int* values, std::size_t count) {
          WriteInChunksTogether(
              outputs, count,
              [&](std::array<char*, N>& cursors, std::size_t begin, std::size_t end) {
                putRun(forms, cursors, values + begin, end - begin, begin);
              });
        },
        [&] {
          for (std::size_t k = 0; k < N; ++k) {
            if (places[k].lineBreakPerRow) {
              outputs[k]->Put('\n');
            }
          }
        });
  }
  G4bool fits = true;
  for (std::size_t k = 0; k < N; ++k) {
    outputs[k]->Flush();
    ends[k] = outputs[k]->End();
    // A block of another size than announced would overlap the next one.
    fits = fits && (places[k].size == 0 || ends[k] == places[k].offset + places[k].size);
  }
  return !failed && fits;
}

namespace
{
// Where a text file's blocks go on: its descriptor and the end of its
// output, all collected output handed to it. The file's blocks from its
// start up to `knownBytes` past that end are allocated first, in one call,
// so that its head (still collected) is among them. False when the stream is
// not one of the converter's own files or has failed.
G4bool TextFilePlace(std::ostream& fout, std::uint64_t knownBytes,
                     DicomOutputFile::FileStreamBuf*& file, int& descriptor, std::uint64_t& offset)
{
  file = dynamic_cast<DicomOutputFile::FileStreamBuf*>(fout.rdbuf());
  if (file == nullptr || !fout) {
    return false;
  }
  const std::streamoff position = file->pubseekoff(0, std::ios_base::cur, std::ios_base::out);
  if (position < 0) {
    return false;
  }
  offset = static_cast<std::uint64_t>(position);
  DicomOutputFile::AllocateAhead(file->Descriptor(), 0,
                                 static_cast<std::size_t>(offset + knownBytes));
  descriptor = file->FlushToDescriptor();
  return descriptor >= 0;
}

// The same for a C standard I/O file.
G4bool BinaryFilePlace(FILE* fout, std::uint64_t knownBytes, int& descriptor, std::uint64_t& offset)
{
  const long position = std::ftell(fout);
  descriptor = fileno(fout);
  if (position < 0 || descriptor < 0) {
    return false;
  }
  offset = static_cast<std::uint64_t>(position);
  DicomOutputFile::AllocateAhead(descriptor, 0, static_cast<std::size_t>(offset + knownBytes));
  return std::fflush(fout) == 0;
}

// After blocks written together: the text stream goes on at its end (or is
// marked failed), the binary file at its end whatever came of the writes.
void ContinueTextFile(std::ostream& fout, DicomOutputFile::FileStreamBuf& file, G4bool written,
                      std::uint64_t end)
{
  if (!written || !file.ContinueAt(end)) {
    fout.setstate(std::ios_base::badbit);
  }
}

void ContinueBinaryFile(FILE* fout, std::uint64_t end)
{
  std::fseek(fout, static_cast<long>(end), SEEK_SET);
}
}  // namespace

G4bool DicomHandler::WriteTextBlocksTogether(std::ostream& fout, const TableList& tables)
{
  DicomOutputFile::FileStreamBuf* file = nullptr;
  int descriptor = -1;
  std::uint64_t offset = 0;
  const std::uint64_t indexSize = OneDigitIndexTextSize() * tables.size();
  if (!CanWriteBlocksTogether(tables, true) ||
      !TextFilePlace(fout, indexSize, file, descriptor, offset)) {
    return false;
  }
  std::array<std::uint64_t, 2> ends{};
  const G4bool written = WriteBlocksTogether<2>(
      {{{descriptor, offset, indexSize, true}, {descriptor, offset + indexSize, 0, false}}}, tables,
      [](const auto& forms, std::array<char*, 2>& cursors, const G4int* values, std::size_t count,
         std::size_t firstColumn) {
        forms.HeldOneDigitIndexAndDensityTexts(cursors[0], cursors[1], values, count, firstColumn);
      },
      ends);
  ContinueTextFile(fout, *file, written, ends[1]);
  return true;
}

G4bool DicomHandler::WriteBinBlocksTogether(FILE* fout, const TableList& tables)
{
  int descriptor = -1;
  std::uint64_t offset = 0;
  const std::uint64_t indexSize = BinaryIndexBlockSize() * tables.size();
  if (!CanWriteBlocksTogether(tables, false) ||
      !BinaryFilePlace(fout, 2 * indexSize, descriptor, offset)) {
    return false;
  }
  std::array<std::uint64_t, 2> ends{};
  WriteBlocksTogether<2>(
      {{{descriptor, offset, indexSize, false},
        {descriptor, offset + indexSize, indexSize, false}}},
      tables,
      [](const auto& forms, std::array<char*, 2>& cursors, const G4int* values, std::size_t count,
         std::size_t) { forms.HeldIndicesAndDensities(cursors[0], cursors[1], values, count); },
      ends);
  ContinueBinaryFile(fout, ends[1]);
  return true;
}

G4bool DicomHandler::WriteFourBlocksTogether(std::ostream& text, FILE* binary,
                                             const TableList& tables)
{
  DicomOutputFile::FileStreamBuf* file = nullptr;
  int textDescriptor = -1;
  std::uint64_t textOffset = 0;
  int binaryDescriptor = -1;
  std::uint64_t binaryOffset = 0;
  const std::uint64_t indexTextSize = OneDigitIndexTextSize() * tables.size();
  const std::uint64_t indexSize = BinaryIndexBlockSize() * tables.size();
  if (!CanWriteBlocksTogether(tables, true) ||
      !TextFilePlace(text, indexTextSize, file, textDescriptor, textOffset) ||
      !BinaryFilePlace(binary, 2 * indexSize, binaryDescriptor, binaryOffset)) {
    return false;
  }
  using Forms = DicomVoxelWriting::Forms<VoxelSource>;
  std::array<BlockPlace, 4> places{};
  places[Forms::kIndexText] = {textDescriptor, textOffset, indexTextSize, true};
  places[Forms::kDensityText] = {textDescriptor, textOffset + indexTextSize, 0, false};
  places[Forms::kIndex] = {binaryDescriptor, binaryOffset, indexSize, false};
  places[Forms::kDensity] = {binaryDescriptor, binaryOffset + indexSize, indexSize, false};
  std::array<std::uint64_t, 4> ends{};
  const G4bool written = WriteBlocksTogether<4>(
      places, tables,
      [](const auto& forms, std::array<char*, 4>& cursors, const G4int* values, std::size_t count,
         std::size_t firstColumn) { forms.HeldFourForms(cursors, values, count, firstColumn); },
      ends);
  ContinueTextFile(text, *file, written, ends[Forms::kDensityText]);
  ContinueBinaryFile(binary, ends[Forms::kDensity]);
  return true;
}

void DicomHandler::WriteTextBlocks(std::ostream& fout, const TableList& tables)
{
  if (WriteTextBlocksTogether(fout, tables)) {
    return;
  }
  for (const G4int* const* pixels : tables) {
    WriteTextZSliceMaterialIndices(fout, pixels);
  }
  for (const G4int* const* pixels : tables) {
    WriteTextZSliceDensities(fout, pixels);
  }
}

void DicomHandler::WriteBinBlocks(FILE* fout, const TableList& tables)
{
  if (WriteBinBlocksTogether(fout, tables)) {
    return;
  }
  for (const G4int* const* pixels : tables) {
    WriteBinZSliceMaterialIndices(fout, pixels);
  }
  for (const G4int* const* pixels : tables) {
    WriteBinZSliceDensities(fout, pixels);
  }
}

// The binary file may be missing (it could not be created): the text file's
// blocks are written all the same.
void DicomHandler::WriteBothFilesBlocks(std::ostream& text, FILE* binary, const TableList& tables)
{
  if (binary != nullptr && WriteFourBlocksTogether(text, binary, tables)) {
    return;
  }
  WriteTextBlocks(text, tables);
  if (binary != nullptr) {
    WriteBinBlocks(binary, tables);
  }
}

// ---------------------------------------------------------------------------
// Phantom files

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

DicomHandler::TableList DicomHandler::KeptTables() const
{
  TableList tables;
  for (const auto& table : sliceTables) {
    tables.push_back(table->RowPointers());
  }
  return tables;
}

G4long DicomHandler::VoxelsPerTable() const
{
  return G4long{columns / compression} * G4long{rows / compression};
}

void DicomHandler::WriteTextHead(std::ostream& fout, const std::vector<G4String>& names) const
{
  fout << names.size() << "\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    fout << i << " " << names[i] << "\n";
  }
}

void DicomHandler::CountTextFile(const std::ostream& fout, std::size_t tables)
{
  if (fout) {
    ++filesWritten;
    voxelsWritten += VoxelsPerTable() * static_cast<G4long>(tables);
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

void DicomHandler::WriteTextZSlice(const char* sliceName)
{
  if (!CanWrite("DicomHandler::WriteTextZSlice", true)) {
    return;
  }
  WriteTextFile(G4String(sliceName) + ".tvox", 1, [this](std::ostream& fout) {
    WriteTextZSliceHead(fout);
    WriteTextBlocks(fout, {pixelTable->RowPointers()});
  });
}

void DicomHandler::WriteTextZSliceHead(std::ostream& fout) const
{
  WriteTextHead(fout, MaterialNames());
  const G4double halfX = (pixelSpacingX * columns) / 2;
  const G4double halfY = (pixelSpacingY * rows) / 2;
  fout << columns / compression << " " << rows / compression << " 1 "
       << "\n";
  fout << -halfX << " " << halfX << "\n";
  fout << -halfY << " " << halfY << "\n";
  fout << sliceLocation - sliceThickness / 2 << " " << sliceLocation + sliceThickness / 2 << "\n";
}

void DicomHandler::WriteTextAllSlices(const DicomPhantomZSliceHeader* dcmPZSH)
{
  if (!CanWrite("DicomHandler::WriteTextAllSlices", false)) {
    return;
  }
  WriteTextFile("ALL.tvox", sliceTables.size(), [this, dcmPZSH](std::ostream& fout) {
    WriteTextAllSlicesHead(fout, *dcmPZSH);
    WriteTextBlocks(fout, KeptTables());
  });
}

void DicomHandler::WriteTextAllSlicesHead(std::ostream& fout,
                                          const DicomPhantomZSliceHeader& merged) const
{
  WriteTextHead(fout, merged.GetMaterialNames());
  fout << merged.GetVoxelsX() / compression << " " << merged.GetVoxelsY() / compression << " "
       << merged.GetVoxelsZ() << "\n";
  fout << merged.GetXMin() << " " << merged.GetXMax() << "\n";
  fout << merged.GetYMin() << " " << merged.GetYMax() << "\n";
  fout << merged.GetZMin() << " " << merged.GetZMax() << "\n";
}

// Material count, names cut or padded with blanks to 40 bytes, three voxel
// counts and six extents as floats: all in host byte order, in one write.
void DicomHandler::WriteBinHead(FILE* fout, const std::vector<G4String>& names,
                                const G4int counts[3], const G4double extents[6]) const
{
  std::vector<char> head;
  AppendBinary(head, static_cast<G4int>(names.size()));
  for (const G4String& name : names) {
    G4String padded = name.substr(0, kMaterialNameWidth);
    padded.resize(kMaterialNameWidth, ' ');
    head.insert(head.end(), padded.begin(), padded.end());
  }
  for (G4int i = 0; i < 3; ++i) {
    AppendBinary(head, counts[i]);
  }
  for (G4int i = 0; i < 6; ++i) {
    AppendBinary(head, static_cast<G4float>(extents[i]));
  }
  std::fwrite(head.data(), 1, head.size(), fout);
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
  WriteBinZSliceHead(fout.get());
  WriteBinBlocks(fout.get(), {pixelTable->RowPointers()});
}

void DicomHandler::WriteBinZSliceHead(FILE* fout) const
{
  // This file gives the row count first, unlike its text twin.
  const G4int counts[3] = {rows / compression, columns / compression, 1};
  const G4double halfX = (pixelSpacingX * columns) / 2;
  const G4double halfY = (pixelSpacingY * rows) / 2;
  const G4double extents[6] = {-halfX,
                               halfX,
                               -halfY,
                               halfY,
                               sliceLocation - sliceThickness / 2,
                               sliceLocation + sliceThickness / 2};
  WriteBinHead(fout, MaterialNames(), counts, extents);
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
  WriteBinAllSlicesHead(fout.get(), *dcmPZSH);
  WriteBinBlocks(fout.get(), KeptTables());
}

void DicomHandler::WriteBinAllSlicesHead(FILE* fout, const DicomPhantomZSliceHeader& merged) const
{
  const G4int nx = merged.GetVoxelsX();
  const G4int ny = merged.GetVoxelsY();
  const G4int nz = merged.GetVoxelsZ();
  const G4int counts[3] = {nx / compression, ny / compression, nz};
  // Half-widths from the header's own counts: the file is centred on zero
  // along all three axes.
  const G4double hX = (merged.GetXMax() - merged.GetXMin()) / nx * 0.5;
  const G4double hY = (merged.GetYMax() - merged.GetYMin()) / ny * 0.5;
  const G4double hZ = (merged.GetZMax() - merged.GetZMin()) / nz * 0.5;
  const G4double extents[6] = {-hX * nx, hX * nx, -hY * ny, hY * ny, -hZ * nz, hZ * nz};
  WriteBinHead(fout, merged.GetMaterialNames(), counts, extents);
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
    WriteTextZSliceHead(text);
    const FilePtr binary(
        CreateBinaryFile(G4String(sliceName) + ".tvoxb", "DicomHandler::WriteBinZSlice"));
    if (binary) {
      WriteBinZSliceHead(binary.get());
    }
    WriteBothFilesBlocks(text, binary.get(), {pixelTable->RowPointers()});
  });
}

void DicomHandler::WriteAllSlicesFiles(const DicomPhantomZSliceHeader& merged)
{
  if (!CanWrite("DicomHandler::WriteTextAllSlices", false)) {
    return;
  }
  WriteTextFile("ALL.tvox", sliceTables.size(), [this, &merged](std::ostream& text) {
    WriteTextAllSlicesHead(text, merged);
    const FilePtr binary(CreateBinaryFile("ALL.tvoxb", "DicomHandler::WriteBinAllSlices"));
    if (binary) {
      WriteBinAllSlicesHead(binary.get(), merged);
    }
    WriteBothFilesBlocks(text, binary.get(), KeptTables());
  });
}
