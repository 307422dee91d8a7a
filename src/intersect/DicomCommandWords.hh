// The splitting of an intersection command's parameter line into words.
// Blanks separate words; a word in double quotes may hold blanks and loses
// its quotes. Two quotes in a row and an unbalanced quote are reported, with
// the messenger's GetWordsInString as origin (hosts see the name they always
// saw), and the words found are still returned.
#ifndef DicomCommandWords_h
#define DicomCommandWords_h 1

#include <vector>

#include "globals.hh"

namespace DicomCommandWords
{
std::vector<G4String> Split(const G4String& line);
}  // namespace DicomCommandWords

#endif
