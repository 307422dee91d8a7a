#include "SliceNames.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "G4Exception.hh"
#include "io/DicomFolder.hh"

namespace
{
using Json = nlohmann::json;

const char* const kSidecarFormat = "dicomphantom-sidecar";
constexpr int kSidecarVersion = 1;

bool EndsWith(const std::string& text, const std::string& end)
{
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string WithoutDcm(const std::string& file)
{
  return EndsWith(file, ".dcm") ? file.substr(0, file.size() - 4) : file;
}

// The phantom heads write 6 significant digits, so a slice's range may be off
// by a rounding step; a "z" that far outside still names that slice.
double ZAllowance(const DicomVoxelPhantom& phantom)
{
  const double largest = std::max(std::abs(phantom.zMin), std::abs(phantom.zMax));
  return std::max(1e-5 * largest, 1e-3 * phantom.VoxelSize().z());
}

SliceNames Problem(const std::string& text)
{
  return {{}, {}, text};
}

// A direction of the sidecar: three numbers, or nothing (null, absent).
std::optional<std::array<double, 3>> DirectionOf(const Json& sidecar, const char* key)
{
  const Json direction = sidecar.value(key, Json());
  if (!direction.is_array() || direction.size() != 3) {
    return std::nullopt;
  }
  std::array<double, 3> components{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!direction[i].is_number()) {
      return std::nullopt;
    }
    components[i] = direction[i].get<double>();
  }
  return components;
}

// The phantom's orientation from its X and Y directions; unknown without either.
PatientOrientation OrientationIn(const Json& sidecar)
{
  const auto row = DirectionOf(sidecar, "rowDirection");
  const auto column = DirectionOf(sidecar, "columnDirection");
  return row && column ? OrientationOf(*row, *column) : PatientOrientation{};
}

// The files of the slice list, in its order; a problem when an entry lacks
// its "file" or its "z", or its "z" is not within the slice in its place.
SliceNames FilesOf(const Json& slices, const DicomVoxelPhantom& phantom)
{
  SliceNames files;
  const double allowance = ZAllowance(phantom);
  for (std::size_t k = 0; k < slices.size(); ++k) {
    const Json& slice = slices[k];
    const auto file = slice.is_object() ? slice.find("file") : slice.end();
    const auto z = slice.is_object() ? slice.find("z") : slice.end();
    if (file == slice.end() || !file->is_string() || z == slice.end() || !z->is_number()) {
      return Problem("slice " + std::to_string(k) + " lacks its \"file\" or its \"z\"");
    }
    const double location = z->get<double>();
    if (location < phantom.LayerZMin(k) - allowance ||
        location > phantom.LayerZMax(k) + allowance) {
      std::ostringstream text;
      text << "slice " << k << " (" << file->get<std::string>() << ") lies at Z " << location
           << " mm, outside the phantom's slice " << k << " (Z " << phantom.LayerZMin(k) << " to "
           << phantom.LayerZMax(k) << " mm)";
      return Problem(text.str());
    }
    files.names.push_back(file->get<std::string>());
  }
  return files;
}

// Each file's name without ".dcm"; the frames of a file listed more than once
// get their place among its entries and their count.
std::vector<std::string> Labels(const std::vector<std::string>& files)
{
  std::map<std::string, std::size_t> count;
  for (const std::string& file : files) {
    ++count[file];
  }
  std::map<std::string, std::size_t> seen;
  std::vector<std::string> labels;
  labels.reserve(files.size());
  for (const std::string& file : files) {
    std::string label = WithoutDcm(file);
    if (count[file] > 1) {
      label += " " + std::to_string(++seen[file]) + "/" + std::to_string(count[file]);
    }
    labels.push_back(label);
  }
  return labels;
}
}  // namespace

std::string SidecarPathOf(const std::string& phantomPath)
{
  const std::string extension = ".tvox";
  if (!EndsWith(phantomPath, extension) || EndsWith(phantomPath, "/" + extension)) {
    return {};
  }
  return phantomPath.substr(0, phantomPath.size() - extension.size()) + ".json";
}

SliceNames SliceNamesFromSidecar(std::string_view text, const DicomVoxelPhantom& phantom)
{
  const Json sidecar = Json::parse(text.begin(), text.end(), nullptr, false);
  if (sidecar.is_discarded()) {
    return Problem("not valid JSON");
  }
  if (!sidecar.is_object() || sidecar.value("format", Json()) != kSidecarFormat ||
      sidecar.value("version", Json()) != kSidecarVersion) {
    return Problem("not a sidecar of format \"" + std::string(kSidecarFormat) + "\", version " +
                   std::to_string(kSidecarVersion));
  }
  const Json slices = sidecar.value("slices", Json());
  if (!slices.is_array()) {
    return Problem("no \"slices\" list");
  }
  if (slices.size() != phantom.voxelsZ) {
    return Problem("it lists " + std::to_string(slices.size()) + " slices, the phantom has " +
                   std::to_string(phantom.voxelsZ));
  }
  SliceNames files = FilesOf(slices, phantom);
  if (files.problem.empty()) {
    files.names = Labels(files.names);
    files.orientation = OrientationIn(sidecar);
  }
  return files;
}

SliceNames SliceNamesBeside(const std::string& folder, const std::string& phantomName,
                            const DicomVoxelPhantom& phantom)
{
  const std::string sidecarName = SidecarPathOf(phantomName);
  if (sidecarName.empty()) {
    return {};
  }
  const std::string path = DicomPathIn(folder, sidecarName);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const SliceNames read = in.is_open() && !in.bad() ? SliceNamesFromSidecar(text.str(), phantom)
                                                    : Problem("it can't be read");
  if (!read.problem.empty()) {
    const std::string description = sidecarName + ": not used to name the slices of " +
                                    phantomName + ": " + read.problem +
                                    "; the slices are labelled by number only and the "
                                    "patient orientation is unknown";
    G4Exception("PhantomPreview", "Sidecar not used", JustWarning, description.c_str());
  }
  return read;
}
