// A volume on a phantom's voxel grid written as an image file that viewers
// and registration tools read, placed in the DICOM patient frame:
//  - MetaImage (".mha"): a short text header (origin at the first voxel
//    centre, spacing, direction cosines as TransformMatrix, in DICOM's
//    patient axes, which are ITK's) followed by the raw voxels;
//  - NIfTI-1 (".nii", or gzip-compressed ".nii.gz"), its header made by
//    Debian's NIfTI library (nifti1_io): qform and sform in NIfTI's own
//    convention, whose x and y axes point the other way from DICOM's
//    (RAS against LPS), both with code "scanner anatomical".
// Voxels are written x fastest, then y, then z, little-endian, as the
// geometry header says. The file is written under a temporary name and
// renamed when complete; a failure is reported through G4Exception (origin
// "WriteDicomVolume", naming the file and the reason) and returns false.
#ifndef DicomVolumeFile_h
#define DicomVolumeFile_h 1

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "DicomPhantomExport.hh"
#include "DicomVolumeGeometry.hh"

enum class DicomVolumeFormat
{
  MetaImage,  // .mha
  Nifti,      // .nii
  NiftiGz     // .nii.gz
};

// "mha", "nii" or "nii.gz"; empty for any other word.
DICOM_PHANTOM_API std::optional<DicomVolumeFormat> DicomVolumeFormatNamed(const std::string& name);
// The file name ending of a format: ".mha", ".nii", ".nii.gz".
DICOM_PHANTOM_API const char* DicomVolumeFormatEnding(DicomVolumeFormat format);

// The voxels of a volume: `count` values (the geometry's VoxelCount) of one
// type, and, for labels (material indices, masks), that they are labels.
struct DicomVolumeValues
{
  enum class Type
  {
    UInt8,
    UInt16,
    Int32,
    Float32
  };
  Type type = Type::Float32;
  const void* data = nullptr;
  bool labels = false;  // NIfTI's intent "label"
  // A short description (NIfTI's descrip, at most 79 characters kept).
  std::string description;

  static DicomVolumeValues Of(const float* values) { return Typed(Type::Float32, values); }
  static DicomVolumeValues Of(const std::int32_t* values) { return Typed(Type::Int32, values); }
  static DicomVolumeValues Of(const std::uint16_t* values) { return Typed(Type::UInt16, values); }
  static DicomVolumeValues Of(const std::uint8_t* values) { return Typed(Type::UInt8, values); }
  static DicomVolumeValues Typed(Type type, const void* data)
  {
    DicomVolumeValues values;
    values.type = type;
    values.data = data;
    return values;
  }
};

DICOM_PHANTOM_API bool WriteDicomVolume(const std::string& path, DicomVolumeFormat format,
                                        const DicomVolumeGeometry& geometry,
                                        const DicomVolumeValues& values);

#endif
