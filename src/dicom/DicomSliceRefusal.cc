#include "dicom/DicomSliceRefusal.hh"

#include <string>

#include "dicom/DicomGeometryValues.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
struct Refusal
{
  const char* code;
  G4String description;
};

Refusal ModalityRefusal(const G4String& fileName, const G4String& modality)
{
  return {DicomCode::kNotACTSlice,
          fileName + ": its Modality (0008,0060) is " + modality +
              ", not CT, and the density calibration is a CT calibration: the slice is skipped "
              "(dicom-convert --any-modality converts it anyway)"};
}

Refusal WidthRefusal(const G4String& fileName, short bitsAllocated)
{
  return {DicomCode::kPixelsWiderThan16Bits,
          fileName + ": Bits Allocated (0028,0100) is " + std::to_string(bitsAllocated) +
              ": pixels of more than 16 bits (a dose grid's, for instance) can't be read as CT "
              "numbers: the slice is skipped"};
}

Refusal GeometryRefusal(const G4String& fileName, const G4String& why)
{
  return {DicomCode::kUnusableGeometry,
          fileName + ": " + why + ": its voxels can't be sized or placed, so the slice is skipped"};
}

Refusal SpacingRefusal(const G4String& fileName)
{
  return {DicomCode::kNoPixelSpacing,
          fileName +
              " has no Pixel Spacing (0028,0030): its voxels can't be given a size, "
              "so the slice is skipped"};
}
}  // namespace

G4bool ModalityMissing(const DicomSliceAttributes& attributes)
{
  return !attributes.modality || attributes.modality->empty();
}

G4String RefuseSlice(const G4String& fileName, const DicomSliceAttributes& attributes,
                     short bitsAllocated, G4bool anyModality)
{
  Refusal refusal{nullptr, {}};
  const G4String unusable = DicomGeometryValues::Unusable(attributes);
  if (!anyModality && !ModalityMissing(attributes) && *attributes.modality != "CT") {
    refusal = ModalityRefusal(fileName, *attributes.modality);
  }
  else if (bitsAllocated > 16) {
    refusal = WidthRefusal(fileName, bitsAllocated);
  }
  else if (!unusable.empty()) {
    refusal = GeometryRefusal(fileName, unusable);
  }
  else if (!attributes.pixelSpacing) {
    refusal = SpacingRefusal(fileName);
  }
  if (refusal.code != nullptr) {
    DicomReport::Issue(DicomOrigin::kReadFile, refusal.code, FatalException,
                       refusal.description.c_str());
  }
  return refusal.description;
}
