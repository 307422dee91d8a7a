// DicomPixelTable: one slice's CT numbers and the rows that point into them.
#include "DicomPixelTable.hh"

DicomPixelTable::DicomPixelTable(G4int nrows, G4int ncolumns)
    : nRows(nrows),
      nColumns(ncolumns),
      ownValues(static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncolumns)),
      rowPointers(static_cast<std::size_t>(nrows))
{
  for (std::size_t r = 0; r < rowPointers.size(); ++r) {
    rowPointers[r] = ownValues.data() + r * static_cast<std::size_t>(ncolumns);
  }
}

DicomPixelTable::DicomPixelTable(G4int nrows, G4int ncolumns, G4int* storage)
    : nRows(nrows), nColumns(ncolumns), rowPointers(static_cast<std::size_t>(nrows))
{
  for (std::size_t r = 0; r < rowPointers.size(); ++r) {
    rowPointers[r] = storage + r * static_cast<std::size_t>(ncolumns);
  }
}

void DicomPixelTable::SetValueRange(G4int lowestValue, G4int highestValue)
{
  rangeKnown = true;
  lowest = lowestValue;
  highest = highestValue;
}
