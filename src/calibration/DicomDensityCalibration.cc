#include "calibration/DicomDensityCalibration.hh"

#include <algorithm>
#include <cmath>
#include <limits>

G4bool DicomDensityCalibration::IsUsablePoint(G4double ct, G4double density)
{
  return std::fabs(ct) <= kLargestCT && std::fabs(density) <= std::numeric_limits<G4float>::max();
}

void DicomDensityCalibration::Clear()
{
  ctNumbers.clear();
  densities.clear();
}

void DicomDensityCalibration::Add(G4double ct, G4double density)
{
  ctNumbers.push_back(ct);
  densities.push_back(density);
}

G4float DicomDensityCalibration::LowestDensity() const
{
  if (densities.size() < 2) {
    return -1.f;
  }
  return static_cast<G4float>(*std::min_element(densities.begin(), densities.end()));
}

G4float DicomDensityCalibration::Density(G4int ct) const
{
  const G4double x = ct;
  for (std::size_t i = 1; i < ctNumbers.size(); ++i) {
    const G4double lower = ctNumbers[i - 1];
    const G4double upper = ctNumbers[i];
    if (lower <= x && x < upper) {
      const G4double density =
          densities[i] - (upper - x) * (densities[i] - densities[i - 1]) / (upper - lower);
      return static_cast<G4float>(density);
    }
  }
  if (Clamps(ct)) {
    return static_cast<G4float>(x < ctNumbers.front() ? densities.front() : densities.back());
  }
  return -1.f;
}

G4bool DicomDensityCalibration::Clamps(G4int ct) const
{
  const G4double x = ct;
  return clamped && ctNumbers.size() >= 2 && (x < ctNumbers.front() || x >= ctNumbers.back());
}
