// "Data.dat", the driver file of a conversion run, in the run's folder:
//
//   line 1: the compression factor (pixels per voxel side)
//   line 2: the number of slices N
//   lines 3 to N + 2: one slice name each (the DICOM file is <name>.dcm)
//   then the material section: a count, then pairs of material name and
//   upper density bound, white-space separated.
//
// The file is read twice, as it always has been: a first pass line by line
// (ReadFirstPass: the two numbers, a check of the slice-name lines, the
// material section), then a second pass word by word (ReadNumbers, then
// NextSliceName for each slice). Both passes must meet the same slice
// names, so no slice-name line may be blank or hold more than its word, and
// line 2 holds nothing after the number. Lines are at most 99 characters
// (a carriage return before the line end not counted), the two numbers at
// most kNumberWordLimit characters as words and slice names at most
// kSliceNameLimit. A slice name is a path inside the run's folder: the
// first pass refuses one that is absolute or holds a ".." component, as the
// phantom files named after it would be written outside the folder.
#ifndef DicomDriverFile_h
#define DicomDriverFile_h 1

#include <cstddef>
#include <cstdio>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "calibration/DicomMaterialBounds.hh"
#include "globals.hh"

namespace DicomDriverFile
{
constexpr const char* kFileName = "Data.dat";
// The longest word the second pass takes as one of the two numbers (the
// text buffer of 5020 bytes the format was first read with, its last byte
// the terminating zero).
constexpr std::size_t kNumberWordLimit = 5019;
// The longest slice name: a buffer of 512 bytes that also held ".dcm" and
// the terminating zero.
constexpr std::size_t kSliceNameLimit = 507;

struct Numbers
{
  // As written: the converter checks its range (it keeps it in 16 bits).
  G4int compression;
  G4int sliceCount;
};

// The first pass. False, with a report, when the numbers, the slice-name
// lines or the material section are not as the format wants them; the
// numbers read are left in `numbers` either way. The material section goes
// into `materials`; materialsRead tells whether it had a count.
G4bool ReadFirstPass(std::istream& in, Numbers& numbers, DicomMaterialBounds& materials,
                     G4bool& materialsRead);

enum class SectionResult
{
  Absent,  // no count: nothing is added
  Read,    // the pairs read are added
  Refused  // reported: nothing is added
};

// The material section: its count, then the pairs. A section that is
// missing or ends right after its count adds nothing; one shorter than its
// count keeps the pairs read, with a warning. Each pair read is logged. A
// count that is no number or below 0, a bound that is no number and two
// materials with the same bound refuse the section, with a report naming
// the line: firstLine is the line of Data.dat the stream stands at the start
// of, 0 when unknown (the lines are then counted within the section).
SectionResult ReadMaterialSection(std::istream& in, DicomMaterialBounds& materials,
                                  G4long firstLine = 0);

// A material as a section gives it, and where (for the reports).
struct MaterialEntry
{
  G4String name;
  G4double bound = 0.;  // g/cm3, the excluded upper end of its density range
  G4String place = "";  // "line 5", "pair 2"
};

// A material section that a file of its own gives (dicom-index --materials),
// read with the words, numbers and same-bound rule of Data.dat's but
// strictly: the file starts with a count of 1 or more and holds every pair
// it announces, each bound a finite number, and no two bounds are read back
// from Data.dat as one. A file that can't be opened or is refused is
// reported (origin "ReadMaterialSection", FatalErrorInArgument, naming the
// path) and gives nothing.
std::optional<std::vector<MaterialEntry>> ReadMaterialsFile(const std::string& path);

// Two materials given the same upper bound, one of which the bounds would
// lose: the description of the first such pair; empty when there is none.
G4String SameBoundProblem(const std::vector<MaterialEntry>& materials);

// The bound that the converter reads back from a section Write wrote.
G4float BoundAsRead(G4double bound);

// The second pass, word by word: the two numbers. False, with a report,
// when a word is missing or too long.
G4bool ReadNumbers(std::FILE* in, Numbers& numbers);

enum class WordResult
{
  Read,
  End,
  TooLong
};

// The next slice name of the second pass.
WordResult NextSliceName(std::FILE* in, G4String& name);

// The slice names of a driver file as the second pass meets them, without a
// report: those read before a word that is missing or too long, so that a
// damaged file gives what it holds.
std::vector<G4String> ListedSliceNames(std::FILE* in);

// The text of a driver file (a material section with the bounds given).
void Write(std::ostream& out, const Numbers& numbers, const std::vector<G4String>& sliceNames,
           const std::vector<std::pair<G4String, G4double>>& materials);
}  // namespace DicomDriverFile

#endif
