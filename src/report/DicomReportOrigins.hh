// The origins of the library's reports (the first argument of G4Exception),
// in one place: hosts match on them, so each is typed once. An origin names
// the member a host called, or the one it would have called, whichever part
// of the library makes the report.
#ifndef DicomReportOrigins_h
#define DicomReportOrigins_h 1

namespace DicomOrigin
{
// The conversion run and the reading of its slices.
constexpr const char* kConversionRun = "DicomHandler::CheckFileFormat";
constexpr const char* kReadFile = "DicomHandler::ReadFile";
constexpr const char* kReadPixel2Density = "DicomHandler::ReadPixel2Density";
constexpr const char* kReadMaterialIndices = "DicomHandler::ReadMaterialIndices";
constexpr const char* kGetMaterialIndex = "DicomHandler::GetMaterialIndex";
// The phantom files and their sidecars.
constexpr const char* kWriteTextZSlice = "DicomHandler::WriteTextZSlice";
constexpr const char* kWriteBinZSlice = "DicomHandler::WriteBinZSlice";
constexpr const char* kWriteTextAllSlices = "DicomHandler::WriteTextAllSlices";
constexpr const char* kWriteBinAllSlices = "DicomHandler::WriteBinAllSlices";
constexpr const char* kWriteSidecar = "DicomHandler::WriteSidecar";
// The head of a text phantom read back.
constexpr const char* kSliceHeaderReader = "DicomPhantomZSliceHeader::DicomPhantomZSliceHeader";
// The tissue materials of a material file.
constexpr const char* kDefineMaterials = "DefineDicomMaterials";
// The intersection commands and the sub-phantom file.
constexpr const char* kSetNewValue = "DicomIntersectVolume::SetNewValue";
constexpr const char* kGetWordsInString = "DicomIntersectVolume::GetWordsInString";
constexpr const char* kGetPhysicalVolumes = "DicomIntersectVolume::GetPhysicalVolumes";
constexpr const char* kGetLogicalVolumes = "DicomIntersectVolume::GetLogicalVolumes";
// Some logical-volume reports have always carried a trailing colon.
constexpr const char* kGetLogicalVolumesColon = "DicomIntersectVolume::GetLogicalVolumes:";
constexpr const char* kGetPhantomParam = "DicomIntersectVolume::GetPhantomParam";
constexpr const char* kIntersectPhantom = "DicomIntersectVolume::IntersectPhantom";
constexpr const char* kAllocateInsideFlags = "DicomIntersectVolume::AllocateInsideFlags";
constexpr const char* kWriteDensities = "DicomIntersectVolume::WriteDensities";
}  // namespace DicomOrigin

#endif
