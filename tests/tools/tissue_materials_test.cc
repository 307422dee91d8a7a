// dicom-index --tissue-materials (and dicom-convert --index
// --tissue-materials): the material section and "DicomMaterials.txt" of the
// sample's calibration against the figures of Schneider, Bortfeld and
// Schlegel 2000 (Phys. Med. Biol. 45:459-478), bins merged where the
// calibration gives them no density range of their own, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
const std::string kBinDir = DICOM_BIN_DIR;
const std::array<const char*, 12> kElements = {"H", "C", "N",  "O",  "Na", "Mg",
                                               "P", "S", "Cl", "Ar", "K",  "Ca"};

struct PublishedBin
{
  const char* name;
  int low;
  int high;
  std::array<double, 12> percent;  // by mass, in the order of kElements
};

// The paper's table of elemental weights per CT-number interval.
const std::vector<PublishedBin> kPublished = {
    {"Air", -1000, -950, {0, 0, 75.5, 23.2, 0, 0, 0, 0, 0, 1.3, 0, 0}},
    {"Lung", -950, -120, {10.3, 10.5, 3.1, 74.9, 0.2, 0, 0.2, 0.3, 0.3, 0, 0.2, 0}},
    {"Adipose", -120, -82, {11.6, 68.1, 0.2, 19.8, 0.1, 0, 0, 0.1, 0.1, 0, 0, 0}},
    {"Adipose", -82, -52, {11.3, 56.7, 0.9, 30.8, 0.1, 0, 0, 0.1, 0.1, 0, 0, 0}},
    {"Adipose", -52, -22, {11.0, 45.8, 1.5, 41.1, 0.1, 0, 0.1, 0.2, 0.2, 0, 0, 0}},
    {"SoftTissue", -22, 8, {10.8, 35.6, 2.2, 50.9, 0, 0, 0.1, 0.2, 0.2, 0, 0, 0}},
    {"SoftTissue", 8, 19, {10.6, 28.4, 2.6, 57.8, 0, 0, 0.1, 0.2, 0.2, 0, 0.1, 0}},
    {"SoftTissue", 19, 80, {10.3, 13.4, 3.0, 72.3, 0.2, 0, 0.2, 0.2, 0.2, 0, 0.2, 0}},
    {"ConnectiveTissue", 80, 120, {9.4, 20.7, 6.2, 62.2, 0.6, 0, 0, 0.6, 0.3, 0, 0, 0}},
    {"Bone", 120, 200, {9.5, 45.5, 2.5, 35.5, 0.1, 0, 2.1, 0.1, 0.1, 0, 0.1, 4.5}},
    {"Bone", 200, 300, {8.9, 42.3, 2.7, 36.3, 0.1, 0, 3.0, 0.1, 0.1, 0, 0.1, 6.4}},
    {"Bone", 300, 400, {8.2, 39.1, 2.9, 37.2, 0.1, 0, 3.9, 0.1, 0.1, 0, 0.1, 8.3}},
    {"Bone", 400, 500, {7.6, 36.1, 3.0, 38.0, 0.1, 0.1, 4.7, 0.2, 0.1, 0, 0, 10.1}},
    {"Bone", 500, 600, {7.1, 33.5, 3.2, 38.7, 0.1, 0.1, 5.4, 0.2, 0, 0, 0, 11.7}},
    {"Bone", 600, 700, {6.6, 31.0, 3.3, 39.4, 0.1, 0.1, 6.1, 0.2, 0, 0, 0, 13.2}},
    {"Bone", 700, 800, {6.1, 28.7, 3.5, 40.0, 0.1, 0.1, 6.7, 0.2, 0, 0, 0, 14.6}},
    {"Bone", 800, 900, {5.6, 26.5, 3.6, 40.5, 0.1, 0.2, 7.3, 0.3, 0, 0, 0, 15.9}},
    {"Bone", 900, 1000, {5.2, 24.6, 3.7, 41.1, 0.1, 0.2, 7.8, 0.3, 0, 0, 0, 17.0}},
    {"Bone", 1000, 1100, {4.9, 22.7, 3.8, 41.6, 0.1, 0.2, 8.3, 0.3, 0, 0, 0, 18.1}},
    {"Bone", 1100, 1200, {4.5, 21.0, 3.9, 42.0, 0.1, 0.2, 8.8, 0.3, 0, 0, 0, 19.2}},
    {"Bone", 1200, 1300, {4.2, 19.4, 4.0, 42.5, 0.1, 0.2, 9.2, 0.3, 0, 0, 0, 20.1}},
    {"Bone", 1300, 1400, {3.9, 17.9, 4.1, 42.9, 0.1, 0.2, 9.6, 0.3, 0, 0, 0, 21.0}},
    {"Bone", 1400, 1500, {3.6, 16.5, 4.2, 43.2, 0.1, 0.2, 10.0, 0.3, 0, 0, 0, 21.9}},
    {"Bone", 1500, 1600, {3.4, 15.5, 4.2, 43.5, 0.1, 0.2, 10.3, 0.3, 0, 0, 0, 22.5}},
};

std::string NameOf(const PublishedBin& bin)
{
  return std::string(bin.name) + "_" + std::to_string(bin.low) + "_" + std::to_string(bin.high) +
         "HU";
}

struct MaterialLine
{
  std::string name;
  double density = 0.;
  std::map<std::string, double> fractions;
};

std::vector<MaterialLine> ReadMaterialsFile(const fs::path& path)
{
  std::vector<MaterialLine> materials;
  for (const std::string& line : Lines(ReadText(path))) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream words(line);
    MaterialLine material;
    int count = 0;
    words >> material.name >> material.density >> count;
    for (int i = 0; i < count; ++i) {
      std::string symbol;
      words >> symbol >> material.fractions[symbol];
    }
    EXPECT_TRUE(words.eof() || (words >> std::ws).eof()) << line;
    materials.push_back(material);
  }
  return materials;
}

// The material section of Data.dat: name and bound of each material.
std::vector<std::pair<std::string, double>> ReadSection(const fs::path& dataFile)
{
  std::istringstream in(ReadText(dataFile));
  std::string word;
  int slices = 0;
  in >> word >> slices;
  for (int i = 0; i < slices; ++i) {
    in >> word;
  }
  int count = 0;
  in >> count;
  std::vector<std::pair<std::string, double>> section(static_cast<std::size_t>(count));
  for (auto& [name, bound] : section) {
    in >> name >> bound;
  }
  return section;
}

// Linear interpolation in a CT2Density.dat (CT numbers ascending).
class Curve
{
 public:
  explicit Curve(const fs::path& file)
  {
    std::istringstream in(ReadText(file));
    int count = 0;
    in >> count;
    points_.resize(static_cast<std::size_t>(count));
    for (auto& [ct, density] : points_) {
      in >> ct >> density;
    }
  }

  double At(double ct) const
  {
    for (std::size_t i = 1; i < points_.size(); ++i) {
      const auto& [ct0, d0] = points_[i - 1];
      const auto& [ct1, d1] = points_[i];
      if (ct >= ct0 && ct < ct1) {
        return d0 + (ct - ct0) * (d1 - d0) / (ct1 - ct0);
      }
    }
    return ct < points_.front().first ? points_.front().second : points_.back().second;
  }

  double Densest() const
  {
    double densest = points_.front().second;
    for (const auto& point : points_) {
      densest = std::max(densest, point.second);
    }
    return densest;
  }

 private:
  std::vector<std::pair<double, double>> points_;
};

class TissueMaterialsTest : public ::testing::Test
{
 protected:
  ProgramRun Run(const std::string& tool, const std::string& arguments) const
  {
    return RunCommandLine(dir_, "'" + kBinDir + "/" + tool + "' " + arguments);
  }

  void WriteSample() const
  {
    const ProgramRun sample = Run("dicom-sample", ". --slices 2");
    ASSERT_EQ(sample.status, 0) << sample.err;
  }

  const TempDir tempDir_{"tissue_materials_" + CurrentTestFolderName() + "_"};
  const fs::path& dir_ = tempDir_.Path();
};

void ExpectComposition(const MaterialLine& material, const std::array<double, 12>& percent)
{
  std::size_t present = 0;
  for (std::size_t e = 0; e < kElements.size(); ++e) {
    if (percent[e] == 0.) {
      EXPECT_EQ(material.fractions.count(kElements[e]), 0u) << kElements[e];
      continue;
    }
    ++present;
    ASSERT_EQ(material.fractions.count(kElements[e]), 1u) << kElements[e];
    EXPECT_NEAR(material.fractions.at(kElements[e]), percent[e] / 100., 1e-6) << kElements[e];
  }
  EXPECT_EQ(material.fractions.size(), present);
}

// A metal above bone: its name, own density, the densities it takes from
// on, and its elements by mass.
struct Metal
{
  std::string name;
  double density;
  double lowest;
  std::map<std::string, double> fractions;
};
// Titanium; 304 stainless steel (18-20 % Cr, 8-10.5 % Ni, up to 2 % Mn, Fe).
const std::vector<Metal> kMetals = {
    {"Titanium", 4.51, 3.75, {{"Ti", 1.0}}},
    {"Steel", 8.0, 6.25, {{"Fe", 0.695}, {"Cr", 0.19}, {"Ni", 0.095}, {"Mn", 0.02}}}};

// Every bin as published, bounded by the folder's CT2Density.dat, then the
// metals the curve reaches, each from its lowest density up.
void ExpectPublishedBinsOnTheCurveOf(const fs::path& dir, std::size_t metals = 0)
{
  const Curve curve(dir / "CT2Density.dat");
  const std::vector<MaterialLine> materials = ReadMaterialsFile(dir / "DicomMaterials.txt");
  const auto section = ReadSection(dir / "Data.dat");
  ASSERT_EQ(materials.size(), kPublished.size() + metals);
  ASSERT_EQ(section.size(), kPublished.size() + metals);
  for (std::size_t m = 0; m < metals; ++m) {
    const std::size_t i = kPublished.size() + m;
    SCOPED_TRACE(kMetals[m].name);
    EXPECT_EQ(materials[i].name, kMetals[m].name);
    EXPECT_EQ(section[i].first, kMetals[m].name);
    EXPECT_DOUBLE_EQ(materials[i].density, kMetals[m].density);
    EXPECT_EQ(materials[i].fractions.size(), kMetals[m].fractions.size());
    for (const auto& [symbol, fraction] : kMetals[m].fractions) {
      EXPECT_NEAR(materials[i].fractions.at(symbol), fraction, 1e-9) << symbol;
    }
    // The material below ends where the metal starts.
    EXPECT_DOUBLE_EQ(section[i - 1].second, kMetals[m].lowest);
    const double bound = m + 1 < metals ? kMetals[m + 1].lowest : curve.Densest() + 0.001;
    EXPECT_NEAR(section[i].second, bound, 1e-5 * bound);
  }
  for (std::size_t i = 0; i < kPublished.size(); ++i) {
    const PublishedBin& bin = kPublished[i];
    SCOPED_TRACE(NameOf(bin));
    EXPECT_EQ(materials[i].name, NameOf(bin));
    EXPECT_EQ(section[i].first, NameOf(bin));
    ExpectComposition(materials[i], bin.percent);
    EXPECT_NEAR(materials[i].density, curve.At(std::floor((bin.low + bin.high) / 2.)), 1e-5);
    // Between the densities of the bin's last CT number and the next bin's
    // first; the last bin takes everything up to the calibration's end.
    if (i + 1 == kPublished.size() && metals > 0) {
      continue;  // checked with the metal above it
    }
    const double bound = i + 1 < kPublished.size()
                             ? (curve.At(bin.high - 1) + curve.At(bin.high)) / 2.
                             : curve.Densest() + 0.001;
    EXPECT_NEAR(section[i].second, bound, 1e-5 * bound);
  }
}

TEST_F(TissueMaterialsTest, SampleSectionHasThePublishedBinsAndTheCalibrationsBounds)
{
  WriteSample();
  const ProgramRun index = Run("dicom-index", ". --tissue-materials --force");
  ASSERT_EQ(index.status, 0) << index.err;
  EXPECT_NE(index.out.find("24 materials (tissue materials, in DicomMaterials.txt)"),
            std::string::npos)
      << index.out;
  ExpectPublishedBinsOnTheCurveOf(dir_);

  // A folder without a calibration gets the curve the index writes, and
  // the bounds follow that curve, which reaches titanium and steel.
  fs::remove(dir_ / "CT2Density.dat");
  const ProgramRun shipped = Run("dicom-index", ". --tissue-materials --force");
  ASSERT_EQ(shipped.status, 0) << shipped.err;
  ExpectPublishedBinsOnTheCurveOf(dir_, 2);

  // A curve that ends between titanium and steel reaches titanium alone.
  WriteText(dir_ / "CT2Density.dat", "4\n-1100 0.001\n-1000 0.0012\n1600 2\n9000 5\n");
  const ProgramRun titanium = Run("dicom-index", ". --tissue-materials --force");
  ASSERT_EQ(titanium.status, 0) << titanium.err;
  ExpectPublishedBinsOnTheCurveOf(dir_, 1);
}

// A calibration flat from -100 to 100 HU (below -1000 too, where the sample
// has CT numbers) gives the bins between no density
// range: they merge into one material, weighted by their CT-number widths
// (their densities are all the same), and the section converts.
TEST_F(TissueMaterialsTest, BinsOnAFlatStretchOfTheCurveMerge)
{
  WriteSample();
  WriteText(dir_ / "CT2Density.dat",
            "5\n-1100 0.001\n-1000 0.001\n-100 0.93\n100 0.93\n3000 2.9\n");
  const ProgramRun run = Run("dicom-convert", "--index --force --tissue-materials --merge .");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<MaterialLine> materials = ReadMaterialsFile(dir_ / "DicomMaterials.txt");
  const auto section = ReadSection(dir_ / "Data.dat");
  ASSERT_EQ(materials.size(), 19u);
  EXPECT_EQ(materials[2].name, "Adipose_-120_-82HU");
  EXPECT_EQ(materials[3].name, "Adipose+SoftTissue+ConnectiveTissue_-82_120HU");
  EXPECT_EQ(materials[4].name, "Bone_120_200HU");
  for (std::size_t i = 1; i < section.size(); ++i) {
    EXPECT_GT(section[i].second, section[i - 1].second) << section[i].first;
  }
  std::array<double, 12> mixed{};
  double width = 0.;
  for (std::size_t bin = 3; bin <= 8; ++bin) {
    const double binWidth = kPublished[bin].high - kPublished[bin].low;
    for (std::size_t e = 0; e < mixed.size(); ++e) {
      mixed[e] += binWidth * kPublished[bin].percent[e];
    }
    width += binWidth;
  }
  for (double& percent : mixed) {
    percent /= width;
  }
  ExpectComposition(materials[3], mixed);
  EXPECT_NEAR(materials[3].density, 0.93, 1e-9);

  // A tolerance wider than the whole curve leaves one material.
  const ProgramRun wide = Run("dicom-index", ". --force --tissue-materials --density-tolerance 10");
  ASSERT_EQ(wide.status, 0) << wide.err;
  const std::vector<MaterialLine> one = ReadMaterialsFile(dir_ / "DicomMaterials.txt");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, "Air+Lung+Adipose+SoftTissue+ConnectiveTissue+Bone_-1000_1600HU");
}

TEST_F(TissueMaterialsTest, RefusesWithoutAUsableCalibrationOrWithConflictingOptions)
{
  WriteSample();
  const std::string dataFile = ReadText(dir_ / "Data.dat");
  WriteText(dir_ / "CT2Density.dat", "1\n0 1\n");
  struct Case
  {
    const char* tool;
    const char* arguments;
    int status;
    const char* report;
  };
  const Case cases[] = {
      {"dicom-index", ". --force --tissue-materials", 5,
       "tissue materials take their density bounds from ./CT2Density.dat, but CT2Density.dat "
       "holds 1 point"},
      {"dicom-index", ". --force --density-tolerance 0.01", 2,
       "--density-tolerance only goes with --tissue-materials"},
      {"dicom-index", ". --force --tissue-materials --materials m.txt", 2,
       "--materials and --tissue-materials each give the material section"},
      {"dicom-index", ". --force --tissue-materials --density-tolerance -1", 2,
       "--density-tolerance needs a density in g/cm3 from 0 to 10"},
      {"dicom-convert", "--tissue-materials .", 2, "--tissue-materials only goes with --index"},
      {"dicom-convert", "--index --force --tissue-materials --density-tolerance x .", 2,
       "--density-tolerance needs a density in g/cm3 from 0 to 10, not 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = Run(c.tool, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.report), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(dir_ / "Data.dat"), dataFile) << "left as it was";
    EXPECT_FALSE(fs::exists(dir_ / "DicomMaterials.txt"));
  }
}
}  // namespace
