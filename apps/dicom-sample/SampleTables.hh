// The driver and calibration files that go with the sample series: the slice
// names, the materials with their upper density bounds, and the CT number to
// density curve. Densities are in g/cm3 in both files.
#ifndef SAMPLETABLES_HH
#define SAMPLETABLES_HH

#include <string>
#include <vector>

struct CalibrationPoint
{
  double ctNumber;  // HU
  double density;   // g/cm3
};

// Ascending CT numbers, from far below air to beyond the densest value a
// 12-bit scanner stores (3071 HU), so that no sample pixel lies outside.
const std::vector<CalibrationPoint>& SampleCalibration();

// "slice001", ...: zero-padded to at least three digits, sorting in slice order.
std::string SampleSliceName(int slice, int slices);

// The text of "Data.dat": compression 1, the slice count and names, the materials.
std::string DataDatText(int slices);

// The text of "CT2Density.dat".
std::string CalibrationText();

#endif
