#include "TissueMaterials.hh"

#include <algorithm>
#include <cmath>
#include <limits>

#include "TissueBins.hh"
#include "driver/DicomDriverFile.hh"

// Titanium 4.51 g/cm3; the density of the 304 stainless steel of implants,
// 8.0 g/cm3, with its nominal composition (18 to 20 % chromium, 8 to 10.5 %
// nickel, up to 2 % manganese, iron the rest). The lowest densities lie
// halfway between neighbours: between tooth enamel (about 3.0 g/cm3, the
// densest tissue) and titanium, and between titanium and steel.
const std::vector<TissueMetal> kMetals = {
    {"Titanium", "G4_Ti", 4.51, 3.75, {{"Ti", 1.0}}},
    {"Steel",
     "G4_STAINLESS-STEEL",
     8.0,
     6.25,
     {{"Fe", 0.695}, {"Cr", 0.19}, {"Ni", 0.095}, {"Mn", 0.02}}},
};

namespace
{
// The calibration's density at a CT number, the nearest end's outside its
// CT numbers (where the converter gives -1). Inside, a usable calibration
// (its CT numbers never decrease) holds every CT number in an interval.
double DensityAt(const DicomDensityCalibration& calibration, double ct)
{
  const std::vector<G4double>& cts = calibration.CTNumbers();
  const std::vector<G4double>& densities = calibration.Densities();
  if (ct < cts.front()) {
    return densities.front();
  }
  if (ct >= cts.back()) {
    return densities.back();
  }
  return calibration.Density(static_cast<G4int>(std::floor(ct)));
}

double NominalDensity(const DicomDensityCalibration& calibration, int lowCT, int highCT)
{
  const double density = DensityAt(calibration, std::floor((lowCT + highCT) / 2.));
  return density > 0. ? density : kAirDensity;
}

double UpperBound(const DicomDensityCalibration& calibration, std::size_t bin)
{
  if (bin + 1 == kTissueBinCount) {
    const std::vector<G4double>& densities = calibration.Densities();
    return *std::max_element(densities.begin(), densities.end()) + kTopMargin;
  }
  const int high = kTissueBins[bin].highCT;
  return (DensityAt(calibration, high - 1) + DensityAt(calibration, high)) / 2.;
}

// Bins [first, last] as one material.
TissueMaterial Merge(const DicomDensityCalibration& calibration, std::size_t first,
                     std::size_t last, double bound)
{
  TissueMaterial material;
  material.lowCT = kTissueBins[first].lowCT;
  material.highCT = kTissueBins[last].highCT;
  material.upperBound = bound;
  material.density = NominalDensity(calibration, material.lowCT, material.highCT);
  std::string tissues;
  std::array<double, kTissueElementCount> mass{};
  double totalWeight = 0.;
  for (std::size_t i = first; i <= last; ++i) {
    const TissueBin& bin = kTissueBins[i];
    if (i == first || std::string(bin.tissue) != kTissueBins[i - 1].tissue) {
      tissues += (tissues.empty() ? "" : "+") + std::string(bin.tissue);
    }
    const double weight =
        (bin.highCT - bin.lowCT) * NominalDensity(calibration, bin.lowCT, bin.highCT);
    for (std::size_t e = 0; e < kTissueElementCount; ++e) {
      mass[e] += weight * bin.percent[e];
    }
    totalWeight += weight;
  }
  material.name =
      tissues + "_" + std::to_string(material.lowCT) + "_" + std::to_string(material.highCT) + "HU";
  for (std::size_t e = 0; e < kTissueElementCount; ++e) {
    if (mass[e] > 0.) {
      material.elements.emplace_back(kTissueElements[e], mass[e] / totalWeight / 100.);
    }
  }
  return material;
}

// Whether a bound lies far enough above the one before it to end a
// material there (as Data.dat gives it back, too).
bool EndsMaterial(double bound, double below, double tolerance)
{
  return bound - below > tolerance &&
         DicomDriverFile::BoundAsRead(bound) > DicomDriverFile::BoundAsRead(below);
}

// The metals the calibration reaches, after the materials of the bins: each
// ends the last material at its lowest density and takes the densities from
// there to the top bound.
void AddMetals(double tolerance, std::vector<TissueMaterial>& materials)
{
  const double top = materials.back().upperBound;
  for (const TissueMetal& metal : kMetals) {
    const double below = materials.size() > 1 ? materials[materials.size() - 2].upperBound
                                              : -std::numeric_limits<double>::infinity();
    if (!EndsMaterial(metal.lowestDensity, below, tolerance) ||
        !EndsMaterial(top, metal.lowestDensity, tolerance)) {
      continue;
    }
    materials.back().upperBound = metal.lowestDensity;
    TissueMaterial material;
    material.name = metal.name;
    material.upperBound = top;
    material.density = metal.density;
    material.elements = metal.elements;
    material.metal = true;
    materials.push_back(material);
  }
}
}  // namespace

std::vector<TissueMaterial> TissueMaterials(const DicomDensityCalibration& calibration,
                                            double tolerance)
{
  std::vector<std::pair<std::size_t, double>> ends;  // last bin of each material, its bound
  double below = DensityAt(calibration, kTissueBins.front().lowCT);
  for (std::size_t bin = 0; bin < kTissueBinCount; ++bin) {
    const double bound = UpperBound(calibration, bin);
    if (EndsMaterial(bound, below, tolerance)) {
      ends.emplace_back(bin, bound);
      below = bound;
    }
  }
  const double topBound = UpperBound(calibration, kTissueBinCount - 1);
  if (ends.empty()) {
    ends.emplace_back(kTissueBinCount - 1, topBound);
  }
  // Trailing bins that never got wide enough join the last material.
  ends.back() = {kTissueBinCount - 1, std::max(ends.back().second, topBound)};
  std::vector<TissueMaterial> materials;
  std::size_t first = 0;
  for (const auto& [last, bound] : ends) {
    materials.push_back(Merge(calibration, first, last, bound));
    first = last + 1;
  }
  AddMetals(tolerance, materials);
  return materials;
}
