// The material section of "Data.dat" and of a materials file
// (DicomDriverFile.hh): read word by word, with the line of each word for
// the reports, and refused as a whole where one of its materials would be
// lost or its words are not what the format puts there.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/DicomDriverFile.hh"
#include "driver/DicomTextWords.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// How a section is read. Data.dat's, as the converter has always read it: a
// missing count or one that ends the file adds nothing, and a section
// shorter than its count keeps the pairs read (with a warning). A file that
// gives a section to write (a materials file): it must hold a count of 1 or
// more and every pair it announces, each bound a finite number.
enum class SectionRules
{
  DriverFile,
  MaterialsFile
};

// The material section, word by word, with the line of each word for the
// reports. Both kinds of section split words and read numbers alike, and
// refuse two materials of one bound alike; they differ in what they forgive
// and in how their reports name the place.
class SectionReader
{
 public:
  // Data.dat's section, from the stream standing at the start of firstLine
  // (0: unknown, the lines are then counted within the section).
  SectionReader(std::istream& in, G4long firstLine)
      : rules(SectionRules::DriverFile),
        words(in, static_cast<G4int>(firstLine > 0 ? firstLine : 1)),
        fileName(firstLine > 0 ? " of Data.dat" : " of the material section")
  {
  }
  // A materials file's section, its reports naming `path`.
  SectionReader(std::istream& in, const std::string& path)
      : rules(SectionRules::MaterialsFile), words(in), path(path)
  {
  }

  DicomDriverFile::SectionResult Read(std::vector<DicomDriverFile::MaterialEntry>& entries)
  {
    using DicomDriverFile::SectionResult;
    std::string word;
    const G4bool hasCount = words.Next(word);
    if (!hasCount && rules == SectionRules::DriverFile) {
      return SectionResult::Absent;
    }
    long long count = 0;
    if (!ReadCount(word, count)) {
      return SectionResult::Refused;
    }
    // A count that ends Data.dat, with no line end after it, has always
    // loaded nothing.
    if (rules == SectionRules::DriverFile && words.EndedAfterWord()) {
      return SectionResult::Absent;
    }
    if (!ReadPairs(count, entries)) {
      return SectionResult::Refused;
    }
    const G4String sameBound = DicomDriverFile::SameBoundProblem(BoundsAsRead(entries));
    if (!sameBound.empty()) {
      G4ExceptionDescription description;
      description << (rules == SectionRules::DriverFile ? "the material section of Data.dat"
                                                        : "the section")
                  << " gives " << sameBound;
      return Refuse(description);
    }
    return SectionResult::Read;
  }

 private:
  std::string Where() const { return "line " + std::to_string(words.Line()) + fileName; }

  // The entries as the converter reads them back: Data.dat's bounds are
  // read already; a materials file's are written to Data.dat first.
  std::vector<DicomDriverFile::MaterialEntry> BoundsAsRead(
      std::vector<DicomDriverFile::MaterialEntry> entries) const
  {
    if (rules == SectionRules::MaterialsFile) {
      for (DicomDriverFile::MaterialEntry& entry : entries) {
        entry.bound = DicomDriverFile::BoundAsRead(entry.bound);
      }
    }
    return entries;
  }

  // False, refused, when the count is no number or below the least the
  // section may announce (0 in Data.dat, 1 in a materials file).
  G4bool ReadCount(const std::string& word, long long& count)
  {
    const G4bool isNumber = DicomTextNumbers::ReadWhole(word, count);
    G4ExceptionDescription description;
    if (rules == SectionRules::MaterialsFile) {
      if (isNumber && count >= 1) {
        return true;
      }
      description << "the file must start with the number of materials (1 or more), not '" << word
                  << "'";
      Refuse(description);
      return false;
    }
    if (isNumber && count >= 0) {
      return true;
    }
    description << "the material section must begin with the number of materials (0 or more), "
                << "but " << Where() << " holds " << DicomTextNumbers::Quoted(word)
                << DicomTextNumbers::Advice(word);
    if (!isNumber) {
      description << "; a slice or material name there means that the slice count on line 2 is "
                  << "not the number of slice names listed";
    }
    Refuse(description);
    return false;
  }

  // False when the section is refused; Data.dat's section shorter than its
  // count keeps the pairs read, with a warning.
  G4bool ReadPairs(long long count, std::vector<DicomDriverFile::MaterialEntry>& entries)
  {
    for (long long i = 0; i < count; ++i) {
      std::string name;
      std::string boundWord;
      if (!words.Next(name) || !words.Next(boundWord)) {
        return EndedEarly(i, count);
      }
      G4double bound = 0.;
      if (!ReadBound(boundWord, bound)) {
        NotABound(boundWord, name, i, count);
        return false;
      }
      if (rules == SectionRules::DriverFile) {
        DicomReport::Log() << i << " ReadMaterialIndices " << name << " " << bound << G4endl;
        entries.push_back({name, bound, "line " + std::to_string(words.Line())});
      }
      else {
        entries.push_back({name, bound, "pair " + std::to_string(i + 1)});
      }
    }
    return true;
  }

  // Data.dat's bounds are read as the converter keeps them (single
  // precision); a materials file's as the number written to Data.dat.
  G4bool ReadBound(const std::string& word, G4double& bound) const
  {
    if (rules == SectionRules::DriverFile) {
      G4float read = 0.f;
      const G4bool isNumber = DicomTextNumbers::ReadWhole(word, read);
      bound = read;
      return isNumber;
    }
    return DicomTextNumbers::ReadWhole(word, bound) && std::isfinite(bound);
  }

  // The section ends after `read` of its `count` pairs: a warning for
  // Data.dat's (the pairs read are kept), a refusal for a materials file.
  G4bool EndedEarly(long long read, long long count)
  {
    G4ExceptionDescription description;
    if (rules == SectionRules::MaterialsFile) {
      description << "the file ends after " << read << " of the " << count
                  << " announced materials";
      Refuse(description);
      return false;
    }
    description << "the material section of Data.dat announces " << count
                << " materials but holds only " << read
                << " readable pairs of name and bound: it ends after " << Where();
    DicomReport::Issue(DicomOrigin::kReadMaterialIndices, DicomCode::kMaterialSectionTooShort,
                       JustWarning, description);
    return true;
  }

  void NotABound(const std::string& word, const std::string& name, long long pair, long long count)
  {
    G4ExceptionDescription description;
    if (rules == SectionRules::MaterialsFile) {
      description << "the density bound '" << word << "' of material " << name
                  << " is not a number";
    }
    else {
      description << Where() << " holds " << DicomTextNumbers::Quoted(word)
                  << " where the upper density bound of material \"" << name << "\" (pair "
                  << pair + 1 << " of " << count << ") stands" << DicomTextNumbers::Advice(word);
    }
    Refuse(description);
  }

  DicomDriverFile::SectionResult Refuse(G4ExceptionDescription& description)
  {
    if (rules == SectionRules::MaterialsFile) {
      G4ExceptionDescription named;
      named << path << ": " << description.str();
      DicomReport::Issue(DicomOrigin::kReadMaterialsFile, DicomCode::kBadMaterialSection,
                         FatalErrorInArgument, named);
    }
    else {
      DicomReport::Issue(DicomOrigin::kReadMaterialIndices, DicomCode::kBadMaterialSection,
                         FatalErrorInArgument, description);
    }
    return DicomDriverFile::SectionResult::Refused;
  }

  const SectionRules rules;
  DicomTextWords words;
  const char* fileName = "";
  std::string path;
};
}  // namespace

namespace DicomDriverFile
{
SectionResult ReadMaterialSection(std::istream& in, DicomMaterialBounds& materials,
                                  G4long firstLine)
{
  std::vector<MaterialEntry> entries;
  const SectionResult result = SectionReader(in, firstLine).Read(entries);
  if (result == SectionResult::Read) {
    for (const MaterialEntry& entry : entries) {
      materials.Add(static_cast<G4float>(entry.bound), entry.name);
    }
  }
  return result;
}

std::optional<std::vector<MaterialEntry>> ReadMaterialsFile(const std::string& path)
{
  std::ifstream in(path);
  if (!in) {
    G4ExceptionDescription description;
    description << path << ": the file can't be opened: " << std::strerror(errno);
    DicomReport::Issue(DicomOrigin::kReadMaterialsFile, DicomCode::kBadMaterialSection,
                       FatalErrorInArgument, description);
    return std::nullopt;
  }
  std::vector<MaterialEntry> entries;
  const DicomStreamFailures failures(in);
  try {
    if (SectionReader(in, path).Read(entries) != SectionResult::Read) {
      return std::nullopt;
    }
  }
  catch (const std::ios_base::failure& failure) {
    G4ExceptionDescription description;
    description << path << ": the file can't be read: " << failure.what();
    DicomReport::Issue(DicomOrigin::kReadMaterialsFile, DicomCode::kBadMaterialSection,
                       FatalErrorInArgument, description);
    return std::nullopt;
  }
  return entries;
}

G4String SameBoundProblem(const std::vector<MaterialEntry>& materials)
{
  std::map<G4double, const MaterialEntry*> first;
  for (const MaterialEntry& entry : materials) {
    const auto [known, inserted] = first.emplace(entry.bound, &entry);
    if (!inserted) {
      G4ExceptionDescription description;
      description << "the materials \"" << known->second->name << "\" (" << known->second->place
                  << ") and \"" << entry.name << "\" (" << entry.place
                  << ") the same upper density bound " << entry.bound
                  << ": one of them would be lost, as each bound selects one material";
      return description.str();
    }
  }
  return G4String();
}

G4float BoundAsRead(G4double bound)
{
  std::ostringstream written;
  written << bound;
  G4float read = 0.f;
  DicomTextNumbers::ReadWhole(written.str(), read);
  return read;
}
}  // namespace DicomDriverFile
