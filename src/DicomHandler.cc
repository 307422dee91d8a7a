// DicomHandler: the public face of the converter. Every member forwards to
// the parts of src/convert: the conversion run, the slice source, the merge
// stack and the phantom-file writer, which share one DicomConverter.
#include "DicomHandler.hh"

#include "DicomPhantomZSliceHeader.hh"
#include "DicomProcessEnd.hh"
#include "convert/DicomConversionRun.hh"
#include "convert/DicomConverter.hh"
#include "dicom/DicomElementReader.hh"
#include "io/DicomInputFile.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// CheckFileFormat ends the process where the run has always ended it: when
// "Data.dat" is missing, and at a slice whose elements can't be framed.
void EndProcessWhereTheRunMust(DicomConversionFailure failure)
{
  // Failures other than the two tested here fall through, so CheckFileFormat then returns normally
  // to its caller. The codes differ on purpose of telling the cases apart: 1 for the missing
  // driver file, -10 for a slice that can't be framed, the same -10 that ReadFile passes.
  if (failure == DicomConversionFailure::DriverFileMissing) {
    EndDicomProcess(1);
  }
  if (failure == DicomConversionFailure::DicomFraming) {
    EndDicomProcess(-10);
  }
}

// A member given a null pointer reads and writes nothing: the report names
// the member and the argument.
G4bool Given(const void* pointer, const char* origin, const char* argument)
{
  if (pointer != nullptr) {
    return true;
  }
  // Callers must leave on the false returned below and not count on the report to stop them: each
  // one dereferences or forwards the pointer right after this check.
  G4ExceptionDescription description;
  description << "the " << argument << " given is null: nothing is read or written";
  DicomReport::Issue(origin, DicomCode::kNullArgument, FatalErrorInArgument, description);
  return false;
}

// Skips nested content of a file in the framing given, from its position.
G4int SkipNestedIn(FILE* nested, DicomElementReader::Nested kind, std::uint32_t length,
                   DicomElementReader::Framing framing, const char* origin)
{
  // A null file gives 0, the same answer as a skip that fails, so a caller tells the two apart
  // only by the report.
  if (!Given(nested, origin, "file")) {
    return 0;
  }
  // The input and its reader are made anew for each call. What links one skip to the next is the
  // FILE itself and the framing passed in, which must be that of the file being skipped in.
  DicomInputFile input(nested);
  DicomElementReader reader(input);
  return reader.SkipNested(kind, length, framing, 1) ? 1 : 0;
}
}  // namespace

// The converter exists from construction on, which is why the members below dereference it without
// a null check. CheckFileFormat, the one member that replaces it, puts another in its place at
// once.
DicomHandler::DicomHandler() : converter(std::make_unique<DicomConverter>(std::string())) {}

// Defaulted here, after DicomConverter.hh is included: destroying an object through a unique_ptr
// needs its complete type.
DicomHandler::~DicomHandler() = default;

// ---------------------------------------------------------------------------
// The conversion run

DicomConversionReport DicomHandler::Convert(const DicomConversionOptions& options)
{
  // The handler's own converter is not passed on, so the getters below don't describe this run.
  // Its outcome, failure included, is in the report returned, and this member does not call
  // EndProcessWhereTheRunMust on it.
  return DicomConversionRun::Convert(options);
}

// Each run starts from the state of a new handler: what an earlier run or
// step left (materials, calibration, slice attributes, kept tables) would
// otherwise pile onto or stand in for what this folder gives.
void DicomHandler::CheckFileFormat()
{
  // Declared outside the guarded step, so that the failure can still be read after the lambda has
  // been left, even when memory ran out part way.
  DicomConversionReport report;
  // The run guards its own steps; this guards what is made for them.
  DicomReport::UnlessOutOfMemory(
      DicomOrigin::kConversionRun, [] { return G4String("setting up the conversion run"); },
      [this, &report] {
        // The new converter is made from the old one before the assignment frees the old one; if
        // making it throws, the handler keeps the converter it had. The run below must come after
        // this line, since it binds to the object the pointer holds now.
        converter = DicomConverter::ForNextRun(*converter);
        DicomReport::Tally tally(nullptr);
        DicomConversionRun(*converter, DicomConversionOptions{}, tally, report).Run();
      });
  // Called only after the lambda is left, when the run object and its tally are already destroyed,
  // because this call may end the process.
  EndProcessWhereTheRunMust(report.failure);
}

// ---------------------------------------------------------------------------
// DICOM reading

G4bool DicomHandler::ReadFile(FILE* dicom, const G4String& fileName)
{
  if (!Given(dicom, DicomOrigin::kReadFile, "file")) {
    return false;
  }
  // The source is told whether the merge stack holds pixel tables at this moment. ReadData passes
  // the same condition, so change the two together.
  const DicomSliceSource::Outcome read =
      converter->source.Read(dicom, fileName, !converter->stack.HoldsTables());
  // Three kinds of outcome meet here: an unframeable file ends the process as CheckFileFormat
  // would, a slice that was read gives true, and whatever else Read answers gives false.
  if (read == DicomSliceSource::Outcome::Unframeable) {
    EndDicomProcess(-10);
  }
  return read == DicomSliceSource::Outcome::Read;
}

void DicomHandler::GetInformation(const unsigned int& tag, const char* value)
{
  // The element goes to the same source that ReadFile uses and whose Image() the getters below
  // ask.
  converter->source.TakeElement(tag, value);
}

G4int DicomHandler::ReadData(FILE* dicom)
{
  if (!Given(dicom, DicomOrigin::kReadData, "file")) {
    return 0;
  }
  // Takes no file name and gives 1 or 0. Unlike ReadFile it has no outcome that ends the process:
  // a failure is just 0.
  return converter->source.ReadData(dicom, !converter->stack.HoldsTables()) ? 1 : 0;
}

G4int DicomHandler::read_defined_nested(FILE* nested, G4int nBytes)
{
  // DICOM lengths are unsigned 32-bit values, while this parameter is signed. The cast restores a
  // length above 2147483647 that arrived as a negative number: -2 becomes 4294967294. The framing
  // is the one the source holds now, so the file should be of the same encoding as the slice last
  // read.
  return SkipNestedIn(nested, DicomElementReader::Nested::DefinedSequence,
                      static_cast<std::uint32_t>(nBytes), converter->source.Framing(),
                      DicomOrigin::kReadDefinedNested);
}

G4int DicomHandler::read_undefined_nested(FILE* nested)
{
  // A sequence of undefined length has no byte count to give, so 0 only fills the parameter. In
  // DICOM such a sequence is closed by a sequence delimitation item, which is why the kind has to
  // be stated.
  return SkipNestedIn(nested, DicomElementReader::Nested::UndefinedSequence, 0,
                      converter->source.Framing(), DicomOrigin::kReadUndefinedNested);
}

G4int DicomHandler::read_undefined_item(FILE* nested)
{
  // An item of undefined length is closed by an item delimitation item, not by the sequence's, so
  // this kind can't be exchanged for UndefinedSequence.
  return SkipNestedIn(nested, DicomElementReader::Nested::UndefinedItem, 0,
                      converter->source.Framing(), DicomOrigin::kReadUndefinedItem);
}

// ---------------------------------------------------------------------------
// Calibration and materials

void DicomHandler::ReadPixel2Density()
{
  // What is loaded belongs to the current converter, the one Pixel2density asks. It serves members
  // called step by step; a later CheckFileFormat starts from a new handler's state instead.
  converter->LoadCalibration();
}

G4float DicomHandler::Pixel2density(G4int pixel) const
{
  return converter->calibration.Density(pixel);
}

void DicomHandler::ReadMaterialIndices(std::istream& finData)
{
  converter->ReadMaterialSection(finData);
}

unsigned int DicomHandler::GetMaterialIndex(G4float density) const
{
  // Looks in the same materials object that GetMaterialBounds exposes, so read the material
  // section before asking for an index.
  return converter->materials.IndexOf(density);
}

// ---------------------------------------------------------------------------
// Phantom files

void DicomHandler::WriteTextZSlice(const char* sliceName)
{
  // The check has to come before the guard: the label appends sliceName to a string, and a null
  // char pointer there is undefined behaviour. The label is a lambda, so its text is not built
  // before the guard is entered.
  if (Given(sliceName, DicomOrigin::kWriteTextZSlice, "slice name")) {
    DicomReport::UnlessOutOfMemory(
        DicomOrigin::kWriteTextZSlice,
        [sliceName] { return G4String("writing the text file of slice ") + sliceName; },
        [&] { converter->WriteSliceFiles(sliceName, DicomConverter::Pair::TextOnly); });
  }
}

void DicomHandler::WriteBinZSlice(const char* sliceName)
{
  if (Given(sliceName, DicomOrigin::kWriteBinZSlice, "slice name")) {
    DicomReport::UnlessOutOfMemory(
        DicomOrigin::kWriteBinZSlice,
        [sliceName] { return G4String("writing the binary file of slice ") + sliceName; },
        [&] { converter->WriteSliceFiles(sliceName, DicomConverter::Pair::BinaryOnly); });
  }
}

void DicomHandler::WriteTextAllSlices(const DicomPhantomZSliceHeader* dcmPZSH)
{
  // The lambda below dereferences the header, so a null one must be turned away first.
  if (Given(dcmPZSH, DicomOrigin::kWriteTextAllSlices, "merged header")) {
    DicomReport::UnlessOutOfMemory(
        DicomOrigin::kWriteTextAllSlices, [] { return G4String("writing ALL.tvox"); },
        [&] { converter->WriteMergedFiles(*dcmPZSH, DicomConverter::Pair::TextOnly); });
  }
}

void DicomHandler::WriteBinAllSlices(const DicomPhantomZSliceHeader* dcmPZSH)
{
  if (Given(dcmPZSH, DicomOrigin::kWriteBinAllSlices, "merged header")) {
    DicomReport::UnlessOutOfMemory(
        DicomOrigin::kWriteBinAllSlices, [] { return G4String("writing ALL.tvoxb"); },
        [&] { converter->WriteMergedFiles(*dcmPZSH, DicomConverter::Pair::BinaryOnly); });
  }
}

void DicomHandler::WriteTextZSliceMaterialIndices(std::ostream& fout, const G4int* const* pixels)
{
  // A bare pointer to rows carries no row or column count. PixelsAmong therefore has to answer
  // with a table before anything is written, and the size comes from the converter's SliceGrid.
  // With no table the stream is left untouched.
  if (const auto table =
          converter->PixelsAmong(DicomOrigin::kWriteTextZSliceMaterialIndices, pixels)) {
    DicomReport::UnlessOutOfMemory(
        DicomOrigin::kWriteTextZSliceMaterialIndices,
        [] { return G4String("writing the material indices of a pixel table"); },
        [&] { converter->voxelWriter.WriteIndexTexts(fout, *table, converter->SliceGrid()); });
  }
}

void DicomHandler::WriteTextZSliceDensities(std::ostream& fout, const G4int* const* pixels)
{
  if (const auto table = converter->PixelsAmong(DicomOrigin::kWriteTextZSliceDensities, pixels)) {
    DicomReport::UnlessOutOfMemory(
        DicomOrigin::kWriteTextZSliceDensities,
        [] { return G4String("writing the densities of a pixel table"); },
        [&] { converter->voxelWriter.WriteDensityTexts(fout, *table, converter->SliceGrid()); });
  }
}

void DicomHandler::WriteBinZSliceMaterialIndices(FILE* fout, const G4int* const* pixels)
{
  // Checked before the pixels are looked up, so a null file gives one report and no more. The text
  // versions take a stream by reference and need no such check.
  if (!Given(fout, DicomOrigin::kWriteBinZSliceMaterialIndices, "file")) {
    return;
  }
  if (const auto table =
          converter->PixelsAmong(DicomOrigin::kWriteBinZSliceMaterialIndices, pixels)) {
    DicomReport::UnlessOutOfMemory(
        DicomOrigin::kWriteBinZSliceMaterialIndices,
        [] { return G4String("writing the material indices of a pixel table"); },
        [&] { converter->voxelWriter.WriteIndices(fout, *table, converter->SliceGrid()); });
  }
}

void DicomHandler::WriteBinZSliceDensities(FILE* fout, const G4int* const* pixels)
{
  if (!Given(fout, DicomOrigin::kWriteBinZSliceDensities, "file")) {
    return;
  }
  if (const auto table = converter->PixelsAmong(DicomOrigin::kWriteBinZSliceDensities, pixels)) {
    DicomReport::UnlessOutOfMemory(
        DicomOrigin::kWriteBinZSliceDensities,
        [] { return G4String("writing the densities of a pixel table"); },
        [&] { converter->voxelWriter.WriteDensities(fout, *table, converter->SliceGrid()); });
  }
}

// ---------------------------------------------------------------------------
// State of the slice last read, and of the runs

short DicomHandler::GetCompression() const
{
  // Held by the converter itself, unlike the image attributes below, which come from the source's
  // Image().
  return converter->compression;
}
G4int DicomHandler::GetSliceCount() const
{
  return converter->sliceCount;
}
short DicomHandler::GetRows() const
{
  return converter->source.Image().rows;
}
short DicomHandler::GetColumns() const
{
  return converter->source.Image().columns;
}
short DicomHandler::GetBitsAllocated() const
{
  return converter->source.Image().bitsAllocated;
}
G4double DicomHandler::GetPixelSpacingX() const
{
  return converter->source.Image().pixelSpacingX;
}
G4double DicomHandler::GetPixelSpacingY() const
{
  return converter->source.Image().pixelSpacingY;
}
G4double DicomHandler::GetSliceThickness() const
{
  return converter->source.Image().sliceThickness;
}
G4double DicomHandler::GetSliceLocation() const
{
  return converter->source.Image().sliceLocation;
}
G4int DicomHandler::GetRescaleIntercept() const
{
  return converter->source.Image().rescaleIntercept;
}
G4int DicomHandler::GetRescaleSlope() const
{
  return converter->source.Image().rescaleSlope;
}
G4bool DicomHandler::IsLittleEndian() const
{
  return converter->source.Image().littleEndian;
}
G4bool DicomHandler::IsImplicitVR() const
{
  return converter->source.Image().implicitVR;
}
G4bool DicomHandler::IsMergeZSlices() const
{
  return converter->mergeZSlices;
}
const DicomHandler::PixelTable* DicomHandler::GetPixelTable() const
{
  return converter->source.Table();
}
const std::map<G4float, G4String>& DicomHandler::GetMaterialBounds() const
{
  // This is a reference, not a copy. CheckFileFormat replaces the converter, so ask again after a
  // run instead of keeping it; the same goes for the pointer from GetPixelTable.
  return converter->materials.Bounds();
}
G4int DicomHandler::GetCalibrationPoints() const
{
  return converter->calibration.PointCount();
}
G4int DicomHandler::GetSlicesConverted() const
{
  return converter->slicesConverted;
}
G4long DicomHandler::GetVoxelsWritten() const
{
  return converter->voxelsWritten;
}
G4int DicomHandler::GetFilesWritten() const
{
  // Derived from the list of written paths rather than counted separately, so three paths in the
  // list give 3.
  return static_cast<G4int>(converter->writtenPaths.size());
}
