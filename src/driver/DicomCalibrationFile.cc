#include "driver/DicomCalibrationFile.hh"

#include <fstream>

#include "io/DicomFolder.hh"
#include "report/DicomReport.hh"

namespace
{
// The reports name the member that loads the file, as they always have.
const char* const kOrigin = "DicomHandler::ReadPixel2Density";
}  // namespace

namespace DicomCalibrationFile
{
void Load(DicomDensityCalibration& calibration, const std::string& folder)
{
  calibration.Clear();
  std::ifstream in(DicomPathIn(folder, kFileName));
  if (!in.is_open()) {
    DicomReport::Issue(kOrigin, "Calibration file missing", JustWarning,
                       "CT2Density.dat can't be opened: every CT number converts to density -1");
    return;
  }
  Read(in, calibration);
}

// Nothing is allocated for pairs the file announces but does not hold.
void Read(std::istream& in, DicomDensityCalibration& calibration)
{
  G4int count = 0;
  if (!(in >> count) || count < 0) {
    DicomReport::Issue(
        kOrigin, "Bad calibration file", JustWarning,
        "CT2Density.dat does not begin with a number of points (a decimal integer, 0 "
        "or more): every CT number converts to density -1");
    return;
  }
  for (G4int i = 0; i < count; ++i) {
    G4double ct = 0.;
    G4double density = 0.;
    if (!(in >> ct >> density)) {
      G4ExceptionDescription description;
      description << "CT2Density.dat announces " << count << " points but holds only " << i
                  << " readable pairs of CT number and density";
      DicomReport::Issue(kOrigin, "Bad calibration file", JustWarning, description);
      return;
    }
    if (!DicomDensityCalibration::IsUsablePoint(ct, density)) {
      G4ExceptionDescription description;
      description << "CT2Density.dat point " << i + 1 << " (CT number " << ct << ", density "
                  << density << ") is beyond what the conversion can interpolate (CT numbers up "
                  << "to " << DicomDensityCalibration::kLargestCT << " in magnitude, densities "
                  << "within the single-precision range of the phantom files): the table ends "
                  << "before it";
      DicomReport::Issue(kOrigin, "Bad calibration file", JustWarning, description);
      return;
    }
    calibration.Add(ct, density);
  }
}

void Write(std::ostream& out, const std::vector<std::pair<G4double, G4double>>& points)
{
  out << points.size() << "\n";
  for (const auto& point : points) {
    out << point.first << " " << point.second << "\n";
  }
}
}  // namespace DicomCalibrationFile
