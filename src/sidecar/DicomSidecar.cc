#include "sidecar/DicomSidecar.hh"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <utility>

#include "convert/DicomLayerSpacing.hh"
#include "dicom/DicomSliceAttributes.hh"
#include "io/DicomOutputFile.hh"
#include "phantom/DicomPhantomHead.hh"

namespace
{
using Json = nlohmann::ordered_json;

const char* const kFormat = "dicomphantom-sidecar";
constexpr int kVersion = 1;
// A sidecar is a few hundred bytes per slice: one far larger is not one.
constexpr std::uintmax_t kLargestSidecar = std::uintmax_t{256} << 20;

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
  const Slice& first = slices.front();
  const G4double alongNormal = phantom.firstLayerZ ? *phantom.firstLayerZ - first.z : 0.;
  std::array<G4double, 3> centre = *first.imagePosition;
  if (phantom.compression <= 1 && alongNormal == 0.) {
    return centre;
  }
  if (!first.imageOrientation) {
    return std::nullopt;
  }
  const std::array<G4double, 6>& o = *first.imageOrientation;
  const G4double half = 0.5 * (phantom.compression - 1);
  // The slice normal, row direction x column direction: the phantom's Z.
  const std::array<G4double, 3> normal{o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5],
                                       o[0] * o[4] - o[1] * o[3]};
  for (std::size_t i = 0; i < 3; ++i) {
    centre[i] += half * (phantom.pixelSpacingX * o[i] + phantom.pixelSpacingY * o[i + 3]) +
                 alongNormal * normal[i];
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
       {{"file", Plain(phantom.calibrationFile)},
        {"state", Plain(phantom.calibrationState)},
        {"clamped", phantom.clamped}}},
      {"outsideFieldOfView",
       {{"material", Plain(phantom.paddingMaterial)}, {"density", phantom.paddingDensity}}},
      {"compression", f},
      {"pixels", {{"columns", phantom.columns}, {"rows", phantom.rows}}},
      {"pixelSpacing", {phantom.pixelSpacingY, phantom.pixelSpacingX}},  // the file's order
      {"voxels", {phantom.columns / f, phantom.rows / f, phantom.voxelsZ}},
      {"voxelSize", {phantom.pixelSpacingX * f, phantom.pixelSpacingY * f, zSize}},
      {"sliceSpacing", OrNull(phantom.sliceSpacing)},
      {"zResampling", phantom.resampledSpacing
                          ? Json{{"spacing", *phantom.resampledSpacing},
                                 {"lowestLayerZ", OrNull(phantom.firstLayerZ)},
                                 {"method", "linear interpolation of CT numbers along Z"}}
                          : Json(nullptr)},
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

namespace
{
G4ThreeVector Vector(const Json& values)
{
  return G4ThreeVector(values.at(0).get<G4double>(), values.at(1).get<G4double>(),
                       values.at(2).get<G4double>());
}

std::string TextOrEmpty(const Json& sidecar, const char* key)
{
  const auto found = sidecar.find(key);
  return found != sidecar.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<DicomPatientFrame> PatientFrame(const Json& sidecar)
{
  const Json& centre = sidecar.at("firstVoxelCentre");
  const Json& row = sidecar.at("rowDirection");
  const Json& column = sidecar.at("columnDirection");
  if (centre.is_null() || row.is_null() || column.is_null()) {
    return std::nullopt;
  }
  DicomPatientFrame frame;
  frame.firstVoxelCentre = Vector(centre);
  const G4ThreeVector rowRead = Vector(row);
  const G4ThreeVector columnRead = Vector(column);
  const G4ThreeVector sizeRead = Vector(sidecar.at("voxelSize"));
  // The writer takes the directions from a checked Image Orientation; a
  // sidecar edited by hand may hold anything.
  const auto unit = [](const G4ThreeVector& v) { return std::fabs(v.mag() - 1.) <= 1e-3; };
  if (!unit(rowRead) || !unit(columnRead) || std::fabs(rowRead.dot(columnRead)) > 1e-3 ||
      !std::isfinite(frame.firstVoxelCentre.mag2()) || !(sizeRead.x() > 0.) ||
      !(sizeRead.y() > 0.) || !(sizeRead.z() > 0.) || !std::isfinite(sizeRead.mag2())) {
    throw std::invalid_argument(
        "its patient frame is not two unit directions at a right angle, a finite first voxel "
        "centre and positive voxel sizes");
  }
  frame.rowDirection = rowRead.unit();
  frame.columnDirection = columnRead.unit();
  // The converter stacks slices by their Image Position along the normal.
  frame.sliceDirection = frame.rowDirection.cross(frame.columnDirection).unit();
  frame.voxelSize = sizeRead;
  frame.seriesInstanceUID = TextOrEmpty(sidecar, "seriesInstanceUID");
  frame.studyInstanceUID = TextOrEmpty(sidecar, "studyInstanceUID");
  frame.frameOfReferenceUID = TextOrEmpty(sidecar, "frameOfReferenceUID");
  return frame;
}

// The Z extent of the phantom's layers: a stack resampled along Z has its
// layers every spacing from the lowest; otherwise the converter's own layout
// of the slices' positions gives it.
std::pair<G4double, G4double> ZExtent(const Json& sidecar, G4int layers)
{
  const Json& resampling = sidecar.value("zResampling", Json());
  if (resampling.is_object()) {
    const G4double spacing = resampling.at("spacing").get<G4double>();
    const G4double lowest = resampling.at("lowestLayerZ").get<G4double>();
    const G4double zMin = lowest - 0.5 * spacing;
    return {zMin, zMin + layers * spacing};
  }
  const Json& slices = sidecar.at("slices");
  if (!slices.is_array() || slices.empty()) {
    throw std::invalid_argument("it lists no slices");
  }
  std::vector<DicomStackedSlice> stacked;
  for (const Json& slice : slices) {
    const Json& thickness = slice.at("thickness");
    stacked.push_back(
        {slice.at("file").get<std::string>(), slice.at("z").get<G4double>(),
         thickness.is_null() ? std::nullopt : std::optional(thickness.get<G4double>())});
  }
  const DicomLayerLayout layout = LayOutLayers(stacked);
  if (!layout.fault.empty()) {
    throw std::invalid_argument("its slices make no stack: " + layout.fault);
  }
  return {layout.zMin, layout.zMax};
}

DicomSidecar::ReadBack ReadBackOf(const Json& sidecar)
{
  if (sidecar.at("version") != kVersion) {
    throw std::invalid_argument("it is not a version " + std::to_string(kVersion) + " " + kFormat +
                                " file");
  }
  DicomSidecar::ReadBack read;
  const Json& voxels = sidecar.at("voxels");
  for (std::size_t axis = 0; axis < 3; ++axis) {
    read.voxels[axis] = voxels.at(axis).get<G4int>();
  }
  const G4int compression = sidecar.at("compression").get<G4int>();
  const G4int columns = sidecar.at("pixels").at("columns").get<G4int>();
  const G4int rows = sidecar.at("pixels").at("rows").get<G4int>();
  if (compression < 1 || columns < 1 || rows < 1 || columns / compression != read.voxels[0] ||
      rows / compression != read.voxels[1]) {
    throw std::invalid_argument("its pixels and compression don't give its voxels");
  }
  const Json& spacing = sidecar.at("pixelSpacing");  // row spacing (Y) first
  const auto x = DicomVoxelSpan(spacing.at(1).get<G4double>(), columns, compression);
  const auto y = DicomVoxelSpan(spacing.at(0).get<G4double>(), rows, compression);
  const auto [zMin, zMax] = ZExtent(sidecar, read.voxels[2]);
  read.extents = {x[0], x[1], y[0], y[1], zMin, zMax};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (!(read.extents[2 * axis] < read.extents[2 * axis + 1]) ||
        !std::isfinite(read.extents[2 * axis + 1] - read.extents[2 * axis])) {
      throw std::invalid_argument("its extents have no size");
    }
  }
  read.frame = PatientFrame(sidecar);
  return read;
}

// The file's whole text; false when it can't be read.
bool ReadWholeFile(const std::string& path, std::string& text)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  text = whole.str();
  return static_cast<bool>(in);
}

bool IsSidecar(const Json& json)
{
  return json.is_object() && json.value("format", Json()) == kFormat;
}
}  // namespace

std::optional<DicomSidecar::ReadBack> DicomSidecar::Read(const std::string& path,
                                                         std::string& problem)
{
  problem.clear();
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!std::filesystem::is_regular_file(path, error) || error || size > kLargestSidecar) {
    problem = "it is not a regular file of at most " + std::to_string(kLargestSidecar) + " bytes";
    return std::nullopt;
  }
  std::string text;
  if (!ReadWholeFile(path, text)) {
    problem = "it can't be read";
    return std::nullopt;
  }
  // A file of that name that is no sidecar at all (not JSON, another
  // object) is not this phantom's: passed over without a word.
  const Json sidecar = Json::parse(text, nullptr, false);
  if (!IsSidecar(sidecar)) {
    return std::nullopt;
  }
  try {
    return ReadBackOf(sidecar);
  }
  catch (const std::bad_alloc&) {
    throw;
  }
  catch (const std::exception& failure) {
    problem = failure.what();
  }
  return std::nullopt;
}

std::string DicomSidecar::Record(const std::string& path, const std::string& key,
                                 const std::string& value)
{
  std::string text;
  const bool read = ReadWholeFile(path, text);
  Json sidecar = Json::parse(text, nullptr, false);
  if (!read || !IsSidecar(sidecar)) {
    return "it is no sidecar that can be read";
  }
  sidecar[key] = Json::parse(value);
  DicomOutputFile::TextFile file(path);
  file.Stream() << sidecar.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  return file.Commit() ? std::string() : file.Reason();
}
