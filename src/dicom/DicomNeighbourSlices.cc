#include "dicom/DicomNeighbourSlices.hh"

#include <cmath>
#include <cstdio>

#include "dicom/DicomSlicePlacement.hh"
#include "dicom/DicomSliceReader.hh"
#include "io/DicomInputFile.hh"

namespace
{
// The Z a conversion would give the slice in the file at `path`; unset when
// the file can't be read up to its Pixel Data or holds no place.
std::optional<G4double> PeekSliceZ(const std::string& path)
{
  const DicomCFile::Ptr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return std::nullopt;
  }
  const DicomSliceReader::Result read = DicomSliceReader::Read(file.get());
  if (read.outcome != DicomSliceReader::Outcome::PixelData) {
    return std::nullopt;
  }
  return SliceZOf(read.attributes, PlaceSlice(read.attributes));
}
}  // namespace

std::optional<DicomNeighbourThickness> ThicknessFromNeighbours(
    G4double z, const DicomNeighbourSlices& neighbours)
{
  G4double sum = 0.;
  G4int counted = 0;
  G4ExceptionDescription which;
  for (const std::optional<DicomNeighbourSlices::File>& file :
       {neighbours.before, neighbours.after}) {
    const std::optional<G4double> at = file ? PeekSliceZ(file->path) : std::nullopt;
    // Positions within rounding of its own are no distance.
    if (!at || !(std::abs(*at - z) > kSliceLocationTolerance)) {
      continue;
    }
    sum += std::abs(*at - z);
    which << (counted++ == 0 ? "" : ", ") << file->name << " at Z " << *at;
  }
  if (counted == 0) {
    return std::nullopt;
  }
  const G4double thickness = sum / counted;
  G4ExceptionDescription said;
  said << "its phantom is " << thickness << " mm thick, the "
       << (counted == 1 ? "distance to its neighbour" : "mean distance to its neighbours")
       << " in Data.dat (" << which.str() << ")";
  return DicomNeighbourThickness{thickness, said.str()};
}
