#include "dicom/DicomSliceRefusal.hh"

#include <string>

#include "dicom/DicomGeometryValues.hh"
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

Refusal WidthRefusal(short bitsAllocated)
{
  return {DicomCode::kPixelsWiderThan16Bits,
          "Bits Allocated (0028,0100) is " + std::to_string(bitsAllocated) +
              ": pixels of more than 16 bits (a dose grid's, for instance) can't be read as CT "
              "numbers: the slice is skipped"};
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

Refusal FirstRefusal(const DicomSliceAttributes& attributes, short bitsAllocated,
                     G4bool anyModality)
{
  const G4String unusable = DicomGeometryValues::Unusable(attributes);
  if (!anyModality && !ModalityMissing(attributes) && *attributes.modality != "CT") {
    return ModalityRefusal(*attributes.modality);
  }
  if (bitsAllocated > 16) {
    return WidthRefusal(bitsAllocated);
  }
  if (!unusable.empty()) {
    return GeometryRefusal(unusable);
  }
  if (!attributes.pixelSpacing) {
    return SpacingRefusal();
  }
  return {};
}
}  // namespace

G4bool ModalityMissing(const DicomSliceAttributes& attributes)
{
  return !attributes.modality || attributes.modality->empty();
}

G4String RefuseSlice(const G4String& fileName, const DicomSliceAttributes& attributes,
                     short bitsAllocated, G4bool anyModality)
{
  const Refusal refusal = FirstRefusal(attributes, bitsAllocated, anyModality);
  if (refusal.code == nullptr) {
    return G4String();
  }
  const G4String description = refusal.Described(fileName);
  DicomReport::Issue(DicomOrigin::kReadFile, refusal.code, FatalException, description.c_str());
  return description;
}

G4String SliceRefusalReason(const DicomSliceAttributes& attributes, short bitsAllocated,
                            G4bool anyModality)
{
  return FirstRefusal(attributes, bitsAllocated, anyModality).reason;
}
