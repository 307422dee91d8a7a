// The material section of "Data.dat" (DicomDriverFile.hh): read word by
// word, with the line of each word for the reports, and refused as a whole
// where one of its materials would be lost or its words are not what the
// format puts there.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/DicomDriverFile.hh"
#include "driver/DicomTextWords.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// The reports name the member that reads the section, as they always have.

// The material section, word by word, with the line of each word for the
// reports.
class SectionReader
{
 public:
  SectionReader(std::istream& in, G4long firstLine)
      : words(in, static_cast<G4int>(firstLine > 0 ? firstLine : 1)),
        fileName(firstLine > 0 ? " of Data.dat" : " of the material section")
  {
  }

  DicomDriverFile::SectionResult Read(DicomMaterialBounds& materials)
  {
    using DicomDriverFile::SectionResult;
    std::string word;
    if (!words.Next(word)) {
      return SectionResult::Absent;
    }
    long long count = 0;
    if (!ReadCount(word, count)) {
      return SectionResult::Refused;
    }
    // A count that ends the file, with no line end after it, has always
    // loaded nothing.
    if (words.EndedAfterWord()) {
      return SectionResult::Absent;
    }
    std::vector<DicomDriverFile::MaterialEntry> entries;
    if (!ReadPairs(count, entries)) {
      return SectionResult::Refused;
    }
    const G4String sameBound = DicomDriverFile::SameBoundProblem(entries);
    if (!sameBound.empty()) {
      G4ExceptionDescription description;
      description << "the material section of Data.dat gives " << sameBound;
      return Refuse(description);
    }
    for (const DicomDriverFile::MaterialEntry& entry : entries) {
      materials.Add(entry.bound, entry.name);
    }
    return SectionResult::Read;
  }

 private:
  std::string Where() const { return "line " + std::to_string(words.Line()) + fileName; }

  // False, refused, when the count is no number or below 0.
  G4bool ReadCount(const std::string& word, long long& count)
  {
    const G4bool isNumber = DicomTextNumbers::ReadWhole(word, count);
    if (isNumber && count >= 0) {
      return true;
    }
    G4ExceptionDescription description;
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

  // False when the section is refused; a section shorter than its count
  // keeps the pairs read, with a warning.
  G4bool ReadPairs(long long count, std::vector<DicomDriverFile::MaterialEntry>& entries)
  {
    for (long long i = 0; i < count; ++i) {
      std::string name;
      std::string boundWord;
      if (!words.Next(name) || !words.Next(boundWord)) {
        G4ExceptionDescription description;
        description << "the material section of Data.dat announces " << count
                    << " materials but holds only " << i
                    << " readable pairs of name and bound: it ends after " << Where();
        DicomReport::Issue(DicomOrigin::kReadMaterialIndices, DicomCode::kMaterialSectionTooShort,
                           JustWarning, description);
        return true;
      }
      G4float bound = 0.f;
      if (!DicomTextNumbers::ReadWhole(boundWord, bound)) {
        G4ExceptionDescription description;
        description << Where() << " holds " << DicomTextNumbers::Quoted(boundWord)
                    << " where the upper density bound of material \"" << name << "\" (pair "
                    << i + 1 << " of " << count << ") stands"
                    << DicomTextNumbers::Advice(boundWord);
        Refuse(description);
        return false;
      }
      DicomReport::Log() << i << " ReadMaterialIndices " << name << " " << bound << G4endl;
      entries.push_back({name, bound, "line " + std::to_string(words.Line())});
    }
    return true;
  }

  DicomDriverFile::SectionResult Refuse(G4ExceptionDescription& description)
  {
    DicomReport::Issue(DicomOrigin::kReadMaterialIndices, DicomCode::kBadMaterialSection,
                       FatalErrorInArgument, description);
    return DicomDriverFile::SectionResult::Refused;
  }

  DicomTextWords words;
  const char* fileName;
};
}  // namespace

namespace DicomDriverFile
{
SectionResult ReadMaterialSection(std::istream& in, DicomMaterialBounds& materials,
                                  G4long firstLine)
{
  return SectionReader(in, firstLine).Read(materials);
}

G4String SameBoundProblem(const std::vector<MaterialEntry>& materials)
{
  std::map<G4float, const MaterialEntry*> first;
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
