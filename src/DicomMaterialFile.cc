#include "DicomMaterialFile.hh"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "G4Element.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4SystemOfUnits.hh"
#include "io/DicomInputFile.hh"
#include "materials/DicomMaterialText.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
using DicomMaterialText::Material;

// Two densities or fractions this close are the same: the file's six
// significant digits, with room to spare.
constexpr G4double kSameWithin = 1e-6;

// A material file holds a line per material: far less than this.
constexpr std::size_t kLargestMaterialFile = 16u * 1024u * 1024u;

// A material with its elements found and its fractions normalised.
struct Resolved
{
  const Material* material;
  std::vector<std::pair<G4Element*, G4double>> elements;
};

G4bool Close(G4double a, G4double b)
{
  return std::abs(a - b) <= kSameWithin * std::max(std::abs(a), std::abs(b));
}

std::optional<Resolved> Resolve(const Material& material, const G4String& fileName)
{
  Resolved resolved{&material, {}};
  G4double sum = 0.;
  for (const auto& [symbol, fraction] : material.elements) {
    sum += fraction;
  }
  for (const auto& [symbol, fraction] : material.elements) {
    G4Element* element = G4NistManager::Instance()->FindOrBuildElement(symbol);
    if (element == nullptr) {
      std::ostringstream text;
      text << fileName << " line " << material.line << ": \"" << symbol << "\" in material "
           << material.name << " is the symbol of no element (Geant4 spells them H, Ca, Cl)";
      DicomReport::Issue(DicomOrigin::kDefineMaterials, DicomCode::kBadMaterialFile,
                         FatalErrorInArgument, text.str().c_str());
      return std::nullopt;
    }
    resolved.elements.emplace_back(element, sum > 0. ? fraction / sum : fraction);
  }
  return resolved;
}

// Whether `existing` has the density and composition asked for.
G4bool SameMaterial(const G4Material& existing, const Resolved& wanted)
{
  const G4ElementVector* elements = existing.GetElementVector();
  const G4double* fractions = existing.GetFractionVector();
  if (elements == nullptr || fractions == nullptr ||
      !Close(existing.GetDensity(), wanted.material->density * g / cm3) ||
      elements->size() != wanted.elements.size()) {
    return false;
  }
  for (const auto& [element, fraction] : wanted.elements) {
    G4bool found = false;
    for (std::size_t i = 0; i < elements->size() && !found; ++i) {
      found = (*elements)[i] == element && std::abs(fractions[i] - fraction) <= kSameWithin;
    }
    if (!found) {
      return false;
    }
  }
  return true;
}

G4Material* Define(const Resolved& wanted, const G4String& fileName)
{
  const Material& material = *wanted.material;
  G4Material* existing = G4Material::GetMaterial(material.name, false);
  if (existing != nullptr) {
    if (!SameMaterial(*existing, wanted)) {
      std::ostringstream text;
      text << fileName << " line " << material.line << ": a material named " << material.name
           << " exists already with another density or composition (density "
           << existing->GetDensity() / (g / cm3) << " g/cm3, " << existing->GetNumberOfElements()
           << " elements); it is kept as it is";
      DicomReport::Issue(DicomOrigin::kDefineMaterials, DicomCode::kMaterialDefinedDifferently,
                         FatalErrorInArgument, text.str().c_str());
    }
    return existing;
  }
  // Geant4 owns its materials, which live as long as the material table.
  auto* defined = new G4Material(material.name, material.density * g / cm3,
                                 static_cast<G4int>(wanted.elements.size()));
  for (const auto& [element, fraction] : wanted.elements) {
    defined->AddElement(element, fraction);
  }
  return defined;
}

void ReportUnread(const char* code, const G4String& fileName, const std::string& why)
{
  DicomReport::Issue(DicomOrigin::kDefineMaterials, code, FatalErrorInArgument,
                     (fileName + " " + why + ": no material is defined").c_str());
}

// The file's text, read whole: nothing of a path that is no regular file (a
// folder, a device that never ends, a FIFO that would wait for a writer) or
// of one larger than a material file can be; each refusal, a read error and
// an empty file are reported.
std::optional<std::string> ReadText(const G4String& fileName)
{
  const std::string kind = DicomCFile::NotRegularKind(fileName);
  if (!kind.empty()) {
    ReportUnread(DicomCode::kNotARegularFile, fileName, "is " + kind + ", not a regular file");
    return std::nullopt;
  }
  const DicomCFile::Ptr file(std::fopen(fileName.c_str(), "rb"));
  if (!file) {
    ReportUnread(DicomCode::kMaterialFileMissing, fileName,
                 std::string("can't be opened (") + std::strerror(errno) + ")");
    return std::nullopt;
  }
  const auto tooLarge = [&fileName] {
    ReportUnread(DicomCode::kBadMaterialFile, fileName,
                 "is larger than a material file can be (" +
                     std::to_string(kLargestMaterialFile / (1024 * 1024)) + " MiB)");
  };
  if (DicomCFile::Size(file.get()) > static_cast<long>(kLargestMaterialFile)) {
    tooLarge();
    return std::nullopt;
  }
  // Read up to one byte past the limit, so that a file that grows (or one
  // whose size the system does not tell) is still held to it.
  std::string text;
  char block[65536];
  std::size_t got = 0;
  while (text.size() <= kLargestMaterialFile &&
         (got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    text.append(block, got);
  }
  if (std::ferror(file.get()) != 0) {
    ReportUnread(DicomCode::kBadMaterialFile, fileName,
                 std::string("could not be read (") + std::strerror(errno) + ")");
    return std::nullopt;
  }
  if (text.size() > kLargestMaterialFile) {
    tooLarge();
    return std::nullopt;
  }
  if (text.empty()) {
    ReportUnread(DicomCode::kBadMaterialFile, fileName, "is empty");
    return std::nullopt;
  }
  return text;
}

std::optional<std::vector<Material>> ReadFile(const G4String& fileName)
{
  const std::optional<std::string> text = ReadText(fileName);
  if (!text) {
    return std::nullopt;
  }
  std::istringstream in(*text);
  std::optional<std::vector<Material>> materials = DicomMaterialText::Read(in, fileName);
  if (materials && materials->empty()) {
    ReportUnread(DicomCode::kBadMaterialFile, fileName, "holds no material");
    return std::nullopt;
  }
  return materials;
}
}  // namespace

std::vector<G4Material*> DefineDicomMaterials(const G4String& fileName)
{
  const std::optional<std::vector<Material>> materials = ReadFile(fileName);
  if (!materials) {
    return {};
  }
  // Every symbol is looked up before anything is defined, so that a bad
  // file defines nothing.
  std::vector<Resolved> resolved;
  for (const Material& material : *materials) {
    std::optional<Resolved> one = Resolve(material, fileName);
    if (!one) {
      return {};
    }
    resolved.push_back(std::move(*one));
  }
  std::vector<G4Material*> defined;
  for (const Resolved& wanted : resolved) {
    defined.push_back(Define(wanted, fileName));
  }
  return defined;
}
