#include "SeriesIndex.hh"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "G4Exception.hh"
#include "SeriesChoice.hh"
#include "SliceFiles.hh"
#include "driver/DicomDriverFile.hh"
#include "io/DicomOutputFile.hh"

namespace fs = std::filesystem;

namespace
{
constexpr const char* kOrigin = "WriteSeriesIndex";
const char* const kDataFileName = "Data.dat";
// Slice Locations closer than this are the same location (mm).
constexpr double kSameLocation = 1e-6;
// A gap between neighbouring slices may differ from their mean thickness by
// this much (mm); a merged run accepts far less than any real mismatch.
constexpr double kSpacingTolerance = 1e-6;
// Warnings of one kind beyond this many are summed up in one line.
constexpr std::size_t kWarningsShownPerKind = 5;

std::string Format(double value)
{
  std::ostringstream text;
  text << value;
  return text.str();
}

// Adds the warnings of one kind, at most kWarningsShownPerKind of them and a
// line that counts the rest.
void AddWarnings(std::vector<std::string>& warnings, const std::vector<std::string>& ofOneKind,
                 const std::string& kind)
{
  const std::size_t shown = std::min(ofOneKind.size(), kWarningsShownPerKind);
  warnings.insert(warnings.end(), ofOneKind.begin(), ofOneKind.begin() + static_cast<long>(shown));
  if (ofOneKind.size() > shown) {
    warnings.push_back("... and " + std::to_string(ofOneKind.size() - shown) + " more slices " +
                       kind);
  }
}

bool LocationBefore(const SliceAttributes& a, const SliceAttributes& b)
{
  if (a.sliceLocation.has_value() != b.sliceLocation.has_value()) {
    return a.sliceLocation.has_value();
  }
  if (a.sliceLocation && *a.sliceLocation != *b.sliceLocation) {
    return *a.sliceLocation < *b.sliceLocation;
  }
  return a.name < b.name;
}

using Vector = std::array<double, 3>;

// The slice normal of the series: row x column cosines of the first slice
// that has an orientation (all slices of a series share it).
std::optional<Vector> SeriesNormal(const std::vector<SliceAttributes>& slices)
{
  for (const SliceAttributes& slice : slices) {
    if (slice.imageOrientation) {
      const std::array<double, 6>& c = *slice.imageOrientation;
      return Vector{c[1] * c[5] - c[2] * c[4], c[2] * c[3] - c[0] * c[5],
                    c[0] * c[4] - c[1] * c[3]};
    }
  }
  return std::nullopt;
}

// A slice and where it lies along the axis the series is ordered by.
struct PlacedSlice
{
  SliceAttributes slice;
  std::optional<double> at;
};

// Positions along the normal when every slice has an Image Position;
// otherwise the Slice Locations. `alongNormal` says which.
std::vector<PlacedSlice> Place(std::vector<SliceAttributes> slices, bool& alongNormal)
{
  const std::optional<Vector> normal = SeriesNormal(slices);
  alongNormal = normal && std::all_of(slices.begin(), slices.end(),
                                      [](const auto& s) { return s.imagePosition.has_value(); });
  std::vector<PlacedSlice> placed;
  for (SliceAttributes& slice : slices) {
    std::optional<double> at = slice.sliceLocation;
    if (alongNormal) {
      const Vector& p = *slice.imagePosition;
      at = p[0] * (*normal)[0] + p[1] * (*normal)[1] + p[2] * (*normal)[2];
    }
    placed.push_back({std::move(slice), at});
  }
  return placed;
}

bool PlacedBefore(const PlacedSlice& a, const PlacedSlice& b)
{
  if (a.at.has_value() != b.at.has_value()) {
    return a.at.has_value();
  }
  if (a.at && std::fabs(*a.at - *b.at) > kSameLocation) {
    return *a.at < *b.at;
  }
  return LocationBefore(a.slice, b.slice);
}

// "Slice Location 2.5" or "Image Position 2.5 along the slice normal".
std::string Where(bool alongNormal, double at)
{
  return alongNormal ? "Image Position " + Format(at) + " along the slice normal"
                     : "Slice Location " + Format(at);
}

void CheckMissingLocations(const std::vector<SliceAttributes>& slices, bool alongNormal,
                           std::vector<std::string>& warnings)
{
  std::vector<std::string> found;
  for (const SliceAttributes& slice : slices) {
    if (!slice.sliceLocation) {
      found.push_back(slice.name + " has no Slice Location (0020,1041): " +
                      (alongNormal ? "" : "listed after the located slices; ") +
                      "the converter would give it the location of the slice before it");
    }
  }
  AddWarnings(warnings, found, "without Slice Location");
}

// Neighbouring placed slices: duplicates, and gaps that don't match the
// slices' thickness (a merged run needs each slice to touch the next).
void CheckSpacing(const std::vector<PlacedSlice>& placed, bool alongNormal,
                  std::vector<std::string>& warnings)
{
  std::vector<std::string> duplicates, gaps, noThickness;
  for (const PlacedSlice& each : placed) {
    if (!each.slice.sliceThickness) {
      noThickness.push_back(each.slice.name +
                            " has no Slice Thickness (0018,0050), or a thickness of 0");
    }
  }
  for (std::size_t i = 1; i < placed.size(); ++i) {
    const SliceAttributes& below = placed[i - 1].slice;
    const SliceAttributes& above = placed[i].slice;
    if (!placed[i - 1].at || !placed[i].at) {
      break;  // the placed slices come first
    }
    const double gap = *placed[i].at - *placed[i - 1].at;
    if (gap <= kSameLocation) {
      duplicates.push_back(below.name + " and " + above.name + " share " +
                           Where(alongNormal, *placed[i].at));
      continue;
    }
    if (!below.sliceThickness || !above.sliceThickness) {
      continue;
    }
    const double expected = 0.5 * (*below.sliceThickness + *above.sliceThickness);
    if (std::fabs(gap - expected) > kSpacingTolerance) {
      gaps.push_back("uneven spacing: " + below.name + " (" +
                     Where(alongNormal, *placed[i - 1].at) + ") and " + above.name + " (" +
                     Format(*placed[i].at) + ") are " + Format(gap) +
                     " mm apart, but their Slice Thickness gives " + Format(expected) +
                     " mm: a merged run needs slices that touch");
    }
  }
  AddWarnings(warnings, duplicates,
              alongNormal ? "with a duplicate Image Position" : "with a duplicate Slice Location");
  AddWarnings(warnings, gaps, "unevenly spaced");
  AddWarnings(warnings, noThickness, "without Slice Thickness");
}

template <typename T>
std::string ValueText(const std::optional<T>& value)
{
  return value ? Format(static_cast<double>(*value)) : std::string("none");
}

// Rows, Columns and Pixel Spacing of every slice against the first one: a
// merged run refuses slices whose grid differs.
void CheckGeometry(const std::vector<SliceAttributes>& slices, std::vector<std::string>& warnings)
{
  if (slices.empty()) {
    return;
  }
  std::vector<std::string> missing, differing;
  const SliceAttributes& first = slices.front();
  for (const SliceAttributes& slice : slices) {
    if (!slice.rows || !slice.columns || !slice.pixelSpacingX || !slice.pixelSpacingY) {
      missing.push_back(slice.name + " lacks Rows, Columns or Pixel Spacing (Rows " +
                        ValueText(slice.rows) + ", Columns " + ValueText(slice.columns) +
                        ", Pixel Spacing " + ValueText(slice.pixelSpacingX) + "\\" +
                        ValueText(slice.pixelSpacingY) + ")");
      continue;
    }
    if (&slice == &first) {
      continue;
    }
    std::string differences;
    auto compare = [&](const char* what, const auto& value, const auto& reference) {
      if (value != reference) {
        differences += std::string(differences.empty() ? "" : ", ") + what + " " +
                       ValueText(value) + " (first: " + ValueText(reference) + ")";
      }
    };
    compare("Rows", slice.rows, first.rows);
    compare("Columns", slice.columns, first.columns);
    compare("Pixel Spacing X", slice.pixelSpacingX, first.pixelSpacingX);
    compare("Pixel Spacing Y", slice.pixelSpacingY, first.pixelSpacingY);
    if (!differences.empty()) {
      differing.push_back(slice.name + " differs from the first slice " + first.name + ": " +
                          differences + "; a merged run refuses it");
    }
  }
  AddWarnings(warnings, missing, "without Rows, Columns or Pixel Spacing");
  AddWarnings(warnings, differing, "whose grid differs from the first");
}

// Reads the folder's files: the slices, with warnings for the DICOM files a
// conversion can't use and for a .dcm file that is no DICOM file; a file
// otherwise named that is no DICOM file (notes, phantom files) passes
// unmentioned, and objects that hold no image are counted in one warning.
std::vector<SliceAttributes> ReadSlices(const std::vector<fs::path>& files,
                                        const SliceReader& reader, const fs::path& shownFolder,
                                        std::vector<std::string>& warnings)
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
      notImages.push_back(fileName);
    }
    else if (read.kind == SliceRead::Kind::Unusable || HasDicomName(file)) {
      warnings.push_back(fileName + " is left out: " + read.problem);
    }
  }
  if (!notImages.empty()) {
    warnings.push_back("left out " + std::to_string(notImages.size()) + " DICOM file" +
                       (notImages.size() == 1 ? "" : "s") +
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
    return Fail("Cannot write Data.dat", shownPath.string() + ": " + file.Reason());
  }
  return true;
}

// The word as a number of type T; the whole word must be the number.
template <typename T>
bool ParseWholeNumber(const std::string& word, T& value)
{
  const char* end = word.data() + word.size();
  const auto [next, error] = std::from_chars(word.data(), end, value);
  return error == std::errc() && next == end;
}

// Two materials whose bounds the converter reads back from Data.dat as one:
// it would keep only one of them, so the section is refused as the
// converter refuses it.
std::string SameBoundProblem(const std::vector<MaterialEntry>& materials)
{
  std::vector<DicomDriverFile::MaterialEntry> asRead;
  for (const MaterialEntry& material : materials) {
    asRead.push_back({material.name, DicomDriverFile::BoundAsRead(material.upperBound),
                      "pair " + std::to_string(asRead.size() + 1)});
  }
  const G4String problem = DicomDriverFile::SameBoundProblem(asRead);
  return problem.empty() ? std::string() : "the section gives " + problem;
}

bool FailMaterials(const std::string& path, const std::string& reason)
{
  G4Exception("ReadMaterialSection", "Bad material section", FatalErrorInArgument,
              (path + ": " + reason).c_str());
  return false;
}
}  // namespace

OrderedSeries OrderSeries(std::vector<SliceAttributes> slices)
{
  OrderedSeries series;
  bool alongNormal = false;
  std::vector<PlacedSlice> placed = Place(std::move(slices), alongNormal);
  std::sort(placed.begin(), placed.end(), PlacedBefore);
  for (const PlacedSlice& each : placed) {
    series.slices.push_back(each.slice);
  }
  CheckMissingLocations(series.slices, alongNormal, series.warnings);
  CheckSpacing(placed, alongNormal, series.warnings);
  CheckGeometry(series.slices, series.warnings);
  return series;
}

std::vector<MaterialEntry> DefaultMaterials()
{
  // Each bound lies between the densities of neighbouring tissues; past the
  // last one (denser than tooth enamel) is metal, which deserves a warning.
  return {{"G4_AIR", 0.207},
          {"G4_LUNG_ICRP", 0.85},
          {"G4_ADIPOSE_TISSUE_ICRP", 0.97},
          {"G4_WATER", 1.02},
          {"G4_MUSCLE_SKELETAL_ICRP", 1.1},
          {"G4_B-100_BONE", 1.5},
          {"G4_BONE_CORTICAL_ICRP", 3.0}};
}

std::optional<std::vector<MaterialEntry>> ReadMaterialSection(const std::string& path)
{
  std::ifstream in(path);
  if (!in) {
    FailMaterials(path, "the file can't be opened");
    return std::nullopt;
  }
  std::string word;
  unsigned long count = 0;
  if (!(in >> word) || !ParseWholeNumber(word, count) || count == 0) {
    FailMaterials(
        path, "the file must start with the number of materials (1 or more), not '" + word + "'");
    return std::nullopt;
  }
  std::vector<MaterialEntry> materials;
  for (unsigned long i = 0; i < count; ++i) {
    MaterialEntry entry;
    std::string bound;
    if (!(in >> entry.name >> bound)) {
      FailMaterials(path, "the file ends after " + std::to_string(i) + " of the " +
                              std::to_string(count) + " announced materials");
      return std::nullopt;
    }
    if (!ParseWholeNumber(bound, entry.upperBound) || !std::isfinite(entry.upperBound)) {
      FailMaterials(
          path, "the density bound '" + bound + "' of material " + entry.name + " is not a number");
      return std::nullopt;
    }
    materials.push_back(entry);
  }
  const std::string sameBound = SameBoundProblem(materials);
  if (!sameBound.empty()) {
    FailMaterials(path, sameBound);
    return std::nullopt;
  }
  return materials;
}

std::optional<int> ParseCompressionFactor(const std::string& text)
{
  int compression = 0;
  if (!ParseWholeNumber(text, compression) || compression < 1 ||
      compression > kLargestCompression) {
    return std::nullopt;
  }
  return compression;
}

std::string DataFileText(const std::vector<SliceAttributes>& slices, int compression,
                         const std::vector<MaterialEntry>& materials)
{
  std::vector<G4String> names;
  for (const SliceAttributes& slice : slices) {
    names.push_back(slice.name);
  }
  std::vector<std::pair<G4String, G4double>> section;
  for (const MaterialEntry& material : materials) {
    section.emplace_back(material.name, material.upperBound);
  }
  // The compression is at most kLargestCompression, which the driver file's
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
  std::vector<MaterialEntry> materials = DefaultMaterials();
  if (!options.materialsPath.empty()) {
    std::optional<std::vector<MaterialEntry>> given = ReadMaterialSection(options.materialsPath);
    if (!given) {
      report.result = IndexResult::BadMaterials;
      return report;
    }
    materials = *given;
  }
  report.materialCount = materials.size();

  const std::vector<fs::path> files = FindFolderFiles(folder, report.warnings);
  SeriesChoice choice =
      ChooseSeries(ReadSlices(files, reader, shown, report.warnings), options.series, shown);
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
  if (report.slices.empty()) {
    const auto named = std::count_if(files.begin(), files.end(), HasDicomName);
    Fail("No slices", shown + ": no readable .dcm file (" + std::to_string(named) +
                          " found); nothing is written");
    report.result = IndexResult::NoSlices;
    return report;
  }
  const std::string text = DataFileText(report.slices, options.compression, materials);
  if (!WriteFileAtomically(dataFile, shownDataFile, text)) {
    report.result = IndexResult::WriteFailed;
    return report;
  }
  report.result = IndexResult::Written;
  return report;
}

std::string IndexSummary(const IndexReport& report, const IndexOptions& options,
                         const std::string& shownPath)
{
  std::string summary = "wrote " + shownPath + ": " + std::to_string(report.slices.size()) +
                        (report.slices.size() == 1 ? " slice" : " slices");
  if (!report.slices.empty()) {
    const SliceAttributes& first = report.slices.front();
    const SliceAttributes& last = report.slices.back();
    if (first.sliceLocation && last.sliceLocation) {
      summary += " from Slice Location " + Format(*first.sliceLocation) + " to " +
                 Format(*last.sliceLocation);
    }
  }
  summary += ", compression " + std::to_string(options.compression) + ", " +
             std::to_string(report.materialCount) + " materials";
  summary +=
      options.materialsPath.empty() ? " (default section)" : " from " + options.materialsPath;
  return summary;
}

std::vector<std::string> SeriesListing(const IndexReport& report)
{
  std::vector<std::string> lines;
  for (const SeriesSummary& series : report.series) {
    std::string line = series.uid + "  " + (series.modality.empty() ? "-" : series.modality) +
                       "  " + std::to_string(series.slices) +
                       (series.slices == 1 ? " slice" : " slices");
    if (!series.description.empty()) {
      line += "  \"" + series.description + "\"";
    }
    lines.push_back(line);
  }
  return lines;
}
