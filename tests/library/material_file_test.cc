// DefineDicomMaterials, the host's helper: the materials of a
// "DicomMaterials.txt" built from NIST elements, found again by name by the
// slice-header reader of a phantom converted with tissue materials, and
// malformed files reported before anything is defined.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DicomMaterialFile.hh"
#include "DicomPhantomZSliceHeader.hh"
#include "G4Element.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4SystemOfUnits.hh"
#include "OutputCapture.hh"
#include "ProgramRun.hh"
#include "RecordingExceptionHandler.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
const char* const kOrigin = "DefineDicomMaterials";

class MaterialFileTest : public ::testing::Test
{
 protected:
  MaterialFileTest() : inFolder_(tempDir_.Path()) {}

  const TempDir tempDir_{"material_file_" + CurrentTestFolderName() + "_"};
  const CurrentDirectory inFolder_;
};

// The fractions of a material by element symbol.
std::map<std::string, double> Composition(const G4Material& material)
{
  std::map<std::string, double> fractions;
  const G4ElementVector* elements = material.GetElementVector();
  if (elements == nullptr) {
    return fractions;
  }
  for (std::size_t i = 0; i < elements->size(); ++i) {
    fractions[(*elements)[i]->GetSymbol()] = material.GetFractionVector()[i];
  }
  return fractions;
}

TEST_F(MaterialFileTest, DefinesEachLineOnceFromNistElements)
{
  // Fractions rounded as published may miss 1 by a little: they are
  // normalised, without Geant4's warning.
  WriteText("DicomMaterials.txt",
            "# two materials\n\n"
            "HostAir 0.0012 3 N 0.755 O 0.232 Ar 0.013\r\n"
            "  HostBone 1.92 4 H 0.034 C 0.155 O 0.435 Ca 0.375  \n");
  RecordingExceptionHandler handler;
  const std::size_t before = G4Material::GetNumberOfMaterials();
  const std::vector<G4Material*> materials = DefineDicomMaterials();
  ASSERT_EQ(materials.size(), 2u);
  EXPECT_EQ(G4Material::GetNumberOfMaterials(), before + 2);
  EXPECT_EQ(materials[0]->GetName(), "HostAir");
  EXPECT_DOUBLE_EQ(materials[0]->GetDensity(), 0.0012 * g / cm3);
  EXPECT_EQ(materials[0]->GetElement(2), G4NistManager::Instance()->FindOrBuildElement("Ar"));
  const std::map<std::string, double> bone = Composition(*materials[1]);
  ASSERT_EQ(bone.size(), 4u);
  EXPECT_DOUBLE_EQ(bone.at("Ca"), 0.375 / 0.999);
  EXPECT_DOUBLE_EQ(bone.at("H"), 0.034 / 0.999);
  EXPECT_EQ(handler.Count(), 0u);

  // A second call finds the same materials and defines nothing.
  OutputCapture capture;
  EXPECT_EQ(DefineDicomMaterials("DicomMaterials.txt"), materials);
  EXPECT_EQ(G4Material::GetNumberOfMaterials(), before + 2);
  EXPECT_EQ(capture.Out(), "") << "no duplicate-name warning";
  EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(MaterialFileTest, HostReadsTheHeadOfAPhantomConvertedWithTissueMaterials)
{
  const std::pair<const char*, const char*> runs[] = {
      {"dicom-sample", ". --slices 2"},
      {"dicom-index", ". --tissue-materials --force"},
      {"dicom-convert", "--merge ."}};
  for (const auto& [tool, arguments] : runs) {
    const ProgramRun run =
        RunCommandLine(".", "'" + std::string(DICOM_BIN_DIR) + "/" + tool + "' " + arguments);
    ASSERT_EQ(run.status, 0) << tool << "\n" << run.err;
  }
  RecordingExceptionHandler handler;
  const std::vector<G4Material*> materials = DefineDicomMaterials();
  ASSERT_FALSE(materials.empty());
  std::ifstream phantom("ALL.tvox");
  OutputCapture capture;
  const DicomPhantomZSliceHeader head(phantom);
  EXPECT_EQ(handler.Count(), 0u) << "every material the head names exists";
  const std::vector<G4String> names = head.GetMaterialNames();
  ASSERT_EQ(names.size(), materials.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(materials[i]->GetName(), names[i]) << "material index " << i;
  }
  // The compositions the simulation gets, as Schneider et al. publish them.
  const std::map<std::string, double> lung =
      Composition(*G4Material::GetMaterial("Lung_-950_-120HU"));
  const std::map<std::string, double> published = {{"H", 0.103}, {"C", 0.105},  {"N", 0.031},
                                                   {"O", 0.749}, {"Na", 0.002}, {"P", 0.002},
                                                   {"S", 0.003}, {"Cl", 0.003}, {"K", 0.002}};
  ASSERT_EQ(lung.size(), published.size());
  for (const auto& [symbol, fraction] : published) {
    EXPECT_NEAR(lung.at(symbol), fraction, 1e-9) << symbol;
  }
  EXPECT_NEAR(Composition(*materials.back()).at("Ca"), 0.225, 1e-9);
}

struct MalformedCase
{
  const char* text;
  const char* report;  // the description, after "DicomMaterials.txt line N "
};

TEST_F(MaterialFileTest, MalformedFilesAreReportedWithLineAndValueAndDefineNothing)
{
  const std::string good = "# fine\nMalformedGood 1 2 H 0.1 O 0.9\n";
  const MalformedCase cases[] = {
      {"M1 dense 1 H 1\n", "line 3 holds \"dense\" where the density in g/cm3 (above 0) of M1"},
      {"M1 0 1 H 1\n", "line 3 holds \"0\" where the density in g/cm3 (above 0) of M1 stands"},
      {"M1 1,05 1 H 1\n", "(a comma where a number stands"},
      {"M1 1 two H 1\n", "line 3 holds \"two\" where the number of elements of M1 stands"},
      {"M1 1 2 H 1\n", "line 3 ends where the symbol of element 2 of M1 should follow"},
      {"M1 1 1 H 1.5\n", "line 3 holds \"1.5\" where the mass fraction (0 to 1) of element 1"},
      {"M1 1 2 H 11.2 O 88.8\n", "holds \"11.2\" where the mass fraction (0 to 1)"},
      {"M1 1 2 H 0.5 O 0.4\n", "line 3 gives mass fractions of M1 that sum to 0.9, not 1"},
      {"M1 1 2 H 0.5 H 0.5\n", "line 3 gives element H twice in M1"},
      {"M1 1 1 H 1 extra\n", "line 3 holds \"extra\" after the material's last element"},
      {"MalformedGood 1 1 H 1\n", "line 3 gives material MalformedGood a second time"},
      {"M1 1 2 H 0.5 Xx 0.5\n", "line 3: \"Xx\" in material M1 is the symbol of no element"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.text);
    WriteText("DicomMaterials.txt", good + c.text);
    RecordingExceptionHandler handler;
    const std::size_t before = G4Material::GetNumberOfMaterials();
    EXPECT_TRUE(DefineDicomMaterials().empty());
    EXPECT_EQ(G4Material::GetNumberOfMaterials(), before) << "nothing defined";
    ASSERT_EQ(handler.Count(), 1u);
    EXPECT_EQ(handler.Reports()[0].origin, kOrigin);
    EXPECT_EQ(handler.Reports()[0].severity, FatalErrorInArgument);
    EXPECT_EQ(handler.Reports()[0].description.rfind("DicomMaterials.txt line 3", 0), 0u)
        << handler.Reports()[0].description;
    EXPECT_NE(handler.Reports()[0].description.find(c.report), std::string::npos)
        << handler.Reports()[0].description;
  }

  RecordingExceptionHandler handler;
  EXPECT_TRUE(DefineDicomMaterials("NoSuchFile.txt").empty());
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "Material file missing");
  EXPECT_EQ(handler.Reports()[0].description,
            "NoSuchFile.txt can't be opened (No such file or directory): no material is defined");
}

// Files that can't hold materials are refused with one report and define
// nothing: what is no regular file, and what is too large, without being
// read (a link to /dev/zero would never end); a read error; an empty file or
// one of comments only.
TEST_F(MaterialFileTest, FilesThatHoldNoMaterialsAreRefused)
{
  fs::create_directory("folder.txt");
  fs::create_symlink("/dev/zero", "zero.txt");
  WriteText("empty.txt", "");
  WriteText("comments.txt", "# no material\n\n");
  {
    std::ofstream large("large.txt");
    large << "# header\n";
    large.seekp(17 * 1024 * 1024);
    large << "\n";
  }
  struct Case
  {
    const char* file;
    const char* code;
    const char* description;
  };
  const Case cases[] = {
      {"folder.txt", "Not a regular file", "folder.txt is a folder, not a regular file"},
      {"zero.txt", "Not a regular file", "zero.txt is a device, not a regular file"},
      {"large.txt", "Bad material file",
       "large.txt is larger than a material file can be (16 MiB)"},
      {"/proc/self/mem", "Bad material file",
       "/proc/self/mem could not be read (Input/output error)"},
      {"empty.txt", "Bad material file", "empty.txt is empty"},
      {"comments.txt", "Bad material file", "comments.txt holds no material"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RecordingExceptionHandler handler;
    EXPECT_TRUE(DefineDicomMaterials(c.file).empty());
    ASSERT_EQ(handler.Count(), 1u);
    EXPECT_EQ(handler.Reports()[0].origin, kOrigin);
    EXPECT_EQ(handler.Reports()[0].code, c.code);
    EXPECT_EQ(handler.Reports()[0].severity, FatalErrorInArgument);
    EXPECT_EQ(handler.Reports()[0].description,
              std::string(c.description) + ": no material is defined");
  }
}

TEST_F(MaterialFileTest, AMaterialOfTheSameNameDefinedOtherwiseIsReportedAndKept)
{
  auto* existing = new G4Material("HostClash", 2. * g / cm3, 1);
  existing->AddElement(G4NistManager::Instance()->FindOrBuildElement("Ca"), 1.);
  WriteText("DicomMaterials.txt", "HostClash 1 2 H 0.1 O 0.9\nHostNew 1 1 O 1\n");
  RecordingExceptionHandler handler;
  const std::vector<G4Material*> materials = DefineDicomMaterials();
  ASSERT_EQ(materials.size(), 2u);
  EXPECT_EQ(materials[0], existing);
  EXPECT_EQ(materials[1]->GetName(), "HostNew");
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "Material defined differently");
  EXPECT_EQ(handler.Reports()[0].description,
            "DicomMaterials.txt line 1: a material named HostClash exists already with another "
            "density or composition (density 2 g/cm3, 1 elements); it is kept as it is");
}
}  // namespace
