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
// line 2 holds nothing after the number. Lines are at most 99 characters,
// the two numbers at most kNumberWordLimit characters as words and slice
// names at most kSliceNameLimit.
#ifndef DicomDriverFile_h
#define DicomDriverFile_h 1

#include <cstddef>
#include <cstdio>
#include <istream>
#include <ostream>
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
  short compression;
  G4int sliceCount;
};

// The first pass. False, with a report, when the numbers or the slice-name
// lines are not as the format wants them; the numbers read are left in
// `numbers` either way. The material section goes into `materials`;
// materialsRead tells whether it had a count.
G4bool ReadFirstPass(std::istream& in, Numbers& numbers, DicomMaterialBounds& materials,
                     G4bool& materialsRead);

// The material section: its count, then the pairs. A section that is
// missing or ends after its count adds nothing; one shorter than its count
// keeps the pairs read, with a warning. Each pair read is logged. False
// when there was no count to read.
G4bool ReadMaterialSection(std::istream& in, DicomMaterialBounds& materials);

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

// The text of a driver file (a material section with the bounds given).
void Write(std::ostream& out, const Numbers& numbers, const std::vector<G4String>& sliceNames,
           const std::vector<std::pair<G4String, G4double>>& materials);
}  // namespace DicomDriverFile

#endif
