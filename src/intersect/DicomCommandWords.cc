#include "intersect/DicomCommandWords.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
}  // namespace

std::vector<G4String> DicomCommandWords::Split(const G4String& line)
{
  std::vector<G4String> words;
  const std::size_t length = line.length();
  G4int nQuotes = 0;
  G4bool lastIsBlank = false;
  G4bool lastIsQuote = false;
  std::size_t wordStart = 0;

  for (std::size_t i = 0; i < length; ++i) {
    const char c = line[i];
    if (c == '"') {
      if (lastIsQuote) {
        DicomReport::Issue(DicomOrigin::kGetWordsInString, DicomCode::kErrorInCapitals,
                           FatalException, ("There cannot be two quotes together " + line).c_str());
      }
      if (nQuotes % 2 == 1) {
        // A closing quote ends the quoted word; the start stays where it is.
        words.emplace_back(line.substr(wordStart, i - wordStart));
      }
      else {
        wordStart = i + 1;
      }
      ++nQuotes;
      lastIsBlank = false;
      lastIsQuote = true;
    }
    else if (c == ' ') {
      if (nQuotes % 2 == 1)
        continue;  // a blank inside quotes belongs to the word
      if (!lastIsBlank && !lastIsQuote) {
        words.emplace_back(line.substr(wordStart, i - wordStart));
      }
      wordStart = i + 1;
      lastIsBlank = true;
      lastIsQuote = false;
    }
    else {
      if (i == length - 1)
        words.emplace_back(line.substr(wordStart));
      lastIsBlank = false;
      lastIsQuote = false;
    }
  }

  if (nQuotes % 2 == 1) {
    DicomReport::Issue(DicomOrigin::kGetWordsInString, DicomCode::kErrorInCapitals, FatalException,
                       ("unbalanced quotes in line " + line).c_str());
  }
  return words;
}
