// The words of the user-solid command, read before anything is built from
// them. Geant4's own conversions leave malformed words undefined (an empty
// word, "5abc") and its text-geometry builder reads a solid's parameters by
// position, past the end of a short list when its count report is let pass;
// so every number is checked here, the parameter count of each known solid
// type too, and a failed check names the word or the count that was wrong.
#ifndef DicomSolidWords_h
#define DicomSolidWords_h 1

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "globals.hh"

namespace DicomSolidWords
{
// The words that place a solid, in the order the commands take them:
// position in mm, then angles in rad about X, Y and Z.
constexpr std::size_t kPlacementWords = 6;
inline constexpr const char* kPlacementWordNames[kPlacementWords] = {"POS_X", "POS_Y", "POS_Z",
                                                                     "ANG_X", "ANG_Y", "ANG_Z"};

// The value of a word that is one whole finite number in C notation ("12",
// "-3.5", "1e-3"); nothing for "", "abc", "5abc", "nan", "inf" or a value
// beyond double range.
std::optional<G4double> ParseNumber(std::string_view word);
// The value of a word that is one whole integer within G4int's range.
std::optional<G4int> ParseInteger(std::string_view word);

// What is wrong with the parameter words of a solid type, or nothing.
// Each word is a number, or an expression with units ("4*cm", "90*deg") that
// the text-geometry evaluator reads and checks itself. Then the count:
// counted types take a fixed number of parameters; the polycones and
// polyhedra take a header whose count word sets the number of planes or
// corners that follow; the count of another type is left to the toolkit.
std::optional<std::string> CheckSolidParameters(const G4String& type,
                                                const std::vector<G4String>& parameters);

// The text-geometry name of the solid built from a type and its parameter
// words: ":SOLID" followed by the words, so that a second command with other
// words gets a solid of its own in the toolkit's registry (which refuses two
// descriptions of one name), and the same words find the description that an
// earlier command registered.
G4String SolidName(const G4String& type, const std::vector<G4String>& parameters);
}  // namespace DicomSolidWords

#endif
