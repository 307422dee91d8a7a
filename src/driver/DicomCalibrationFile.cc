#include "driver/DicomCalibrationFile.hh"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "driver/DicomTextWords.hh"
#include "io/DicomFolder.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// The reports name the member that loads the file, as they always have.

using DicomCalibrationFile::Outcome;

// Reads the count and the pairs, keeping the pairs before the first one that
// can't be read or used; each problem is reported, the first one kept.
class TableReader
{
 public:
  TableReader(std::istream& in, DicomDensityCalibration& calibration)
      : words(in), table(calibration)
  {
  }

  Outcome Read()
  {
    if (!ReadCount()) {
      return outcome;
    }
    for (G4int i = 0; i < count; ++i) {
      G4double ct = 0.;
      G4double density = 0.;
      if (!ReadValue(i, "CT number", ct) || !ReadValue(i, "density", density) ||
          !CheckUsable(i, ct, density)) {
        return outcome;
      }
      CheckOrder(i, ct);
      table.Add(ct, density);
    }
    if (count < 2) {
      G4ExceptionDescription description;
      description << "CT2Density.dat holds " << count << (count == 1 ? " point" : " points")
                  << " (line 1): at least two are needed; every CT number converts to density -1";
      Problem(description);
    }
    return outcome;
  }

 private:
  G4bool ReadCount()
  {
    std::string word;
    const G4bool present = words.Next(word);
    if (present && DicomTextNumbers::ReadWhole(word, count) && count >= 0) {
      return true;
    }
    G4ExceptionDescription description;
    description << "CT2Density.dat does not begin with a number of points (a decimal integer, 0 "
                << "or more): ";
    if (present) {
      description << "line " << words.Line() << " holds " << DicomTextNumbers::Quoted(word)
                  << DicomTextNumbers::Advice(word);
    }
    else {
      description << "the file is empty";
    }
    description << "; every CT number converts to density -1";
    Problem(description);
    return false;
  }

  G4bool ReadValue(G4int point, const char* what, G4double& value)
  {
    std::string word;
    const G4bool present = words.Next(word);
    if (present && DicomTextNumbers::ReadWhole(word, value)) {
      return true;
    }
    G4ExceptionDescription description;
    description << "CT2Density.dat announces " << count << " points but holds only " << point
                << " readable pairs of CT number and density: ";
    if (present) {
      description << "line " << words.Line() << " holds " << DicomTextNumbers::Quoted(word)
                  << " where the " << what << " of point " << point + 1 << " stands"
                  << DicomTextNumbers::Advice(word);
    }
    else {
      description << "the file ends after line " << words.Line();
    }
    Problem(description);
    return false;
  }

  G4bool CheckUsable(G4int point, G4double ct, G4double density)
  {
    if (DicomDensityCalibration::IsUsablePoint(ct, density)) {
      return true;
    }
    G4ExceptionDescription description;
    description << "CT2Density.dat line " << words.Line() << ", point " << point + 1
                << " (CT number " << ct << ", density " << density << ") is beyond what the "
                << "conversion can interpolate (CT numbers up to "
                << DicomDensityCalibration::kLargestCT << " in magnitude, densities within the "
                << "single-precision range of the phantom files): the table ends before it";
    Problem(description);
    return false;
  }

  // Equal neighbours make a step in the curve; a decrease makes CT numbers
  // that the file means to calibrate convert to -1, or to the density of an
  // earlier interval that overlaps.
  void CheckOrder(G4int point, G4double ct)
  {
    const G4bool decreases = point > 0 && ct < previousCT;
    const G4double before = previousCT;
    previousCT = ct;
    if (!decreases || orderReported) {
      return;
    }
    orderReported = true;
    G4ExceptionDescription description;
    description << "CT2Density.dat line " << words.Line() << ", point " << point + 1
                << ": its CT number " << ct << " is below the " << before << " of the point "
                << "before it; the CT numbers must not decrease (two equal ones make a step)";
    Problem(description);
  }

  void Problem(G4ExceptionDescription& description)
  {
    DicomReport::Issue(DicomOrigin::kReadPixel2Density, DicomCode::kBadCalibrationFile, JustWarning,
                       description);
    if (outcome.state == DicomCalibrationState::Usable) {
      outcome = {DicomCalibrationState::Unusable, description.str()};
    }
  }

  DicomTextWords words;
  DicomDensityCalibration& table;
  Outcome outcome;
  G4int count = 0;
  G4double previousCT = 0.;
  G4bool orderReported = false;
};
}  // namespace

namespace DicomCalibrationFile
{
Outcome Load(DicomDensityCalibration& calibration, const std::string& folder)
{
  calibration.Clear();
  std::ifstream in(DicomPathIn(folder, kFileName));
  if (!in.is_open()) {
    const std::string why = std::string("CT2Density.dat can't be opened (") + std::strerror(errno) +
                            "): every CT number converts to density -1";
    DicomReport::Issue(DicomOrigin::kReadPixel2Density, DicomCode::kCalibrationFileMissing,
                       JustWarning, why.c_str());
    return {DicomCalibrationState::Missing, why};
  }
  return Read(in, calibration);
}

// Nothing is allocated for pairs the file announces but does not hold.
Outcome Read(std::istream& in, DicomDensityCalibration& calibration)
{
  return TableReader(in, calibration).Read();
}

void Write(std::ostream& out, const std::vector<std::pair<G4double, G4double>>& points)
{
  out << points.size() << "\n";
  for (const auto& point : points) {
    out << point.first << " " << point.second << "\n";
  }
}
}  // namespace DicomCalibrationFile
