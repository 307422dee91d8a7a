#include "dicom/DicomPixelReader.hh"

#include <algorithm>
#include <utility>

#include "dicom/DicomValueRange.hh"
#include "io/DicomInputFile.hh"
#include "io/DicomPixelArena.hh"
#include "report/DicomReport.hh"

namespace
{
const char* const kReadOrigin = "DicomHandler::ReadFile";

void ReportTruncated(const DicomPixelReader::Image& image, const G4String& fileName,
                     std::size_t needed, std::size_t available)
{
  G4ExceptionDescription description;
  description << fileName << ": " << image.rows << " rows x " << image.columns << " columns need "
              << needed << " pixels, but the file holds only " << available
              << " after the Pixel Data tag: the slice is skipped";
  DicomReport::Issue(kReadOrigin, "Truncated pixel data", FatalException, description);
}
}  // namespace

DicomPixelReader::DicomPixelReader() = default;
DicomPixelReader::~DicomPixelReader() = default;

G4bool DicomPixelReader::Read(FILE* dicom, const Image& image, const G4String& fileName,
                              G4bool reuseArena, std::unique_ptr<DicomHandler::PixelTable>& into)
{
  const std::size_t bytesPerPixel = image.bitsAllocated == 8 ? 1 : 2;
  if (!Fits(dicom, image, bytesPerPixel, fileName)) {
    return false;
  }
  auto table = std::make_unique<DicomHandler::PixelTable>(image.rows, image.columns,
                                                          Allocate(image, reuseArena));
  const std::size_t rowBytes = static_cast<std::size_t>(image.columns) * bytesPerPixel;
  bytes.resize(rowBytes * static_cast<std::size_t>(image.rows));
  const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), dicom);
  // Should the file still end early, the missing pixels are 0 (and reported).
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(read), bytes.end(), 0);
  DicomPixelDecoding::TableDecoder decoder(image.bitsAllocated, image.littleEndian, image.rescale);
  for (G4int r = 0; r < image.rows; ++r) {
    decoder.DecodeRow(bytes.data() + static_cast<std::size_t>(r) * rowBytes, (*table)[r],
                      static_cast<std::size_t>(image.columns));
  }
  DicomValueRange range;
  if (!decoder.Extremes(range.lowest, range.highest)) {
    // A rescale that wraps: the extremes are those of the values themselves.
    for (G4int r = 0; r < image.rows; ++r) {
      range.Extend((*table)[r], static_cast<std::size_t>(image.columns));
    }
  }
  table->SetValueRange(range.lowest, range.highest);
  into = std::move(table);
  if (read < bytes.size()) {
    ReportTruncated(image, fileName, bytes.size() / bytesPerPixel, read / bytesPerPixel);
    return false;
  }
  return true;
}

// Storage for the pixels, not zeroed (every value is set).
G4int* DicomPixelReader::Allocate(const Image& image, G4bool reuseArena)
{
  if (!arena) {
    arena = std::make_unique<DicomPixelArena>();
  }
  if (reuseArena) {
    arena->Reuse();
  }
  return arena->Allocate(static_cast<std::size_t>(image.rows) *
                         static_cast<std::size_t>(image.columns));
}

G4bool DicomPixelReader::Fits(FILE* dicom, const Image& image, std::size_t bytesPerPixel,
                              const G4String& fileName) const
{
  if (image.rows < 0 || image.columns < 0) {
    G4ExceptionDescription description;
    description << fileName << ": Rows " << image.rows << " and Columns " << image.columns
                << " can't describe an image: the slice is skipped";
    DicomReport::Issue(kReadOrigin, "Bad image size", FatalException, description);
    return false;
  }
  const std::size_t needed =
      static_cast<std::size_t>(image.rows) * static_cast<std::size_t>(image.columns);
  const long left = DicomCFile::BytesLeft(dicom);
  if (left >= 0 && needed * bytesPerPixel > static_cast<std::size_t>(left)) {
    ReportTruncated(image, fileName, needed, static_cast<std::size_t>(left) / bytesPerPixel);
    return false;
  }
  return true;
}
