#include "sidecar/DicomSidecar.hh"

#include <nlohmann/json.hpp>
#include <utility>

#include "dicom/DicomSliceAttributes.hh"
#include "io/DicomOutputFile.hh"

namespace
{
using Json = nlohmann::ordered_json;

const char* const kFormat = "dicomphantom-sidecar";
constexpr int kVersion = 1;

template <class Value>
Json OrNull(const std::optional<Value>& value)
{
  return value ? Json(*value) : Json(nullptr);
}

// G4String is a class of its own in some Geant4 versions: written as the
// std::string it holds.
std::string Plain(const G4String& text)
{
  return text;
}

Json OrNull(const std::optional<G4String>& text)
{
  return text ? Json(Plain(*text)) : Json(nullptr);
}

// Three of the six Image Orientation values: the row direction (first) or
// the column direction.
Json Direction(const std::optional<std::array<G4double, 6>>& orientation, std::size_t first)
{
  if (!orientation) {
    return nullptr;
  }
  return Json::array({(*orientation)[first], (*orientation)[first + 1], (*orientation)[first + 2]});
}

Json SliceJson(const DicomSidecar::Slice& slice)
{
  return Json{{"file", Plain(slice.file)},
              {"sopInstanceUID", OrNull(slice.sopInstanceUID)},
              {"imagePosition", OrNull(slice.imagePosition)},
              {"z", slice.z},
              {"thickness", OrNull(slice.thickness)}};
}
}  // namespace

DicomSidecar::Slice DicomSidecar::Slice::Of(const G4String& file,
                                            const DicomSliceAttributes& attributes, G4double z,
                                            std::optional<G4double> thickness)
{
  Slice slice;
  slice.file = file;
  slice.sopInstanceUID = attributes.sopInstanceUID;
  slice.seriesInstanceUID = attributes.seriesInstanceUID;
  slice.studyInstanceUID = attributes.studyInstanceUID;
  slice.frameOfReferenceUID = attributes.frameOfReferenceUID;
  slice.modality = attributes.modality;
  slice.imagePosition = attributes.imagePosition;
  slice.imageOrientation = attributes.imageOrientation;
  slice.z = z;
  slice.thickness = thickness;
  return slice;
}

DicomSidecar::DicomSidecar(Phantom phantomWritten, std::vector<Slice> stacked)
    : phantom(std::move(phantomWritten)), slices(std::move(stacked))
{
}

// A voxel is the average of a block of compression x compression pixels, so
// its centre is half a block minus half a pixel past the first pixel's
// centre along both image directions. Along a row (the row direction) the
// pixels are Pixel Spacing's second value apart, down a column its first.
std::optional<std::array<G4double, 3>> DicomSidecar::FirstVoxelCentre() const
{
  if (slices.empty() || !slices.front().imagePosition) {
    return std::nullopt;
  }
  const std::array<G4double, 3> position = *slices.front().imagePosition;
  if (phantom.compression <= 1) {
    return position;
  }
  const auto& orientation = slices.front().imageOrientation;
  if (!orientation) {
    return std::nullopt;
  }
  const G4double half = 0.5 * (phantom.compression - 1);
  std::array<G4double, 3> centre{};
  for (std::size_t i = 0; i < 3; ++i) {
    centre[i] = position[i] + half * (phantom.pixelSpacingX * (*orientation)[i] +
                                      phantom.pixelSpacingY * (*orientation)[i + 3]);
  }
  return centre;
}

std::string DicomSidecar::Text() const
{
  const Slice* first = slices.empty() ? nullptr : &slices.front();
  const G4int f = phantom.compression;
  const G4double zSize = phantom.voxelsZ > 0 ? (phantom.zMax - phantom.zMin) / phantom.voxelsZ : 0.;
  std::vector<std::string> files(phantom.phantomFiles.begin(), phantom.phantomFiles.end());
  Json slicesJson = Json::array();
  for (const Slice& slice : slices) {
    slicesJson.push_back(SliceJson(slice));
  }
  const Json sidecar{
      {"format", kFormat},
      {"version", kVersion},
      {"phantomFiles", files},
      {"seriesInstanceUID", first ? OrNull(first->seriesInstanceUID) : Json(nullptr)},
      {"studyInstanceUID", first ? OrNull(first->studyInstanceUID) : Json(nullptr)},
      {"frameOfReferenceUID", first ? OrNull(first->frameOfReferenceUID) : Json(nullptr)},
      {"modality", first ? OrNull(first->modality) : Json(nullptr)},
      {"calibration",
       {{"file", Plain(phantom.calibrationFile)}, {"state", Plain(phantom.calibrationState)}}},
      {"compression", f},
      {"pixels", {{"columns", phantom.columns}, {"rows", phantom.rows}}},
      {"pixelSpacing", {phantom.pixelSpacingY, phantom.pixelSpacingX}},  // the file's order
      {"voxels", {phantom.columns / f, phantom.rows / f, phantom.voxelsZ}},
      {"voxelSize", {phantom.pixelSpacingX * f, phantom.pixelSpacingY * f, zSize}},
      {"sliceSpacing", OrNull(phantom.sliceSpacing)},
      {"firstVoxelCentre", OrNull(FirstVoxelCentre())},
      {"rowDirection", first ? Direction(first->imageOrientation, 0) : Json(nullptr)},
      {"columnDirection", first ? Direction(first->imageOrientation, 3) : Json(nullptr)},
      {"slices", slicesJson}};
  // Text attributes and slice names come from the files as bytes of any
  // character set (ISO 8859 is common): bytes that are not UTF-8 are
  // written as U+FFFD instead of failing the whole sidecar.
  return sidecar.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

DicomSidecar::Written DicomSidecar::Write(const std::string& path) const
{
  DicomOutputFile::TextFile file(path);
  Written result;
  result.created = file.IsOpen();
  file.Stream() << Text();
  result.written = file.Commit();
  if (!result.written) {
    result.reason = file.Reason();
  }
  return result;
}
