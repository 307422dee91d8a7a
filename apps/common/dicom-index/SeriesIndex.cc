#include "SeriesIndex.hh"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "G4Exception.hh"
#include "IndexCalibration.hh"
#include "SeriesChoice.hh"
#include "SliceFiles.hh"
#include "StructureSets.hh"
#include "TissueMaterials.hh"
#include "TissueSection.hh"
#include "driver/DicomCalibrationFile.hh"
#include "driver/DicomDriverFile.hh"
#include "io/DicomOutputFile.hh"

namespace fs = std::filesystem;

SliceRead ReadSliceAsConverted(const std::string& path, const std::string& fileName)
{
  const DicomSliceInspection inspection = InspectDicomSlice(path, fileName);
  SliceRead read;
  read.kind = inspection.kind;
  read.problem = inspection.problem;
  static_cast<DicomSliceSummary&>(read.attributes) = inspection.attributes;
  return read;
}

std::string NumberText(double value)
{
  std::ostringstream text;
  text << value;
  return text.str();
}

std::optional<double> ParseDecimalWithin(const std::string& text, double lowest, double highest)
{
  double value = 0.;
  std::size_t used = 0;
  try {
    value = std::stod(text, &used);
  }
  catch (const std::exception&) {
    return std::nullopt;
  }
  if (used != text.size() || !(value >= lowest && value <= highest)) {
    return std::nullopt;
  }
  return value;
}

namespace
{
constexpr const char* kOrigin = "WriteSeriesIndex";
const char* const kDataFileName = "Data.dat";

// Reads the folder's files: the slices, with warnings for the DICOM files a
// conversion can't use and for a .dcm file that is no DICOM file; a file
// otherwise named that is no DICOM file (notes, phantom files) passes
// unmentioned, and objects that hold no image are counted in one warning,
// but for RT Structure Sets, which are kept in `structureSets`.
std::vector<SliceAttributes> ReadSlices(const std::vector<fs::path>& files,
                                        const SliceReader& reader, const fs::path& shownFolder,
                                        std::vector<std::string>& warnings,
                                        std::vector<FolderStructureSet>& structureSets)
{
  std::vector<SliceAttributes> slices;
  std::vector<std::string> notImages;
  for (const fs::path& file : files) {
    const std::string fileName = file.filename().string();
    SliceRead read = reader(file.string(), (shownFolder / fileName).string());
    if (read.kind == SliceRead::Kind::Slice) {
      read.attributes.fileName = fileName;
      read.attributes.name = file.stem().string();
      slices.push_back(std::move(read.attributes));
    }
    else if (read.kind == SliceRead::Kind::NotImage) {
      if (!ReadFolderStructureSet(file, (shownFolder / fileName).string(), structureSets)) {
        notImages.push_back(fileName);
      }
    }
    else if (read.kind == SliceRead::Kind::Unusable || HasDicomName(file)) {
      warnings.push_back(fileName + " is left out: " + read.problem);
    }
  }
  if (!notImages.empty()) {
    warnings.push_back("left out " + Plural(notImages.size(), "DICOM file") +
                       " that hold no image (no Pixel Data, no Rows): " + NameList(notImages));
  }
  return slices;
}

bool Fail(const std::string& code, const std::string& description)
{
  G4Exception(kOrigin, code.c_str(), FatalException, description.c_str());
  return false;
}

// Written under a temporary name and renamed into place once complete, so
// that a failed write leaves no partial "Data.dat" (and an existing one
// untouched).
bool WriteFileAtomically(const fs::path& path, const fs::path& shownPath, const std::string& text)
{
  DicomOutputFile::TextFile file(path.string());
  file.Stream() << text;
  if (!file.Commit()) {
    return Fail("Cannot write " + path.filename().string(),
                shownPath.string() + ": " + file.Reason());
  }
  return true;
}

// CT2Density.dat first, so that a Data.dat is never left without it; one
// written here goes again if Data.dat can't be written.
bool WriteIndexFiles(const fs::path& folder, const fs::path& shownFolder,
                     const IndexCalibration& calibration, const std::string& dataText)
{
  const fs::path calibrationFile = folder / DicomCalibrationFile::kFileName;
  if (!calibration.keep &&
      !WriteFileAtomically(calibrationFile, shownFolder / DicomCalibrationFile::kFileName,
                           calibration.text)) {
    return false;
  }
  if (WriteFileAtomically(folder / kDataFileName, shownFolder / kDataFileName, dataText)) {
    return true;
  }
  if (!calibration.keep) {
    std::error_code error;
    fs::remove(calibrationFile, error);
  }
  return false;
}

// The word as a number of type T; the whole word must be the number.
template <typename T>
bool ParseWholeNumber(const std::string& word, T& value)
{
  const char* end = word.data() + word.size();
  const auto [next, error] = std::from_chars(word.data(), end, value);
  return error == std::errc() && next == end;
}

std::string CalibrationSummary(const IndexReport& report, const std::string& shownDataFile)
{
  const std::string shown =
      (fs::path(shownDataFile).parent_path() / DicomCalibrationFile::kFileName).string();
  if (report.calibrationSource.empty()) {
    return "; kept the existing " + shown;
  }
  return "; wrote " + shown + ": " + report.calibrationSource;
}

// The densest point of the calibration the conversion will read, for the
// metals of the default section; 0 (no metal) when it can't be read, which
// the conversion then reports.
double DensestPointOf(const std::string& folder, const IndexCalibration& chosen)
{
  std::string why;
  const std::optional<DicomDensityCalibration> calibration =
      ReadChosenCalibration(folder, chosen, why);
  if (!calibration || calibration->Densities().empty()) {
    return 0.;
  }
  const std::vector<G4double>& densities = calibration->Densities();
  return *std::max_element(densities.begin(), densities.end());
}
}  // namespace

std::vector<DicomDriverFile::MaterialEntry> DefaultMaterials(double densestPoint)
{
  // Each bound lies between the densities of neighbouring tissues; past the
  // last one (denser than tooth enamel) is metal. Air (0.0012 g/cm3, with CT
  // noise a few hundredths) ends at 0.05, the density of about -950 HU on the
  // default curve: lung parenchyma (-900 to -700 HU, 0.1 to 0.3 g/cm3) is
  // lung, not air (README, "dicom-index").
  std::vector<DicomDriverFile::MaterialEntry> section = {{"G4_AIR", 0.05},
                                                         {"G4_LUNG_ICRP", 0.85},
                                                         {"G4_ADIPOSE_TISSUE_ICRP", 0.97},
                                                         {"G4_WATER", 1.02},
                                                         {"G4_MUSCLE_SKELETAL_ICRP", 1.1},
                                                         {"G4_B-100_BONE", 1.5},
                                                         {"G4_BONE_CORTICAL_ICRP", 3.0}};
  for (std::size_t m = 0; m < kMetals.size() && densestPoint >= section.back().bound; ++m) {
    const bool nextReached = m + 1 < kMetals.size() && densestPoint >= kMetals[m + 1].lowestDensity;
    section.push_back({kMetals[m].nistName,
                       nextReached ? kMetals[m + 1].lowestDensity : densestPoint + kTopMargin});
  }
  return section;
}

std::optional<int> ParseCompressionFactor(const std::string& text)
{
  int compression = 0;
  if (!ParseWholeNumber(text, compression) || compression < 1 ||
      compression > DicomConversionOptions::kLargestCompression) {
    return std::nullopt;
  }
  return compression;
}

std::string DataFileText(const std::vector<SliceAttributes>& slices, int compression,
                         const std::vector<DicomDriverFile::MaterialEntry>& materials)
{
  std::vector<G4String> names;
  for (const SliceAttributes& slice : slices) {
    names.push_back(slice.name);
  }
  std::vector<std::pair<G4String, G4double>> section;
  for (const DicomDriverFile::MaterialEntry& material : materials) {
    section.emplace_back(material.name, material.bound);
  }
  // The compression is at most DicomConversionOptions::kLargestCompression, which the driver file's
  // 16-bit number holds.
  const DicomDriverFile::Numbers numbers{static_cast<short>(compression),
                                         static_cast<G4int>(slices.size())};
  std::ostringstream text;
  DicomDriverFile::Write(text, numbers, names, section);
  return text.str();
}

IndexReport WriteSeriesIndex(const std::string& directory, const IndexOptions& options,
                             const SliceReader& reader, const std::string& shownDirectory)
{
  IndexReport report;
  const fs::path folder(directory);
  const fs::path dataFile = folder / kDataFileName;
  const std::string shown = shownDirectory.empty() ? directory : shownDirectory;
  const fs::path shownDataFile = fs::path(shown) / kDataFileName;
  report.dataFilePath = dataFile.string();
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    G4Exception(kOrigin, "No such folder", FatalErrorInArgument,
                (shown + ": no such folder").c_str());
    report.result = IndexResult::NoDirectory;
    return report;
  }
  if (!options.force && fs::exists(fs::symlink_status(dataFile, error))) {
    Fail("Data.dat exists",
         shownDataFile.string() + " exists already; it is replaced only with --force");
    report.result = IndexResult::OutputExists;
    return report;
  }
  std::vector<DicomDriverFile::MaterialEntry> materials;
  if (!options.materialsPath.empty()) {
    std::optional<std::vector<DicomDriverFile::MaterialEntry>> given =
        DicomDriverFile::ReadMaterialsFile(options.materialsPath);
    if (!given) {
      report.result = IndexResult::BadMaterials;
      return report;
    }
    materials = *given;
  }
  const std::optional<IndexCalibration> calibration =
      ChooseCalibration(directory, shown, options.calibration, report.warnings);
  if (!calibration) {
    report.result = IndexResult::BadCalibration;
    return report;
  }
  if (options.materialsPath.empty() && !options.tissueMaterials) {
    materials = DefaultMaterials(DensestPointOf(directory, *calibration));
  }
  report.materialCount = materials.size();

  const std::vector<fs::path> files = FindFolderFiles(folder, report.warnings);
  std::vector<FolderStructureSet> structureSets;
  SeriesChoice choice = ChooseSeries(
      ReadSlices(files, reader, shown, report.warnings, structureSets), options.series, shown);
  report.warnings.insert(report.warnings.end(), choice.warnings.begin(), choice.warnings.end());
  report.series = choice.series;
  if (choice.result != IndexResult::Written) {
    const bool several = choice.result == IndexResult::SeveralSeries;
    G4Exception(kOrigin, several ? "Several series" : "No such series",
                several ? FatalException : FatalErrorInArgument, choice.problem.c_str());
    report.result = choice.result;
    return report;
  }
  OrderedSeries series =
      OrderSeries(ListableSlices(std::move(choice.slices), folder, options.link, report.warnings));
  report.warnings.insert(report.warnings.end(), series.warnings.begin(), series.warnings.end());
  report.slices = std::move(series.slices);
  report.normalSpan = series.normalSpan;
  if (report.slices.empty()) {
    const auto named = std::count_if(files.begin(), files.end(), HasDicomName);
    Fail("No slices", shown + ": no readable .dcm file (" + std::to_string(named) +
                          " found); nothing is written");
    report.result = IndexResult::NoSlices;
    return report;
  }
  StructureSetListing structures =
      ListStructureSets(structureSets, report.slices, options.structures);
  report.warnings.insert(report.warnings.end(), structures.warnings.begin(),
                         structures.warnings.end());
  report.structureLines = std::move(structures.lines);
  if (!structures.problem.empty()) {
    G4Exception(kOrigin, "No such structure set", FatalErrorInArgument, structures.problem.c_str());
    report.result = IndexResult::NoSuchStructureSet;
    return report;
  }
  if (options.tissueMaterials) {
    TissueSection tissue =
        WriteTissueSection(directory, shown, *calibration, options.densityTolerance);
    if (tissue.result != IndexResult::Written) {
      report.result = tissue.result;
      return report;
    }
    materials = std::move(tissue.section);
    report.materialCount = materials.size();
  }
  const std::string text = DataFileText(report.slices, options.compression, materials);
  if (!WriteIndexFiles(folder, shown, *calibration, text)) {
    report.result = IndexResult::WriteFailed;
    return report;
  }
  report.calibrationSource = calibration->source;
  report.result = IndexResult::Written;
  return report;
}

std::string IndexSummary(const IndexReport& report, const IndexOptions& options,
                         const std::string& shownPath)
{
  std::string summary = "wrote " + shownPath + ": " + Plural(report.slices.size(), "slice");
  if (!report.slices.empty()) {
    const SliceAttributes& first = report.slices.front();
    const SliceAttributes& last = report.slices.back();
    if (first.sliceLocation && last.sliceLocation) {
      summary += " from Slice Location " + NumberText(*first.sliceLocation) + " to " +
                 NumberText(*last.sliceLocation);
    }
    else if (report.normalSpan) {
      summary += " from Image Position " + NumberText(report.normalSpan->first) + " to " +
                 NumberText(report.normalSpan->second) + " along the slice normal";
    }
  }
  summary += ", compression " + std::to_string(options.compression) + ", " +
             std::to_string(report.materialCount) + " materials";
  if (options.tissueMaterials) {
    summary += " (tissue materials, in DicomMaterials.txt)";
  }
  else {
    summary +=
        options.materialsPath.empty() ? " (default section)" : " from " + options.materialsPath;
  }
  summary += CalibrationSummary(report, shownPath);
  return summary;
}

std::vector<std::string> SeriesListing(const IndexReport& report)
{
  std::vector<std::string> lines;
  if (report.result != IndexResult::SeveralSeries && report.result != IndexResult::NoSuchSeries) {
    return lines;
  }
  for (const SeriesSummary& series : report.series) {
    std::string line = series.uid + "  " + (series.modality.empty() ? "-" : series.modality) +
                       "  " + Plural(series.slices, "slice");
    if (!series.description.empty()) {
      line += "  \"" + series.description + "\"";
    }
    lines.push_back(line);
  }
  return lines;
}
