#include "dicom/DicomSliceRefusal.hh"

#include <optional>
#include <string>

#include "dicom/DicomGeometryValues.hh"
#include "dicom/DicomPixelFormat.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// Why a slice is refused, said of the file ("its Modality ...", "it has no
// Pixel Spacing ..."), and the report's description, which starts with the
// file's name as the converter has always said it.
struct Refusal
{
  const char* code = nullptr;
  G4String reason;

  // "it has ..." reads "NAME has ..."; any other reason follows "NAME: ".
  G4String Described(const G4String& fileName) const
  {
    const G4String it = "it ";
    return reason.rfind(it, 0) == 0 ? fileName + " " + reason.substr(it.size())
                                    : fileName + ": " + reason;
  }
};

Refusal ModalityRefusal(const G4String& modality)
{
  return {DicomCode::kNotACTSlice,
          "its Modality (0008,0060) is " + modality +
              ", not CT, and the density calibration is a CT calibration: the slice is skipped "
              "(dicom-convert --any-modality converts it anyway)"};
}

Refusal WidthRefusal(G4int bitsAllocated)
{
  return {DicomCode::kPixelsWiderThan16Bits,
          "Bits Allocated (0028,0100) is " + std::to_string(bitsAllocated) +
              ": pixels of more than 16 bits (a dose grid's, for instance) can't be read as CT "
              "numbers: the slice is skipped"};
}

Refusal FormatRefusal(const DicomSliceAttributes& attributes, G4int bitsAllocated)
{
  const DicomPixelFormat::Fault fault = DicomPixelFormat::FaultOf(attributes, bitsAllocated);
  if (fault.code == nullptr) {
    return {};
  }
  return {fault.code, fault.text + ": the slice is skipped"};
}

// The first rescale term that is not a number, or a slope of 0.
Refusal RescaleRefusal(const DicomSliceAttributes& attributes)
{
  const struct
  {
    const char* name;
    const std::optional<DicomRescaleTerm>& term;
  } terms[] = {{"Rescale Slope (0028,1053)", attributes.rescaleSlope},
               {"Rescale Intercept (0028,1052)", attributes.rescaleIntercept}};
  for (const auto& each : terms) {
    if (each.term && !each.term->number) {
      return {DicomCode::kBadRescale, G4String(each.name) + " is \"" + each.term->text +
                                          "\", not a finite decimal number: the slice is skipped"};
    }
  }
  if (attributes.rescaleSlope && attributes.rescaleSlope->decimal == 0.) {
    return {DicomCode::kBadRescale,
            "Rescale Slope (0028,1053) is \"" + attributes.rescaleSlope->text +
                "\": every pixel would have the intercept's CT number, so the slice is skipped"};
  }
  return {};
}

// What the pixels need: a format they are read in, a rescale of numbers.
Refusal ImageRefusal(const DicomSliceAttributes& attributes, G4int bitsAllocated)
{
  const Refusal format = FormatRefusal(attributes, bitsAllocated);
  return format.code != nullptr ? format : RescaleRefusal(attributes);
}

Refusal GeometryRefusal(const G4String& why)
{
  return {DicomCode::kUnusableGeometry,
          why + ": its voxels can't be sized or placed, so the slice is skipped"};
}

Refusal SpacingRefusal()
{
  return {DicomCode::kNoPixelSpacing,
          "it has no Pixel Spacing (0028,0030): its voxels can't be given a size, so the slice "
          "is skipped"};
}

Refusal FirstRefusal(const DicomSliceAttributes& attributes, G4int bitsAllocated,
                     G4bool anyModality)
{
  const G4String unusable = DicomGeometryValues::Unusable(attributes);
  if (!anyModality && !ModalityMissing(attributes) && *attributes.modality != "CT") {
    return ModalityRefusal(*attributes.modality);
  }
  if (bitsAllocated > 16) {
    return WidthRefusal(bitsAllocated);
  }
  if (const Refusal image = ImageRefusal(attributes, bitsAllocated); image.code != nullptr) {
    return image;
  }
  if (!unusable.empty()) {
    return GeometryRefusal(unusable);
  }
  if (!attributes.pixelSpacing) {
    return SpacingRefusal();
  }
  return {};
}

// A refusal reported, with its description; nothing for none.
G4String Reported(const G4String& fileName, const Refusal& refusal)
{
  if (refusal.code == nullptr) {
    return G4String();
  }
  const G4String description = refusal.Described(fileName);
  DicomReport::Issue(DicomOrigin::kReadFile, refusal.code, FatalException, description.c_str());
  return description;
}
}  // namespace

G4bool ModalityMissing(const DicomSliceAttributes& attributes)
{
  return !attributes.modality || attributes.modality->empty();
}

G4String RefuseSlice(const G4String& fileName, const DicomSliceAttributes& attributes,
                     G4int bitsAllocated, G4bool anyModality)
{
  return Reported(fileName, FirstRefusal(attributes, bitsAllocated, anyModality));
}

G4String RefuseRescale(const G4String& fileName, const DicomSliceAttributes& attributes)
{
  return Reported(fileName, RescaleRefusal(attributes));
}

G4String SliceRefusalReason(const DicomSliceAttributes& attributes, G4int bitsAllocated,
                            G4bool anyModality)
{
  return FirstRefusal(attributes, bitsAllocated, anyModality).reason;
}
