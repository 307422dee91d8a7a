#include "driver/DicomDriverFile.hh"

#include <algorithm>
#include <cctype>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "driver/DicomTextWords.hh"
#include "io/DicomNumberParsing.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// The reports name the member that runs the conversion, as they always have.

using DicomDriverFile::WordResult;

// Reads the next white-space separated word, refusing one longer than
// maxLength characters (the rest of such a word is left unread).
WordResult ReadWord(std::FILE* file, G4String& word, std::size_t maxLength)
{
  word.clear();
  int ch = std::fgetc(file);
  while (ch != EOF && std::isspace(ch) != 0) {
    ch = std::fgetc(file);
  }
  for (; ch != EOF && std::isspace(ch) == 0; ch = std::fgetc(file)) {
    if (word.size() == maxLength) {
      return WordResult::TooLong;
    }
    word.push_back(static_cast<char>(ch));
  }
  return word.empty() ? WordResult::End : WordResult::Read;
}

// The white-space separated words of a line.
std::vector<std::string> WordsOf(const std::string& line)
{
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// A slice name leads out of the folder when it is absolute or climbs out
// through a ".." component; "sub/slice1" and "./slice1" stay inside.
G4bool LeadsOutOfFolder(const std::string& name)
{
  if (name.front() == '/') {
    return true;
  }
  std::istringstream components(name);
  for (std::string component; std::getline(components, component, '/');) {
    if (component == "..") {
      return true;
    }
  }
  return false;
}

// What is wrong with a line of the first pass (empty when nothing is): the
// rest of line 2 must be blank, every later line one slice name.
std::string LineProblem(const std::string& line, G4long lineNumber, G4int sliceCount)
{
  const std::vector<std::string> words = WordsOf(line);
  std::ostringstream problem;
  if (lineNumber == 2) {
    if (!words.empty()) {
      problem << "holds more than the number of slices: \"" << line << "\"";
    }
  }
  else if (words.empty()) {
    problem << "holds no slice name (" << sliceCount << " slices are announced)";
  }
  else if (words.size() > 1) {
    problem << "holds " << words.size() << " words, \"" << words[0] << "\" and \"" << words[1]
            << "\"" << (words.size() > 2 ? " and more" : "")
            << ": each slice name stands alone on its line";
  }
  else if (LeadsOutOfFolder(words[0])) {
    problem << "names the slice \"" << words[0] << "\", which leads out of the folder: a "
            << "slice name is a path inside it (no leading \"/\", no \"..\" component)";
  }
  return problem.str();
}

// Lines 2 to N + 2 of the first pass, read with the limit of the format: 99
// characters, and a carriage return left by an editor of another system.
G4bool CheckSliceNameLines(std::istream& in, G4int sliceCount)
{
  constexpr std::size_t lengthLimit = 99;
  constexpr std::streamsize readLimit = lengthLimit + 2;
  char buffer[128];
  for (G4long lineNumber = 2; lineNumber <= 2 + G4long{sliceCount}; ++lineNumber) {
    in.getline(buffer, readLimit);
    // getline ends what it stored with a zero, whether it failed or not.
    std::string line(buffer);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const G4bool tooLong = (!in && !in.eof()) || line.size() > lengthLimit;
    const std::string problem = tooLong ? std::string("is longer than 99 characters")
                                        : LineProblem(line, lineNumber, sliceCount);
    if (!problem.empty()) {
      G4ExceptionDescription description;
      description << "line " << lineNumber << " of Data.dat " << problem;
      DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kBadDataDat, FatalErrorInArgument,
                         description);
      return false;
    }
  }
  return true;
}

G4bool CheckSliceCount(G4int sliceCount)
{
  if (sliceCount > 0) {
    return true;
  }
  G4ExceptionDescription description;
  description << "line 2 of Data.dat announces " << sliceCount
              << " slices: a run needs at least one";
  DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kBadDataDat, FatalErrorInArgument,
                     description);
  return false;
}

// A whole number however large: one beyond the stream's widest integer reads
// as that integer's limit (its digits are consumed all the same), so that a
// caller refuses it as too large rather than as no number. Values beyond the
// 32-bit range are clamped to it.
G4bool ReadWholeNumber(std::istream& in, G4int& target)
{
  long long value = 0;
  in >> value;
  const G4bool tooLarge = in.fail() && (value == std::numeric_limits<long long>::max() ||
                                        value == std::numeric_limits<long long>::min());
  if (tooLarge) {
    in.clear(in.rdstate() & ~std::ios::failbit);
  }
  else if (in.fail()) {
    return false;
  }
  target = static_cast<G4int>(std::clamp<long long>(value, std::numeric_limits<G4int>::min(),
                                                    std::numeric_limits<G4int>::max()));
  return true;
}
}  // namespace

namespace DicomDriverFile
{
namespace
{
G4bool ReadFirstPassOf(std::istream& in, Numbers& numbers, DicomMaterialBounds& materials,
                       G4bool& materialsRead)
{
  materialsRead = false;
  if (!ReadWholeNumber(in, numbers.compression) || !(in >> numbers.sliceCount)) {
    DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kBadDataDat, FatalErrorInArgument,
                       "Data.dat must begin with the compression factor and the number of slices, "
                       "each a decimal integer on its own line");
    return false;
  }
  // Of no slices the material section is still read (and logged), as it
  // always has been: a host may load the bounds so and read slices itself.
  if ((numbers.sliceCount < 0 && !CheckSliceCount(numbers.sliceCount)) ||
      !CheckSliceNameLines(in, numbers.sliceCount)) {
    return false;
  }
  const SectionResult section = ReadMaterialSection(in, materials, 3 + G4long{numbers.sliceCount});
  materialsRead = section == SectionResult::Read;
  return section != SectionResult::Refused && CheckSliceCount(numbers.sliceCount);
}
}  // namespace

G4bool ReadFirstPass(std::istream& in, Numbers& numbers, DicomMaterialBounds& materials,
                     G4bool& materialsRead)
{
  const DicomStreamFailures failures(in);
  try {
    return ReadFirstPassOf(in, numbers, materials, materialsRead);
  }
  catch (const std::ios_base::failure& failure) {
    const G4String description = G4String("Data.dat can't be read: ") + failure.what();
    DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kBadDataDat, FatalErrorInArgument,
                       description.c_str());
  }
  return false;
}

G4bool ReadNumbers(std::FILE* in, Numbers& numbers)
{
  G4String word;
  for (G4int position = 0; position < 2; ++position) {
    if (ReadWord(in, word, kNumberWordLimit) != WordResult::Read) {
      G4ExceptionDescription description;
      description << "word " << position + 1 << " of Data.dat is missing or longer than "
                  << kNumberWordLimit << " characters";
      DicomReport::Issue(DicomOrigin::kConversionRun, DicomCode::kBadDataDat, FatalErrorInArgument,
                         description);
      return false;
    }
    const G4int value = DicomNumberParsing::ParseInteger(word.c_str());
    if (position == 0) {
      numbers.compression = value;
    }
    else {
      numbers.sliceCount = value;
    }
  }
  return true;
}

WordResult NextSliceName(std::FILE* in, G4String& name)
{
  return ReadWord(in, name, kSliceNameLimit);
}

std::vector<G4String> ListedSliceNames(std::FILE* in)
{
  G4String word;
  G4int count = 0;
  for (G4int position = 0; position < 2; ++position) {
    if (ReadWord(in, word, kNumberWordLimit) != WordResult::Read) {
      return {};
    }
    count = DicomNumberParsing::ParseInteger(word.c_str());
  }
  std::vector<G4String> names;
  for (G4int k = 0; k < count && NextSliceName(in, word) == WordResult::Read; ++k) {
    names.push_back(word);
  }
  return names;
}

void Write(std::ostream& out, const Numbers& numbers, const std::vector<G4String>& sliceNames,
           const std::vector<std::pair<G4String, G4double>>& materials)
{
  out << numbers.compression << "\n" << numbers.sliceCount << "\n";
  for (const G4String& name : sliceNames) {
    out << name << "\n";
  }
  out << materials.size() << "\n";
  for (const auto& material : materials) {
    out << material.first << " " << material.second << "\n";
  }
}
}  // namespace DicomDriverFile
