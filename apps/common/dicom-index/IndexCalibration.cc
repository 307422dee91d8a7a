#include "IndexCalibration.hh"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "G4Exception.hh"
#include "calibration/DicomDensityCalibration.hh"
#include "driver/DicomCalibrationFile.hh"

namespace fs = std::filesystem;

namespace
{
constexpr const char* kOrigin = "WriteSeriesIndex";
constexpr const char* kCurveExtension = ".dat";

void Refuse(const std::string& description)
{
  G4Exception(kOrigin, "Bad calibration", FatalErrorInArgument, description.c_str());
}

std::optional<std::string> ReadWholeFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    return std::nullopt;
  }
  return text.str();
}

// The curve as the converter will load it: refused unless usable, with the
// reader's own reason (its warning, naming the line, is shown as well).
bool IsUsableCurve(const std::string& text, const std::string& shown)
{
  std::istringstream in(text);
  DicomDensityCalibration table;
  const DicomCalibrationFile::Outcome outcome = DicomCalibrationFile::Read(in, table);
  if (outcome.state == DicomCalibrationState::Usable) {
    return true;
  }
  Refuse(shown +
         " can't serve as CT2Density.dat, the converter would find it unusable: " + outcome.text);
  return false;
}

struct Source
{
  fs::path path;
  std::string shown;
};

std::optional<Source> FindSource(const std::string& choice)
{
  const std::string name = choice.empty() ? kDefaultCurveName : choice;
  std::error_code error;
  if (!choice.empty() && fs::is_regular_file(choice, error)) {
    return Source{choice, "file " + choice};
  }
  const std::vector<std::string> shipped = ShippedCurveNames();
  if (std::find(shipped.begin(), shipped.end(), name) == shipped.end()) {
    Refuse(choice.empty()
               ? "the default curve " + name + " is not among the shipped curves (" +
                     ShippedCurveList() + "): give --calibration FILE"
               : "--calibration " + name + ": no such file, and no shipped curve of that name (" +
                     ShippedCurveList() + ")");
    return std::nullopt;
  }
  return Source{fs::path(ShippedCurveFolder()) / (name + kCurveExtension), "shipped curve " + name};
}
}  // namespace

std::string ShippedCurveFolder()
{
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    return DICOM_CALIBRATION_FROM_BIN;
  }
  return (program.parent_path() / DICOM_CALIBRATION_FROM_BIN).lexically_normal().string();
}

std::vector<std::string> ShippedCurveNames()
{
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(ShippedCurveFolder(), error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().extension() == kCurveExtension) {
      names.push_back(entry->path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ShippedCurveList()
{
  std::string list;
  for (const std::string& name : ShippedCurveNames()) {
    list += (list.empty() ? "" : ", ") + name;
  }
  return list.empty() ? "none in " + ShippedCurveFolder() : list;
}

std::optional<IndexCalibration> ChooseCalibration(const std::string& folder,
                                                  const std::string& shownFolder,
                                                  const std::string& choice,
                                                  std::vector<std::string>& warnings)
{
  std::error_code error;
  if (fs::exists(fs::symlink_status(fs::path(folder) / DicomCalibrationFile::kFileName, error))) {
    if (!choice.empty()) {
      warnings.push_back("--calibration " + choice + " is not used: " +
                         (fs::path(shownFolder) / DicomCalibrationFile::kFileName).string() +
                         " exists and is never replaced (remove it to write another curve)");
    }
    IndexCalibration kept;
    kept.keep = true;
    return kept;
  }
  const std::optional<Source> source = FindSource(choice);
  if (!source) {
    return std::nullopt;
  }
  const std::optional<std::string> text = ReadWholeFile(source->path);
  if (!text) {
    Refuse(source->shown + " (" + source->path.string() + ") can't be read");
    return std::nullopt;
  }
  if (!IsUsableCurve(*text, source->shown)) {
    return std::nullopt;
  }
  return IndexCalibration{false, *text, source->shown};
}

std::optional<DicomDensityCalibration> ReadChosenCalibration(const std::string& folder,
                                                             const IndexCalibration& chosen,
                                                             std::string& why)
{
  std::ifstream file;
  std::istringstream text(chosen.text);
  if (chosen.keep) {
    file.open(fs::path(folder) / DicomCalibrationFile::kFileName);
    if (!file.is_open()) {
      why = std::string("it can't be opened: ") + std::strerror(errno);
      return std::nullopt;
    }
  }
  std::istream& in = chosen.keep ? static_cast<std::istream&>(file) : text;
  DicomDensityCalibration calibration;
  const DicomCalibrationFile::Outcome outcome = DicomCalibrationFile::Read(in, calibration);
  if (outcome.state != DicomCalibrationState::Usable) {
    why = outcome.text;
    return std::nullopt;
  }
  return calibration;
}
