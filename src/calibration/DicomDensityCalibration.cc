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

namespace
{
// How far a density read back may lie from the one its CT number gives.
G4double DensityTolerance(G4double density)
{
  return 1e-5 * std::fabs(density) + 1e-30;
}
}  // namespace

std::optional<G4int> DicomDensityCalibration::CTNumberOf(G4float density) const
{
  const G4double target = density;
  const G4double tolerance = DensityTolerance(target);
  std::optional<G4int> found;
  G4double foundDistance = 0.;
  for (std::size_t i = 1; i < ctNumbers.size(); ++i) {
    const G4double lower = ctNumbers[i - 1], upper = ctNumbers[i];
    const G4double low = densities[i - 1], high = densities[i];
    if (!(lower < upper) || target < std::min(low, high) - tolerance ||
        target > std::max(low, high) + tolerance) {
      continue;
    }
    if (std::fabs(high - low) <= tolerance) {
      return std::nullopt;  // flat: a range of CT numbers gives this density
    }
    const G4double x = lower + (target - low) * (upper - lower) / (high - low);
    const G4double first = std::max(std::floor(x) - 1., std::ceil(lower));
    const G4double last = std::min(std::ceil(x) + 1., std::ceil(upper) - 1.);
    std::optional<G4int> nearest;
    G4double nearestDistance = tolerance;
    for (G4double ct = first; ct <= last; ct += 1.) {
      const G4double distance = std::fabs(Density(static_cast<G4int>(ct)) - target);
      if (distance <= nearestDistance) {
        nearest = static_cast<G4int>(ct);
        nearestDistance = distance;
      }
    }
    if (!nearest) {
      continue;
    }
    if (found && std::abs(*found - *nearest) > 1) {
      return std::nullopt;  // two parts of the curve give this density
    }
    if (!found || nearestDistance < foundDistance) {
      found = nearest;
      foundDistance = nearestDistance;
    }
  }
  return found;
}
