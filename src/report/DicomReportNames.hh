// The origins and codes of the library's reports (the first two arguments
// of G4Exception), in one place: hosts match on them, so each is typed once.
// An origin names the member a host called, or the one it would have
// called, whichever part of the library makes the report. The codes keep
// the words (and the quirks) hosts have always seen.
#ifndef DicomReportNames_h
#define DicomReportNames_h 1

namespace DicomOrigin
{
// The conversion run and the reading of its slices.
constexpr const char* kConversionRun = "DicomHandler::CheckFileFormat";
constexpr const char* kReadFile = "DicomHandler::ReadFile";
constexpr const char* kReadData = "DicomHandler::ReadData";
constexpr const char* kReadDefinedNested = "DicomHandler::read_defined_nested";
constexpr const char* kReadUndefinedNested = "DicomHandler::read_undefined_nested";
constexpr const char* kReadUndefinedItem = "DicomHandler::read_undefined_item";
constexpr const char* kReadPixel2Density = "DicomHandler::ReadPixel2Density";
constexpr const char* kReadMaterialIndices = "DicomHandler::ReadMaterialIndices";
// A material section given in a file of its own (dicom-index --materials).
constexpr const char* kReadMaterialsFile = "ReadMaterialSection";
constexpr const char* kGetMaterialIndex = "DicomHandler::GetMaterialIndex";
// The phantom files and their sidecars.
constexpr const char* kWriteTextZSlice = "DicomHandler::WriteTextZSlice";
constexpr const char* kWriteBinZSlice = "DicomHandler::WriteBinZSlice";
constexpr const char* kWriteTextAllSlices = "DicomHandler::WriteTextAllSlices";
constexpr const char* kWriteBinAllSlices = "DicomHandler::WriteBinAllSlices";
// The voxel blocks of one pixel table, written by a host.
constexpr const char* kWriteTextZSliceMaterialIndices =
    "DicomHandler::WriteTextZSliceMaterialIndices";
constexpr const char* kWriteTextZSliceDensities = "DicomHandler::WriteTextZSliceDensities";
constexpr const char* kWriteBinZSliceMaterialIndices =
    "DicomHandler::WriteBinZSliceMaterialIndices";
constexpr const char* kWriteBinZSliceDensities = "DicomHandler::WriteBinZSliceDensities";
constexpr const char* kWriteSidecar = "DicomHandler::WriteSidecar";
// The head of a text phantom read back, and the merging of two.
constexpr const char* kSliceHeaderReader = "DicomPhantomZSliceHeader::DicomPhantomZSliceHeader";
constexpr const char* kSliceHeaderMerge = "DicomPhantomZSliceHeader::operator+";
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
// Volumes and dose grids on a phantom's voxels, out to viewers and planning systems.
constexpr const char* kWriteDicomVolume = "WriteDicomVolume";
constexpr const char* kWriteDicomRTDose = "WriteDicomRTDose";
constexpr const char* kReadDicomRTDose = "ReadDicomRTDose";
constexpr const char* kSumDicomDoseGrids = "SumDicomDoseGrids";
constexpr const char* kDoseScorer = "DicomDoseScorer";
// A phantom file read back into memory.
constexpr const char* kReadVoxelPhantom = "ReadDicomVoxelPhantom";
// The voxel geometry of a phantom placed in a Geant4 geometry.
constexpr const char* kBuildPhantomGeometry = "DicomPhantomGeometry::Build";
}  // namespace DicomOrigin

namespace DicomCode
{
constexpr const char* kBadCalibrationFile = "Bad calibration file";
constexpr const char* kBadCompressionFactor = "Bad compression factor";
constexpr const char* kBadDataDat = "Bad Data.dat";
constexpr const char* kBadImageSize = "Bad image size";
constexpr const char* kBadRescale = "Bad rescale";
constexpr const char* kBadMergedHeader = "Bad merged header";
constexpr const char* kBadVoxelCount = "Bad voxel count";
constexpr const char* kBadVoxelDensity = "Bad voxel density";
constexpr const char* kBadMaterialFile = "Bad material file";
constexpr const char* kBadMaterialSection = "Bad material section";
constexpr const char* kBadVolumeGrid = "Bad volume grid";
constexpr const char* kBadDoseGrid = "Bad dose grid";
constexpr const char* kDoseGridsDiffer = "Dose grids differ";
constexpr const char* kCalibrationFileMissing = "Calibration file missing";
constexpr const char* kCantCreateFile = "Can't create file";
constexpr const char* kCantOpenDataDat = "Can't open Data.dat";
constexpr const char* kCantWriteFile = "Can't write file";
constexpr const char* kColourImage = "Colour image";
constexpr const char* kCompressedPixelData = "Compressed pixel data";
constexpr const char* kDensityPastMaterials =
    "Density is bigger than maximum in density in 'Data.dat'file. It will result in too big "
    "material index";
constexpr const char* kError = "Error";
constexpr const char* kErrorInCapitals = "ERROR";
constexpr const char* kErrorOpeningFile = "Error opening file";
constexpr const char* kLossyCompressedPixelData = "Lossy compressed pixel data";
constexpr const char* kMaterialDefinedDifferently = "Material defined differently";
constexpr const char* kMaterialFileMissing = "Material file missing";
constexpr const char* kMaterialNotBuilt =
    "A material is found in file that is not built in the C++ code";
constexpr const char* kMaterialSectionTooShort = "Material section too short";
constexpr const char* kMissingAttribute = "Missing attribute";
constexpr const char* kMissingUID = "Missing UID";
constexpr const char* kMultiFramePixelData = "Multi-frame pixel data";
constexpr const char* kNoPixelSpacing = "No pixel spacing";
constexpr const char* kNoPixelTable = "No pixel table";
constexpr const char* kNoSliceRead = "No slice read";
constexpr const char* kNoSuchMaterial = "No such material";
constexpr const char* kNotACTSlice = "Not a CT slice";
constexpr const char* kNotADicomFile = "Not a DICOM file";
constexpr const char* kNotAnRTDose = "Not an RT Dose";
constexpr const char* kNotARegularFile = "Not a regular file";
constexpr const char* kNullArgument = "Null argument";
constexpr const char* kOutOfMemory = "Out of memory";
constexpr const char* kPixelTableDoesNotFit = "Pixel table does not fit";
constexpr const char* kPixelsWiderThan16Bits = "Pixels wider than 16 bits";
constexpr const char* kRescaleOutOfRange = "Rescale out of range";
constexpr const char* kSequencesNestedTooDeeply = "Sequences nested too deeply";
constexpr const char* kSliceLeftOutOfTheMerge = "Slice left out of the merge";
constexpr const char* kSliceLocationDisagrees = "Slice Location disagrees";
constexpr const char* kSliceNameWithDcm = "Slice name with .dcm";
constexpr const char* kSliceNotAxial = "Slice not axial";
constexpr const char* kSlicesNotInZOrder = "Slices not in Z order";
constexpr const char* kSlicesUnevenlySpaced = "Slices unevenly spaced";
constexpr const char* kTooFewSolidParameters =
    " There must be at least 8 parameter: SOLID_TYPE POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z "
    "SOLID_PARAM_1 (SOLID_PARAM_2 ...)";
constexpr const char* kTruncatedPixelData = "Truncated pixel data";
constexpr const char* kUnexpectedEndOfFile = "Unexpected end of file";
constexpr const char* kUnreadablePixelFormat = "Unreadable pixel format";
constexpr const char* kUnusableGeometry = "Unusable geometry";
constexpr const char* kUnusualPixelWidth = "Unusual pixel width";
constexpr const char* kWrongArgument = "Wrong argument";
constexpr const char* kWrongNumberOfLogicalVolumesFound = "Wrong number of logical volumes found";
constexpr const char* kWrongNumberOfPhysicalVolumesFound = "Wrong number of physical volumes found";
}  // namespace DicomCode

#endif
