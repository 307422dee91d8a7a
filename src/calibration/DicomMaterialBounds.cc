#include "calibration/DicomMaterialBounds.hh"

#include <cmath>
#include <iterator>

#include "G4UIcommand.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

unsigned int DicomMaterialBounds::FindIndex(G4float density) const
{
  if (std::isnan(density)) {
    return 0;
  }
  return static_cast<unsigned int>(std::distance(bounds.begin(), bounds.upper_bound(density)));
}

unsigned int DicomMaterialBounds::IndexOf(G4float density) const
{
  const unsigned int index = FindIndex(density);
  if (index >= bounds.size()) {
    WarnAboveBounds(density);
  }
  return index;
}

// The origin and code are those hosts have always seen for this warning.
void DicomMaterialBounds::WarnAboveBounds(G4float density) const
{
  const G4String description =
      "Density = " + G4UIcommand::ConvertToString(static_cast<G4double>(density));
  DicomReport::Issue(DicomOrigin::kGetMaterialIndex, DicomCode::kDensityPastMaterials, JustWarning,
                     description.c_str());
}

std::vector<G4String> DicomMaterialBounds::Names() const
{
  std::vector<G4String> names;
  names.reserve(bounds.size());
  for (const auto& bound : bounds) {
    names.push_back(bound.second);
  }
  return names;
}
