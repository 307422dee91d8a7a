// "CT2Density.dat", the CT-number to density calibration: a count, then that
// many pairs of CT number and density, all white-space separated (anything
// after the last pair is not read).
//
// Reading keeps the pairs actually read: a count that can't be read (or is
// negative) gives an empty table, a file that ends early or holds a broken
// pair keeps the pairs before it, and a point the interpolation can't take
// ends the table before it. CT numbers that decrease are kept as they stand
// (the intervals that descend never hold a CT number). Each of these, and a
// table of fewer than two points, is a warning naming the line, and makes
// the calibration unusable for the run's report: the conversion goes on
// with the table it got, and its host decides what such a run is worth.
#ifndef DicomCalibrationFile_h
#define DicomCalibrationFile_h 1

#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DicomConversion.hh"
#include "calibration/DicomDensityCalibration.hh"
#include "globals.hh"

namespace DicomCalibrationFile
{
constexpr const char* kFileName = "CT2Density.dat";

// How a load went: the state and, unless usable, the report's text.
struct Outcome
{
  DicomCalibrationState state = DicomCalibrationState::Usable;
  G4String text;
};

// Loads kFileName of the folder (DicomPathIn) into the table (emptied first).
Outcome Load(DicomDensityCalibration& calibration, const std::string& folder);

// Reads the file's text into the table (the points read are added).
Outcome Read(std::istream& in, DicomDensityCalibration& calibration);

// The text of a table of (CT number, density) points.
void Write(std::ostream& out, const std::vector<std::pair<G4double, G4double>>& points);
}  // namespace DicomCalibrationFile

#endif
