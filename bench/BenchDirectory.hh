// What the micro-benchmarks share: a scratch working directory (the library
// reads and writes in the current directory), a converter loaded with a CT
// calibration and materials like those of a chest series, and a synthetic CT
// slice with the mix of values such a series has.
#ifndef BENCHDIRECTORY_HH
#define BENCHDIRECTORY_HH

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DicomHandler.hh"
#include "globals.hh"

// Makes a fresh directory under the temporary directory, enters it and, when
// destroyed, goes back and removes it.
class BenchDirectory
{
 public:
  BenchDirectory();
  ~BenchDirectory();
  BenchDirectory(const BenchDirectory&) = delete;
  BenchDirectory& operator=(const BenchDirectory&) = delete;

  void WriteFile(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path previous;
  std::filesystem::path path;
};

// A converter in its own directory, with "CT2Density.dat" loaded, the
// material section read and the compression factor set (through a run over a
// "Data.dat" that lists no slice), and the image size of a rows x columns
// slice set as a DICOM file would set it.
class BenchConverter
{
 public:
  BenchConverter(G4int compression, G4int rows, G4int columns);

  DicomHandler& Handler() { return *handler; }

  // Reads the slice (CT numbers, stored as 16-bit pixels with intercept
  // -1024) as a DICOM file's pixel data would be read, and returns the row
  // pointers of the converter's own table: the path of a conversion run.
  const G4int* const* ReadSlice(const std::vector<G4int>& ctNumbers);

 private:
  BenchDirectory directory;
  std::unique_ptr<DicomHandler> handler;
};

// CT numbers of a rows x columns axial slice of a chest: air around the
// body, soft tissue, fat, two lungs, a vertebra, and noise of +-15 HU, so
// that a few hundred distinct values occur.
std::vector<G4int> SyntheticSlice(G4int rows, G4int columns);

// Row pointers into a row-major table of the given width.
std::vector<const G4int*> RowPointers(const std::vector<G4int>& table, G4int columns);

// A 16-bit value as a DICOM element value of the file's byte order.
std::string Binary16(G4int value, G4bool littleEndian);

// Tags of the image attributes the benchmarks set.
constexpr unsigned int kRowsTag = 0x00280010;
constexpr unsigned int kColumnsTag = 0x00280011;
constexpr unsigned int kBitsAllocatedTag = 0x00280100;
constexpr unsigned int kBitsStoredTag = 0x00280101;
constexpr unsigned int kRescaleInterceptTag = 0x00281052;
constexpr unsigned int kRescaleSlopeTag = 0x00281053;
constexpr unsigned int kTransferSyntaxTag = 0x00020010;

#endif
