/*
 * Builds the bytes that go before the voxel values: text for MetaImage, a binary header made with
 * the nifti library for NIfTI-1. The values follow in the host's byte order, so the MetaImage text
 * names that order and the NIfTI header is copied out as it lies in memory. MetaImage keeps
 * DICOM's patient axes, while RasMatrix turns them for NIfTI. ValueBytes tells the writer how long
 * one value is and must agree with the element types both headers name.
 */
#include "volume/DicomVolumeHeaders.hh"

#include <nifti1_io.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace DicomVolumeHeaders
{
namespace
{
// A number in its shortest text that reads back to the same double.
std::string Shortest(double value)
{
  // The shortest text of a double takes at most 24 characters, so 32 are enough and to_chars can't
  // run out of room.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Blanks go between the numbers only: {0.5, 0.5, 2} gives "0.5 0.5 2". Voxel counts pass through
// double as well, which is exact up to 2 to the 53rd.
template <class Values>
std::string Words(const Values& values)
{
  std::string line;
  for (const auto value : values) {
    line += (line.empty() ? "" : " ") + Shortest(static_cast<double>(value));
  }
  return line;
}

// A new value type needs a case here, in NiftiDatatype and in ValueBytes; otherwise it falls to
// the 4-byte float at the end.
const char* MetaElementType(DicomVolumeValues::Type type)
{
  switch (type) {
    case DicomVolumeValues::Type::UInt8:
      return "MET_UCHAR";
    case DicomVolumeValues::Type::UInt16:
      return "MET_USHORT";
    case DicomVolumeValues::Type::Int32:
      return "MET_INT";
    case DicomVolumeValues::Type::Float32:
      break;
  }
  return "MET_FLOAT";
}

int NiftiDatatype(DicomVolumeValues::Type type)
{
  switch (type) {
    case DicomVolumeValues::Type::UInt8:
      return NIFTI_TYPE_UINT8;
    case DicomVolumeValues::Type::UInt16:
      return NIFTI_TYPE_UINT16;
    case DicomVolumeValues::Type::Int32:
      return NIFTI_TYPE_INT32;
    case DicomVolumeValues::Type::Float32:
      break;
  }
  return NIFTI_TYPE_FLOAT32;
}

// Looks at the byte of a 16-bit 1 that lies first in memory: it is 0 only if the high byte comes
// first.
bool HostIsBigEndian()
{
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 0;
}

// The grid's voxel-to-patient matrix in NIfTI's RAS axes: DICOM's patient x
// (towards the patient's left) and y (towards the back) point the other way.
mat44 RasMatrix(const DicomVolumeGeometry& geometry)
{
  const double flip[3] = {-1., -1., 1.};
  // Column by column: a step of one voxel along an axis is that axis' direction times its voxel
  // size. A row direction (1, 0, 0) with 0.5 mm voxels gives the first column (-0.5, 0, 0).
  const std::array<double, 3>* columns[3] = {&geometry.rowDirection, &geometry.columnDirection,
                                             &geometry.sliceDirection};
  mat44 matrix{};
  for (int i = 0; i < 3; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      // + 0: no negative zeros where a flipped cosine is 0.
      matrix.m[i][axis] =
          static_cast<float>(flip[i] * (*columns[axis])[i] * geometry.voxelSize[axis] + 0.);
    }
    // The last column is where voxel (0, 0, 0) has its centre: (-100, -120, 30) becomes (100, 120,
    // 30).
    matrix.m[i][3] = static_cast<float>(flip[i] * geometry.firstVoxelCentre[i] + 0.);
  }
  matrix.m[3][3] = 1.f;
  return matrix;
}

// The library allocates the image, so the library must free it; as a deleter this also happens
// when an exception passes.
struct NiftiImageFree
{
  void operator()(nifti_image* image) const { nifti_image_free(image); }
};

// Gives the same placement twice, as a full matrix (sform) and as a quaternion with offsets
// (qform), since readers differ in which they use. The image's dx, dy and dz must be set before
// the call.
void SetTransforms(nifti_image& image, const DicomVolumeGeometry& geometry)
{
  const mat44 matrix = RasMatrix(geometry);
  image.sform_code = NIFTI_XFORM_SCANNER_ANAT;
  image.sto_xyz = matrix;
  image.qform_code = NIFTI_XFORM_SCANNER_ANAT;
  // Only receive the sizes the library works out from the matrix; the image keeps those taken from
  // the geometry.
  float dx = 0.f, dy = 0.f, dz = 0.f;
  nifti_mat44_to_quatern(matrix, &image.quatern_b, &image.quatern_c, &image.quatern_d,
                         &image.qoffset_x, &image.qoffset_y, &image.qoffset_z, &dx, &dy, &dz,
                         &image.qfac);
  // Rebuilt from the quaternion, so that it is the matrix a reader gets from the stored fields.
  image.qto_xyz = nifti_quatern_to_mat44(image.quatern_b, image.quatern_c, image.quatern_d,
                                         image.qoffset_x, image.qoffset_y, image.qoffset_z,
                                         image.dx, image.dy, image.dz, image.qfac);
}
}  // namespace

std::size_t ValueBytes(DicomVolumeValues::Type type)
{
  switch (type) {
    case DicomVolumeValues::Type::UInt8:
      return 1;
    case DicomVolumeValues::Type::UInt16:
      return 2;
    case DicomVolumeValues::Type::Int32:
    case DicomVolumeValues::Type::Float32:
      break;
  }
  return 4;
}

// ElementDataFile must stay the last line: LOCAL says that the values begin right after its line
// break. TransformMatrix holds bare directions, as the voxel sizes have their own line.
std::string MetaImageHeader(const DicomVolumeGeometry& geometry, const DicomVolumeValues& values)
{
  std::string matrix = Words(geometry.rowDirection) + " " + Words(geometry.columnDirection) + " " +
                       Words(geometry.sliceDirection);
  return "ObjectType = Image\n"
         "NDims = 3\n"
         "BinaryData = True\n"
         "BinaryDataByteOrderMSB = " +
         std::string(HostIsBigEndian() ? "True" : "False") +
         "\n"
         "CompressedData = False\n"
         "TransformMatrix = " +
         matrix + "\nOffset = " + Words(geometry.firstVoxelCentre) +
         "\nCenterOfRotation = 0 0 0\nElementSpacing = " + Words(geometry.voxelSize) +
         "\nDimSize = " + Words(geometry.voxels) +
         "\nElementType = " + MetaElementType(values.type) + "\nElementDataFile = LOCAL\n";
}

std::string NiftiHeader(const DicomVolumeGeometry& geometry, const DicomVolumeValues& values)
{
  // The first entry is the number of dimensions; the unused ones are 1, not 0, as they count as
  // factors of the voxel total.
  int dims[8] = {3, 1, 1, 1, 1, 1, 1, 1};
  for (int axis = 0; axis < 3; ++axis) {
    // Fits, because GridProblem has already refused dimensions above the NIfTI limit.
    dims[axis + 1] = static_cast<int>(geometry.voxels[axis]);
  }
  // The 0 asks for no voxel storage; the image serves only to make the header.
  const std::unique_ptr<nifti_image, NiftiImageFree> image(
      nifti_make_new_nim(dims, NiftiDatatype(values.type), 0));
  if (!image) {
    throw std::bad_alloc();
  }
  // The library holds each size in two fields, and both are set so that they can't disagree.
  image->dx = image->pixdim[1] = static_cast<float>(geometry.voxelSize[0]);
  image->dy = image->pixdim[2] = static_cast<float>(geometry.voxelSize[1]);
  image->dz = image->pixdim[3] = static_cast<float>(geometry.voxelSize[2]);
  image->xyz_units = NIFTI_UNITS_MM;
  SetTransforms(*image, geometry);
  image->intent_code = values.labels ? NIFTI_INTENT_LABEL : NIFTI_INTENT_NONE;
  // One byte is left for the closing zero, so a longer description is cut.
  std::strncpy(image->descrip, values.description.c_str(), sizeof image->descrip - 1);
  image->nifti_type = NIFTI_FTYPE_NIFTI1_1;
  // The values start at byte 352: 348 of header and the 4 appended below.
  image->iname_offset = 352;
  const nifti_1_header header = nifti_convert_nim2nhdr(image.get());
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(4, '\0');  // no extension
  return bytes;
}
}  // namespace DicomVolumeHeaders
