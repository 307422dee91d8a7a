#include "materials/DicomMaterialText.hh"

#include <cmath>
#include <set>
#include <sstream>

#include "driver/DicomTextWords.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
using DicomMaterialText::Material;

// One line of the file, word by word, reporting the first word that is not
// what the format puts there.
class LineReader
{
 public:
  LineReader(const std::string& text, const std::string& shownName, G4int line)
      : words(text), where(shownName + " line " + std::to_string(line))
  {
  }

  // The next word; false, reported, when the line has ended.
  G4bool Word(std::string& word, const std::string& what)
  {
    if (words >> word) {
      return true;
    }
    Problem("ends where " + what + " should follow");
    return false;
  }

  // The next word as a number from `low` to `high`; false, reported,
  // otherwise.
  template <class T>
  G4bool Number(T& value, T low, T high, const std::string& what)
  {
    std::string word;
    if (!Word(word, what)) {
      return false;
    }
    if (DicomTextNumbers::ReadWhole(word, value) && std::isfinite(static_cast<double>(value)) &&
        value >= low && value <= high) {
      return true;
    }
    Problem("holds " + DicomTextNumbers::Quoted(word) + " where " + what + " stands" +
            DicomTextNumbers::Advice(word));
    return false;
  }

  G4bool AtEnd()
  {
    std::string extra;
    if (!(words >> extra)) {
      return true;
    }
    Problem("holds \"" + extra + "\" after the material's last element");
    return false;
  }

  void Problem(const std::string& text) const
  {
    DicomReport::Issue(DicomOrigin::kDefineMaterials, DicomCode::kBadMaterialFile,
                       FatalErrorInArgument, (where + " " + text).c_str());
  }

 private:
  std::istringstream words;
  std::string where;
};

G4bool ReadElements(LineReader& reader, Material& material)
{
  G4int count = 0;
  if (!reader.Number(count, 1, 1000, "the number of elements of " + material.name)) {
    return false;
  }
  std::set<G4String> symbols;
  G4double sum = 0.;
  for (G4int i = 0; i < count; ++i) {
    std::string symbol;
    G4double fraction = 0.;
    const std::string which = "element " + std::to_string(i + 1) + " of " + material.name;
    if (!reader.Word(symbol, "the symbol of " + which) ||
        !reader.Number(fraction, 0., 1., "the mass fraction (0 to 1) of " + which)) {
      return false;
    }
    if (!symbols.insert(symbol).second) {
      reader.Problem("gives element " + symbol + " twice in " + material.name);
      return false;
    }
    material.elements.emplace_back(symbol, fraction);
    sum += fraction;
  }
  if (std::abs(sum - 1.) > DicomMaterialText::kFractionSumTolerance) {
    std::ostringstream text;
    text << "gives mass fractions of " << material.name << " that sum to " << sum
         << ", not 1 (fractions, not percentages)";
    reader.Problem(text.str());
    return false;
  }
  return reader.AtEnd();
}

G4bool IsCommentOrBlank(const std::string& text)
{
  std::istringstream words(text);
  std::string first;
  return !(words >> first) || first[0] == '#';
}
}  // namespace

namespace DicomMaterialText
{
void Write(std::ostream& out, const std::vector<Material>& materials,
           const std::vector<std::string>& comments)
{
  for (const std::string& comment : comments) {
    out << "# " << comment << "\n";
  }
  for (const Material& material : materials) {
    out << material.name << " " << material.density << " " << material.elements.size();
    for (const auto& [symbol, fraction] : material.elements) {
      out << " " << symbol << " " << fraction;
    }
    out << "\n";
  }
}

std::optional<std::vector<Material>> Read(std::istream& in, const std::string& shownName)
{
  std::vector<Material> materials;
  std::set<G4String> names;
  std::string text;
  for (G4int line = 1; std::getline(in, text); ++line) {
    if (IsCommentOrBlank(text)) {
      continue;
    }
    LineReader reader(text, shownName, line);
    Material material;
    material.line = line;
    reader.Word(material.name, "a material name");
    if (!reader.Number(material.density, 1e-30, 1e6,
                       "the density in g/cm3 (above 0) of " + material.name) ||
        !ReadElements(reader, material)) {
      return std::nullopt;
    }
    if (!names.insert(material.name).second) {
      reader.Problem("gives material " + material.name + " a second time");
      return std::nullopt;
    }
    materials.push_back(std::move(material));
  }
  return materials;
}
}  // namespace DicomMaterialText
