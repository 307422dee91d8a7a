// DicomPixelTable: one slice's image as rows of CT numbers, row 0 first,
// entry [r][c] the (r * columns + c)-th pixel of the Pixel Data (or
// kOutsideFieldOfView where it is padding). The values
// are stored in one block; the row pointers are what the voxel writers take.
// It depends on nothing of the converter, so that the pixel reader and the
// writers below it can hold tables without the converter's header.
#ifndef DicomPixelTable_h
#define DicomPixelTable_h 1

#include <cstddef>
#include <vector>

#include "DicomPhantomExport.hh"
#include "globals.hh"

class DICOM_PHANTOM_API DicomPixelTable
{
 public:
  // The value of a pixel outside the field of view (a slice's Pixel Padding
  // Value or Range Limit marks it). No pixel inside it holds this value: a
  // rescale that gives it is read one up. The voxel writers give such
  // pixels the first material at the calibration's lowest density.
  static constexpr G4int kOutsideFieldOfView = -(1 << 16) - 1;

  // A table of zeros.
  DicomPixelTable(G4int rows, G4int columns);
  // A table over storage of rows x columns values that the caller keeps
  // for as long as the table lives; the values are left as they are.
  DicomPixelTable(G4int rows, G4int columns, G4int* storage);
  DicomPixelTable(const DicomPixelTable&) = delete;
  DicomPixelTable& operator=(const DicomPixelTable&) = delete;

  G4int GetRows() const { return nRows; }
  G4int GetColumns() const { return nColumns; }
  G4int* operator[](G4int row) { return rowPointers[static_cast<std::size_t>(row)]; }
  const G4int* operator[](G4int row) const { return rowPointers[static_cast<std::size_t>(row)]; }
  const G4int* const* RowPointers() const { return rowPointers.data(); }

  // The lowest and highest value the table holds, when its filler has said
  // so (the converter does for every table it reads); lowest > highest for
  // an empty table.
  G4bool HasValueRange() const { return rangeKnown; }
  G4int GetLowestValue() const { return lowest; }
  G4int GetHighestValue() const { return highest; }
  void SetValueRange(G4int lowestValue, G4int highestValue);

 private:
  G4int nRows;
  G4int nColumns;
  std::vector<G4int> ownValues;  // the storage of a table of zeros
  std::vector<G4int*> rowPointers;
  G4bool rangeKnown = false;
  G4int lowest = 1;
  G4int highest = 0;
};

#endif
