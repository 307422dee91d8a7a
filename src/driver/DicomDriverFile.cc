#include "driver/DicomDriverFile.hh"

#include <algorithm>
#include <cctype>

#include "io/DicomNumberParsing.hh"
#include "report/DicomReport.hh"

namespace
{
// The reports name the members that read the file, as they always have.
const char* const kRunOrigin = "DicomHandler::CheckFileFormat";
const char* const kMaterialOrigin = "DicomHandler::ReadMaterialIndices";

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

// Lines 2 to N + 2 of the first pass, read with the limit of the format.
G4bool CheckSliceNameLines(std::istream& in, G4int sliceCount)
{
  constexpr std::streamsize lineLimit = 100;
  char line[128];
  for (G4long lineNumber = 2; lineNumber <= 2 + G4long{std::max(sliceCount, 0)}; ++lineNumber) {
    in.getline(line, lineLimit);
    const G4bool tooLong = !in && !in.eof();
    const G4bool blank = !in || *DicomNumberParsing::SkipWhiteSpace(line) == '\0';
    if (tooLong || (lineNumber == 2 && !blank) || (lineNumber > 2 && blank)) {
      G4ExceptionDescription description;
      description << "line " << lineNumber << " of Data.dat ";
      if (tooLong) {
        description << "is longer than 99 characters";
      }
      else if (lineNumber == 2) {
        description << "holds more than the number of slices: \"" << line << "\"";
      }
      else {
        description << "holds no slice name (" << sliceCount << " slices are announced)";
      }
      DicomReport::Issue(kRunOrigin, "Bad Data.dat", FatalErrorInArgument, description);
      return false;
    }
  }
  return true;
}
}  // namespace

namespace DicomDriverFile
{
G4bool ReadFirstPass(std::istream& in, Numbers& numbers, DicomMaterialBounds& materials,
                     G4bool& materialsRead)
{
  materialsRead = false;
  if (!(in >> numbers.compression >> numbers.sliceCount)) {
    DicomReport::Issue(kRunOrigin, "Bad Data.dat", FatalErrorInArgument,
                       "Data.dat must begin with the compression factor and the number of slices, "
                       "each a decimal integer on its own line");
    return false;
  }
  if (!CheckSliceNameLines(in, numbers.sliceCount)) {
    return false;
  }
  materialsRead = ReadMaterialSection(in, materials);
  return true;
}

G4bool ReadMaterialSection(std::istream& in, DicomMaterialBounds& materials)
{
  unsigned int count = 0;
  in >> count;
  if (in.eof() || in.fail()) {
    return false;
  }
  for (unsigned int i = 0; i < count; ++i) {
    G4String name;
    G4float bound = 0.f;
    if (!(in >> name >> bound)) {
      G4ExceptionDescription description;
      description << "the material section of Data.dat announces " << count
                  << " materials but holds only " << i << " readable pairs of name and bound";
      DicomReport::Issue(kMaterialOrigin, "Material section too short", JustWarning, description);
      break;
    }
    materials.Add(bound, name);
    DicomReport::Log() << i << " ReadMaterialIndices " << name << " " << bound << G4endl;
  }
  return true;
}

G4bool ReadNumbers(std::FILE* in, Numbers& numbers)
{
  G4String word;
  for (G4int position = 0; position < 2; ++position) {
    if (ReadWord(in, word, kNumberWordLimit) != WordResult::Read) {
      G4ExceptionDescription description;
      description << "word " << position + 1 << " of Data.dat is missing or longer than "
                  << kNumberWordLimit << " characters";
      DicomReport::Issue(kRunOrigin, "Bad Data.dat", FatalErrorInArgument, description);
      return false;
    }
    const G4int value = DicomNumberParsing::ParseInteger(word.c_str());
    if (position == 0) {
      numbers.compression = static_cast<short>(value);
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
