/*
 * Writes a voxel grid to one file, as MetaImage or as NIfTI-1, plain or gzipped. WriteDicomVolume
 * checks the grid before it creates the output, builds the header in memory, writes it with the
 * voxel values right behind it, and commits the file last. For the gzipped format, header and
 * values go through one deflate stream. A failure at any of these checks is reported through
 * ReportVolume with the path, and the call returns false.
 */
#include "DicomVolumeFile.hh"

#include <zlib.h>

#include <cmath>
#include <vector>

#include "io/DicomOutputFile.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"
#include "volume/DicomVolumeHeaders.hh"

namespace
{
void ReportVolume(const char* code, const std::string& path, const std::string& what)
{
  G4ExceptionDescription description;
  description << "Volume file " << path << ": " << what;
  DicomReport::Issue(DicomOrigin::kWriteDicomVolume, code, FatalException, description);
}

// The length may be off by less than 0.001, which leaves room for rounded cosines: a length of
// 0.9995 passes, while (1, 1, 0) with 1.414 fails.
bool FiniteDirection(const std::array<double, 3>& direction)
{
  double length = 0.;
  for (const double cosine : direction) {
    if (!std::isfinite(cosine)) {
      return false;
    }
    length += cosine * cosine;
  }
  return std::fabs(std::sqrt(length) - 1.) < 1e-3;
}

// Why the grid can't be written in the format; empty when it can.
std::string GridProblem(DicomVolumeFormat format, const DicomVolumeGeometry& geometry,
                        const DicomVolumeValues& values)
{
  if (values.data == nullptr) {
    return "no voxel values given";
  }
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (geometry.voxels[axis] == 0) {
      return "no voxels along axis " + std::to_string(axis);
    }
    // NIfTI-1 keeps its dimensions in 16-bit fields; MetaImage writes them as text and needs no
    // such limit.
    if (format != DicomVolumeFormat::MetaImage &&
        geometry.voxels[axis] > DicomVolumeHeaders::kNiftiLargestDimension) {
      return std::to_string(geometry.voxels[axis]) + " voxels along axis " + std::to_string(axis) +
             ", more than NIfTI-1's " + std::to_string(DicomVolumeHeaders::kNiftiLargestDimension);
    }
    // "Not above 0" also catches a NaN size, which "at most 0" would let through.
    if (!(geometry.voxelSize[axis] > 0.) || !std::isfinite(geometry.voxelSize[axis]) ||
        !std::isfinite(geometry.firstVoxelCentre[axis])) {
      return "voxel size or first voxel centre not a finite positive size along axis " +
             std::to_string(axis);
    }
  }
  if (!FiniteDirection(geometry.rowDirection) || !FiniteDirection(geometry.columnDirection) ||
      !FiniteDirection(geometry.sliceDirection)) {
    return "a direction is not a unit vector";
  }
  return {};
}

// The whole file in one zlib gzip stream, written as it is deflated.
bool WriteGzip(DicomOutputFile::BinaryFile& file, const std::string& head, const void* data,
               std::size_t bytes)
{
  // Zeroed, so that zlib uses its own allocators. The 15 + 16 below asks for the largest window
  // and a gzip wrapper instead of zlib's own.
  z_stream stream{};
  // Level 1: viewers gain nothing from a smaller file that takes several
  // times as long to write.
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  std::vector<unsigned char> out(std::size_t{1} << 20);
  bool good = true;
  const auto deflateAll = [&](const void* input, std::size_t size, int flush) {
    const unsigned char* next = static_cast<const unsigned char*>(input);
    do {
      // avail_in is a 32-bit count, so input goes in pieces of at most 1 GiB: 2.5 GiB takes three,
      // of 1, 1 and 0.5.
      const std::size_t chunk = std::min<std::size_t>(size, std::size_t{1} << 30);
      stream.next_in = const_cast<unsigned char*>(next);
      stream.avail_in = static_cast<uInt>(chunk);
      next += chunk;
      size -= chunk;
      // The caller's flush goes with the last piece only; Z_FINISH any earlier would end the
      // stream with input still to come.
      const int mode = size == 0 ? flush : Z_NO_FLUSH;
      // A full output buffer may mean that more is waiting, so deflate is called again until it
      // leaves room.
      do {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, mode);
        good = good && file.Write(out.data(), out.size() - stream.avail_out);
      } while (good && stream.avail_out == 0);
    } while (good && size > 0);
  };
  // No flush here: the header's bytes may stay inside zlib and come out with the voxels, in the
  // same stream.
  deflateAll(head.data(), head.size(), Z_NO_FLUSH);
  deflateAll(data, bytes, Z_FINISH);
  // Reached after a failed write too, so zlib's memory is released either way.
  deflateEnd(&stream);
  return good;
}
}  // namespace

// Takes the ending without its dot and in lower case; "MHA" or ".mha" gives no format.
std::optional<DicomVolumeFormat> DicomVolumeFormatNamed(const std::string& name)
{
  if (name == "mha") {
    return DicomVolumeFormat::MetaImage;
  }
  if (name == "nii") {
    return DicomVolumeFormat::Nifti;
  }
  if (name == "nii.gz") {
    return DicomVolumeFormat::NiftiGz;
  }
  return std::nullopt;
}

const char* DicomVolumeFormatEnding(DicomVolumeFormat format)
{
  switch (format) {
    case DicomVolumeFormat::MetaImage:
      return ".mha";
    case DicomVolumeFormat::Nifti:
      return ".nii";
    case DicomVolumeFormat::NiftiGz:
      break;
  }
  return ".nii.gz";
}

bool WriteDicomVolume(const std::string& path, DicomVolumeFormat format,
                      const DicomVolumeGeometry& geometry, const DicomVolumeValues& values)
{
  const std::string problem = GridProblem(format, geometry, values);
  if (!problem.empty()) {
    ReportVolume(DicomCode::kBadVolumeGrid, path, problem);
    return false;
  }
  const std::string head = format == DicomVolumeFormat::MetaImage
                               ? DicomVolumeHeaders::MetaImageHeader(geometry, values)
                               : DicomVolumeHeaders::NiftiHeader(geometry, values);
  // The caller's buffer must hold this many bytes; GridProblem can only see whether the pointer is
  // null.
  const std::size_t bytes = geometry.VoxelCount() * DicomVolumeHeaders::ValueBytes(values.type);
  DicomOutputFile::BinaryFile file(path);
  if (file.Get() == nullptr) {
    ReportVolume(DicomCode::kCantCreateFile, path, file.Reason());
    return false;
  }
  const bool written = format == DicomVolumeFormat::NiftiGz
                           ? WriteGzip(file, head, values.data, bytes)
                           : file.Write(head.data(), head.size()) && file.Write(values.data, bytes);
  // Commit is tried only when everything was written, and its own failure counts as a failed
  // write.
  if (!written || !file.Commit()) {
    ReportVolume(DicomCode::kCantWriteFile, path, file.Reason());
    return false;
  }
  return true;
}
