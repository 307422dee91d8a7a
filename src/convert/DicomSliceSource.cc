#include "convert/DicomSliceSource.hh"

#include <algorithm>
#include <utility>

#include "dicom/DicomFramePositions.hh"
#include "dicom/DicomPixelFormat.hh"
#include "dicom/DicomSliceChecks.hh"
#include "dicom/DicomSlicePlacement.hh"
#include "dicom/DicomSliceReader.hh"
#include "dicom/DicomSliceRefusal.hh"
#include "io/DicomInputFile.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// Bits Allocated as the file gives it (the kept value is 16-bit).
G4int BitsAllocatedOf(const DicomSliceAttributes& attributes, G4int kept)
{
  return attributes.bitsAllocated.value_or(kept);
}

// Every frame's own rescale (an Enhanced image's functional groups) must be
// numbers, or the image is refused as a whole.
G4bool FramesRescale(const G4String& fileName, const DicomFramePlan& plan)
{
  return std::all_of(plan.frames.begin(), plan.frames.end(),
                     [&fileName](const DicomSliceAttributes& frame) {
                       return RefuseRescale(fileName, frame).empty();
                     });
}
}  // namespace

void DicomSliceImage::Keep(const DicomSliceAttributes& attributes)
{
  // Sizes above 32767 are refused (DicomPixelFormat) before these are used.
  rows = static_cast<short>(attributes.rows.value_or(rows));
  columns = static_cast<short>(attributes.columns.value_or(columns));
  bitsAllocated = static_cast<short>(attributes.bitsAllocated.value_or(bitsAllocated));
  if (attributes.pixelSpacing) {
    pixelSpacingX = attributes.pixelSpacing->x;
    pixelSpacingY = attributes.pixelSpacing->y;
  }
  sliceThickness = attributes.sliceThickness.value_or(sliceThickness);
  sliceLocation = attributes.sliceLocation.value_or(sliceLocation);
  if (attributes.rescaleIntercept) {
    rescaleIntercept = attributes.rescaleIntercept->whole;
    rescaleInterceptValue = attributes.rescaleIntercept->decimal;
  }
  if (attributes.rescaleSlope) {
    rescaleSlope = attributes.rescaleSlope->whole;
    rescaleSlopeValue = attributes.rescaleSlope->decimal;
  }
}

DicomPixelReader::Image DicomSliceImage::ForReader() const
{
  return {rows,
          columns,
          bitsAllocated,
          littleEndian,
          {rescaleSlope, rescaleIntercept, rescaleSlopeValue, rescaleInterceptValue},
          sample};
}

DicomSliceSource::DicomSliceSource()
    : attributes(std::make_unique<DicomSliceAttributes>()),
      pixelReader(std::make_unique<DicomPixelReader>())
{
}

DicomSliceSource::~DicomSliceSource()
{
  table.reset();
}

// An allocation that fails while a slice is read (a size the checks let
// through that the machine can't hold) costs that slice only: what it took is
// given back as the failure unwinds, and the run goes on.
void DicomSliceSource::ReportOutOfMemory(const std::exception& failure)
{
  table.reset();
  framePlan.reset();
  G4ExceptionDescription description;
  description << fileName << ": there is not enough memory to read it (" << failure.what()
              << "): the slice is skipped";
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kOutOfMemory, FatalException, description);
}

DicomSliceSource::Outcome DicomSliceSource::Read(FILE* dicom, const G4String& name,
                                                 G4bool reuseArena)
{
  table.reset();
  framePlan.reset();
  fileName = name;
  return Guarded(Outcome::Skipped, [&] { return ReadSlice(dicom, reuseArena); });
}

DicomSliceSource::Outcome DicomSliceSource::ReadSlice(FILE* dicom, G4bool reuseArena)
{
  const DicomSliceReader::Result result = DicomSliceReader::Read(dicom);
  *attributes = result.attributes;
  image.implicitVR = result.framing.implicit;
  image.littleEndian = result.framing.little;
  image.Keep(result.attributes);
  image.sample = DicomPixelFormat::SampleOf(result.attributes, image.bitsAllocated);
  if (result.outcome != DicomSliceReader::Outcome::PixelData) {
    DicomSliceReader::Report(result, fileName);
    return DicomSliceReader::EndsTheRun(result.outcome) ? Outcome::Unframeable : Outcome::Skipped;
  }
  if (DicomFramePositions::IsMultiFrame(result.attributes)) {
    return ReadFirstFrame(result.PixelFile(dicom), result, reuseArena);
  }
  if (!RefuseSlice(fileName, result.attributes,
                   BitsAllocatedOf(result.attributes, image.bitsAllocated), anyModality)
           .empty()) {
    return Outcome::Skipped;
  }
  Place(result.attributes);
  TakeThicknessFromNeighbours(result.attributes);
  if (!CheckAttributes(result.attributes)) {
    return Outcome::Skipped;
  }
  // A deflated file's pixels are in its inflated data set.
  FILE* const pixels = result.PixelFile(dicom);
  if (result.Encapsulated()) {
    return ReadEncapsulatedData(pixels, reuseArena) ? Outcome::Read : Outcome::Skipped;
  }
  if (!DicomPixelReader::CheckElement(pixels, image.ForReader(), result.header.length,
                                      result.attributes.numberOfFrames, fileName) ||
      !ReadPixels(pixels, reuseArena)) {
    table.reset();
    return Outcome::Skipped;
  }
  return Outcome::Read;
}

// Frames that can't be placed are refused as a whole: the first alone, or
// frames stacked at one place, would not be the series.
DicomSliceSource::Outcome DicomSliceSource::ReadFirstFrame(FILE* dicom,
                                                           const DicomSliceReader::Result& result,
                                                           G4bool reuseArena)
{
  // The count is held against the pixel data before a frame is planned
  // (reading the fragments of compressed frames moves the file on).
  const long pixelBytes = DicomCFile::BytesLeft(dicom);
  if (!FramesFit(dicom, result, result.attributes.numberOfFrames.value_or(1))) {
    return Outcome::Skipped;
  }
  DicomFramePlan plan = DicomFramePositions::Plan(result.attributes, pixelBytes);
  // The first frame's attributes are those an Enhanced image has in its
  // functional groups only.
  const DicomSliceAttributes& judged =
      plan.refusal.empty() ? plan.frames.front() : result.attributes;
  if (!RefuseSlice(fileName, judged, BitsAllocatedOf(judged, image.bitsAllocated), anyModality)
           .empty()) {
    return Outcome::Skipped;
  }
  if (!plan.refusal.empty()) {
    G4ExceptionDescription description;
    description << fileName << " is a multi-frame image (Number of Frames (0028,0008) is "
                << result.attributes.numberOfFrames.value_or(1)
                << "), but where its frames lie is unknown: " << plan.refusal
                << "; the image is skipped";
    DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kMultiFramePixelData, FatalException,
                       description);
    return Outcome::Skipped;
  }
  if (!FramesRescale(fileName, plan)) {
    return Outcome::Skipped;
  }
  plan.encapsulated = result.Encapsulated();
  plan.pixels = dicom;
  plan.inflated = result.inflated;
  plan.start = std::ftell(dicom);
  framePlan = std::make_unique<DicomFramePlan>(std::move(plan));
  ApplyFrame(0);
  if (!CheckAttributes(framePlan->frames.front()) || !ReadFrame(0, reuseArena)) {
    framePlan.reset();
    return Outcome::Skipped;
  }
  return Outcome::Read;
}

// Uncompressed frames are read from the file one at a time once it is
// known to hold them all; compressed ones are decoded one at a time from
// their fragments, read here.
G4bool DicomSliceSource::FramesFit(FILE* dicom, const DicomSliceReader::Result& result,
                                   G4int frameCount)
{
  if (!result.Encapsulated()) {
    return DicomPixelReader::CheckFrames(dicom, image.ForReader(), result.header.length, frameCount,
                                         fileName);
  }
  return pixelReader->ReadEncapsulatedFrames(
      dicom, image.ForReader(), CompressionOf(result.attributes), frameCount, fileName);
}

std::size_t DicomSliceSource::FrameCount() const
{
  return framePlan ? framePlan->frames.size() : 0;
}

void DicomSliceSource::EndFrames()
{
  framePlan.reset();
}

void DicomSliceSource::ApplyFrame(std::size_t frame)
{
  const DicomSliceAttributes& frameAttributes = framePlan->frames[frame];
  *attributes = frameAttributes;
  image.Keep(frameAttributes);
  image.sample = DicomPixelFormat::SampleOf(frameAttributes, image.bitsAllocated);
  Place(frameAttributes);
}

// Each frame's attributes stand for the file's; its pixels are read from
// where it starts (a frame of wider pixels than those read is not left at
// its end).
G4bool DicomSliceSource::ReadFrame(std::size_t frame, G4bool reuseArena)
{
  return Guarded(false, [&] { return ReadFrameOf(frame, reuseArena); });
}

G4bool DicomSliceSource::ReadFrameOf(std::size_t frame, G4bool reuseArena)
{
  if (frame > 0) {
    ApplyFrame(frame);
  }
  if (framePlan->encapsulated) {
    return DecodeFrame(frame, reuseArena);
  }
  FILE* const dicom = framePlan->pixels;
  const long start =
      static_cast<long>(framePlan->start + DicomPixelReader::FrameOffset(image.ForReader(), frame));
  if (std::ftell(dicom) != start && std::fseek(dicom, start, SEEK_SET) != 0) {
    G4ExceptionDescription description;
    description << fileName << ": frame " << frame + 1 << " can't be reached (at byte " << start
                << ")";
    DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kTruncatedPixelData, FatalException,
                       description);
    return false;
  }
  return ReadPixels(dicom, reuseArena);
}

// Per slice an oblique or tilted image is converted in its own axes, and
// said; a merged run refuses it.
void DicomSliceSource::Place(const DicomSliceAttributes& placed)
{
  const DicomSlicePlacement placement = PlaceSlice(placed);
  image.sliceLocation =
      ChooseSliceZ(fileName, placed, placement, image.sliceLocation, reversedLocations);
  notAxialReason = placement.notAxial;
  if (!merging) {
    WarnIfNotAxial(fileName, placement);
  }
}

void DicomSliceSource::TakeThicknessFromNeighbours(const DicomSliceAttributes& read)
{
  const DicomNeighbourSlices listed = std::move(neighbours);
  neighbours = {};
  thicknessFromNeighbours = false;
  if (merging || read.sliceThickness) {
    return;
  }
  const std::optional<DicomNeighbourThickness> taken =
      ThicknessFromNeighbours(image.sliceLocation, listed);
  if (!taken) {
    return;
  }
  image.sliceThickness = taken->thickness;
  thicknessFromNeighbours = true;
  const G4String description = fileName + " has no Slice Thickness (0018,0050): " + taken->said;
  DicomReport::Issue(DicomOrigin::kReadFile, DicomCode::kMissingAttribute, JustWarning,
                     description.c_str());
}

G4bool DicomSliceSource::CheckAttributes(const DicomSliceAttributes& checked) const
{
  return CheckSliceAttributes(
      fileName, checked,
      {image.rows, image.columns, image.bitsAllocated, image.pixelSpacingX, image.pixelSpacingY,
       image.sliceThickness, image.sliceLocation, merging || thicknessFromNeighbours});
}

void DicomSliceSource::TakeElement(unsigned int tag, const char* value)
{
  DicomSliceAttributes taken;
  DicomElementReader::Framing framing = Framing();
  taken.Take(tag, value, framing);
  image.implicitVR = framing.implicit;
  image.littleEndian = framing.little;
  image.Keep(taken);
  // The pixel format is that of the elements taken since the last file.
  DicomElementReader::Framing unchanged = framing;
  attributes->Take(tag, value, unchanged);
  image.sample = DicomPixelFormat::SampleOf(*attributes, image.bitsAllocated);
}

G4bool DicomSliceSource::ReadData(FILE* dicom, G4bool reuseArena)
{
  return Guarded(false, [&] { return ReadPixels(dicom, reuseArena); });
}

G4bool DicomSliceSource::ReadPixels(FILE* dicom, G4bool reuseArena)
{
  // The table of an earlier slice is replaced in any case; dropping it first
  // lets its memory hold the new one.
  table.reset();
  return pixelReader->Read(dicom, image.ForReader(), fileName, reuseArena, table);
}

G4bool DicomSliceSource::ReadEncapsulatedData(FILE* dicom, G4bool reuseArena)
{
  table.reset();
  return pixelReader->ReadEncapsulated(dicom, image.ForReader(), CompressionOf(*attributes),
                                       fileName, reuseArena, table);
}

// Each frame's attributes and rescale stand for the file's.
G4bool DicomSliceSource::DecodeFrame(std::size_t frame, G4bool reuseArena)
{
  table.reset();
  DicomPixelReader::Compression compression = CompressionOf(*attributes);
  compression.frames.reset();
  return pixelReader->DecodeFrame(frame, image.ForReader(), compression, fileName, reuseArena,
                                  table);
}

// The codec is told the sample the pixels are read with.
DicomPixelReader::Compression DicomSliceSource::CompressionOf(
    const DicomSliceAttributes& read) const
{
  return {read.transferSyntaxUID.value_or(""), image.sample.bitsStored,
          image.sample.isSigned ? 1 : 0, read.numberOfFrames};
}
