#include "DicomSliceInspection.hh"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dicom/DicomFramePositions.hh"
#include "dicom/DicomPixelReader.hh"
#include "dicom/DicomSliceReader.hh"
#include "dicom/DicomSliceRefusal.hh"
#include "io/DicomInputFile.hh"
#include "report/DicomScopedExceptionHandler.hh"

namespace
{
// Keeps the descriptions of the reports more serious than a warning made
// while one file is inspected, in place of passing them to the host's
// handler; the handler installed before is back when it is destroyed.
class FatalReportCollector : public DicomScopedExceptionHandler
{
 public:
  G4bool Notify(const char*, const char*, G4ExceptionSeverity severity,
                const char* description) override
  {
    if (severity != JustWarning && !firstFatal) {
      firstFatal = description;
    }
    return false;
  }

  // The first report more serious than a warning, if any.
  const std::optional<std::string>& FirstFatal() const { return firstFatal; }

 private:
  std::optional<std::string> firstFatal;
};

template <typename T>
std::optional<T> IfPositive(std::optional<T> value)
{
  return value && *value > 0 ? value : std::nullopt;
}

DicomSliceInspection Failed(DicomSliceInspection::Kind kind, std::string problem)
{
  DicomSliceInspection inspection;
  inspection.kind = kind;
  inspection.problem = std::move(problem);
  return inspection;
}

// A slice, with the attributes the file holds.
DicomSliceInspection Listed(const DicomSliceAttributes& read)
{
  DicomSliceInspection inspection;
  inspection.kind = DicomSliceInspection::Kind::Slice;
  DicomSliceSummary& slice = inspection.attributes;
  slice.rows = IfPositive<int>(read.rows);
  slice.columns = IfPositive<int>(read.columns);
  if (read.pixelSpacing) {
    slice.pixelSpacingX = IfPositive<double>(read.pixelSpacing->x);
    slice.pixelSpacingY = IfPositive<double>(read.pixelSpacing->y);
  }
  slice.sliceThickness = IfPositive(read.sliceThickness);
  slice.sliceLocation = read.sliceLocation;
  slice.imagePosition = read.imagePosition;
  slice.imageOrientation = read.imageOrientation;
  slice.seriesInstanceUID = read.seriesInstanceUID.value_or("");
  slice.studyInstanceUID = read.studyInstanceUID.value_or("");
  slice.frameOfReferenceUID = read.frameOfReferenceUID.value_or("");
  slice.modality = read.modality.value_or("");
  slice.seriesDescription = read.seriesDescription.value_or("");
  slice.imageType = read.imageType.value_or("");
  return inspection;
}

// Why a read that did not reach the pixels gives no slice.
DicomSliceInspection NotReadToPixels(const DicomSliceReader::Result& read,
                                     const std::string& fileName)
{
  using Outcome = DicomSliceReader::Outcome;
  using Kind = DicomSliceInspection::Kind;
  const std::string problem = DicomSliceReader::Describe(read, fileName);
  if (read.outcome == Outcome::NotDicom) {
    return Failed(Kind::NotDicom, problem);
  }
  if (read.outcome == Outcome::EndOfFile && !read.attributes.rows) {
    return Failed(Kind::NotImage, "it holds no image (no Pixel Data, no Rows)");
  }
  return Failed(Kind::Unusable, problem);
}

// The conversion's verdict on a slice read to its pixels (RefuseSlice's), on
// the attributes it judges: a multi-frame image's first frame (an Enhanced
// image has some only in its functional groups). Its Modality is no reason
// here: the listing chooses its series by Modality itself.
G4String ConversionRefusal(const DicomSliceAttributes& attributes, long pixelBytes)
{
  const G4int bits = attributes.bitsAllocated.value_or(0);
  if (DicomFramePositions::IsMultiFrame(attributes)) {
    const DicomFramePlan plan = DicomFramePositions::Plan(attributes, pixelBytes);
    if (plan.refusal.empty()) {
      return SliceRefusalReason(plan.frames.front(), bits, true);
    }
  }
  return SliceRefusalReason(attributes, bits, true);
}
}  // namespace

DicomSliceInspection InspectDicomSlice(const std::string& path, const std::string& fileName)
{
  using Kind = DicomSliceInspection::Kind;
  const FatalReportCollector reports;
  const DicomCFile::Ptr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return Failed(Kind::Unusable, std::string("it can't be opened: ") + std::strerror(errno));
  }
  const DicomSliceReader::Result read = DicomSliceReader::Read(file.get());
  if (read.outcome != DicomSliceReader::Outcome::PixelData) {
    return NotReadToPixels(read, fileName);
  }
  if (!read.attributes.rows) {
    return Failed(Kind::NotImage, "it holds no image (no Rows)");
  }
  const DicomSliceAttributes& attributes = read.attributes;
  // A slice the conversion refuses is left out, for the same reason.
  const G4String refusal =
      ConversionRefusal(attributes, DicomCFile::BytesLeft(read.PixelFile(file.get())));
  if (!refusal.empty()) {
    return Failed(Kind::Unusable, refusal);
  }
  // Compressed pixels are not decoded here (the slice reader has refused the
  // syntaxes the conversion can't decode): the slice is listed, once for all
  // its frames, and a damaged stream is the conversion's to report.
  if (read.Encapsulated()) {
    return Listed(attributes);
  }
  // The pixels are not read; the Pixel Data element is checked as the
  // conversion checks it (the converter's defaults stand in for attributes
  // the file lacks, as they do in a conversion's first slice).
  const DicomPixelReader::Image image{attributes.rows.value_or(0),
                                      attributes.columns.value_or(0),
                                      attributes.bitsAllocated.value_or(0),
                                      read.framing.little,
                                      {},
                                      {}};
  const G4int frames = attributes.numberOfFrames.value_or(1);
  const G4bool fits =
      frames > 1
          ? DicomPixelReader::CheckFrames(file.get(), image, read.header.length, frames, fileName)
          : DicomPixelReader::CheckElement(file.get(), image, read.header.length,
                                           attributes.numberOfFrames, fileName);
  if (!fits) {
    return Failed(Kind::Unusable,
                  reports.FirstFatal().value_or("its Pixel Data can't hold its image"));
  }
  return Listed(attributes);
}
