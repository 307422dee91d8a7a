#include "TissueSection.hh"

#include <cmath>
#include <filesystem>

#include "G4Exception.hh"
#include "TissueMaterials.hh"
#include "driver/DicomCalibrationFile.hh"
#include "io/DicomOutputFile.hh"
#include "materials/DicomMaterialText.hh"

namespace fs = std::filesystem;

namespace
{
const char* const kOrigin = "WriteSeriesIndex";

std::optional<DicomDensityCalibration> ReadCalibration(const fs::path& folder,
                                                       const fs::path& shownFolder,
                                                       const IndexCalibration& chosen)
{
  std::string why;
  std::optional<DicomDensityCalibration> calibration =
      ReadChosenCalibration(folder.string(), chosen, why);
  if (!calibration) {
    const fs::path shownFile = shownFolder / DicomCalibrationFile::kFileName;
    G4Exception(
        kOrigin, "No calibration", FatalErrorInArgument,
        ("tissue materials take their density bounds from " + shownFile.string() + ", but " + why)
            .c_str());
  }
  return calibration;
}

// "Titanium from 3.75 g/cm3" for each metal of the materials.
std::string MetalsText(const std::vector<TissueMaterial>& materials)
{
  std::string text;
  for (const TissueMaterial& material : materials) {
    for (const TissueMetal& metal : kMetals) {
      if (material.metal && material.name == metal.name) {
        text += (text.empty() ? "" : ", ") + material.name + " from " +
                NumberText(metal.lowestDensity) + " g/cm3";
      }
    }
  }
  return text;
}

std::vector<std::string> Comments(double tolerance, const std::string& metals)
{
  std::vector<std::string> lines = {
      "Tissue materials of the stoichiometric calibration of Schneider, Bortfeld and",
      "Schlegel 2000 (Phys. Med. Biol. 45:459-478): one per CT-number bin, bins whose",
      "density range is not wider than " + NumberText(tolerance) +
          " g/cm3 merged, nominal densities from CT2Density.dat."};
  if (!metals.empty()) {
    lines.push_back("Above bone, by density, each at its own density: " + metals + ".");
  }
  lines.push_back("Each line: name, density in g/cm3, number of elements, then that many pairs of");
  lines.push_back("element symbol and mass fraction.");
  return lines;
}

DicomMaterialText::Material AsWritten(const TissueMaterial& material)
{
  DicomMaterialText::Material written;
  written.name = material.name;
  written.density = material.density;
  for (const auto& [symbol, fraction] : material.elements) {
    written.elements.emplace_back(symbol, fraction);
  }
  return written;
}
}  // namespace

TissueSection WriteTissueSection(const std::string& folder, const std::string& shownFolder,
                                 const IndexCalibration& chosen, double tolerance)
{
  TissueSection tissue;
  const std::optional<DicomDensityCalibration> calibration =
      ReadCalibration(folder, shownFolder, chosen);
  if (!calibration) {
    tissue.result = IndexResult::BadMaterials;
    return tissue;
  }
  std::vector<DicomMaterialText::Material> written;
  const std::vector<TissueMaterial> materials = TissueMaterials(*calibration, tolerance);
  for (const TissueMaterial& material : materials) {
    tissue.section.push_back({material.name, material.upperBound});
    written.push_back(AsWritten(material));
  }
  const fs::path shownFile = fs::path(shownFolder) / DicomMaterialText::kFileName;
  DicomOutputFile::TextFile file((fs::path(folder) / DicomMaterialText::kFileName).string());
  DicomMaterialText::Write(file.Stream(), written, Comments(tolerance, MetalsText(materials)));
  if (!file.Commit()) {
    G4Exception(kOrigin, "Cannot write DicomMaterials.txt", FatalException,
                (shownFile.string() + ": " + file.Reason()).c_str());
    tissue.result = IndexResult::WriteFailed;
  }
  return tissue;
}

std::optional<double> ParseDensityTolerance(const std::string& text)
{
  return ParseDecimalWithin(text, 0., kLargestDensityTolerance);
}

std::string TissueOptionsProblem(const IndexOptions& options, bool toleranceGiven)
{
  if (options.tissueMaterials && !options.materialsPath.empty()) {
    return "--materials and --tissue-materials each give the material section: give one";
  }
  if (toleranceGiven && !options.tissueMaterials) {
    return "--density-tolerance only goes with --tissue-materials";
  }
  return "";
}
