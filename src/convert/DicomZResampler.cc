#include "convert/DicomZResampler.hh"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A layer this close beyond a slice (mm) is taken as lying on it: k times
// the spacing need not meet a slice's Z to the last bit.
constexpr G4double kOnSlice = 1e-6;

G4String Placed(const G4String& name, G4double z)
{
  G4ExceptionDescription text;
  text << name << " (Z " << z << ")";
  return text.str();
}

G4bool SameSize(const DicomPixelTable& a, const DicomPixelTable& b)
{
  return a.GetRows() == b.GetRows() && a.GetColumns() == b.GetColumns();
}

void CopyValues(const DicomPixelTable& from, DicomPixelTable& to)
{
  for (G4int r = 0; r < from.GetRows(); ++r) {
    std::copy(from[r], from[r] + from.GetColumns(), to[r]);
  }
  if (from.HasValueRange()) {
    to.SetValueRange(from.GetLowestValue(), from.GetHighestValue());
  }
}
}  // namespace

G4String DicomZResampler::Add(const G4String& name, G4double z, const DicomPixelTable& table,
                              const LayerSink& sink)
{
  if (!previous) {
    firstZ = z;
    nextLayer = 1;
    KeepAsPrevious(name, z, table);
    sink({z, *previous, name, z, name, z, 0.});
    return {};
  }
  if (!SameSize(table, *previous)) {
    G4ExceptionDescription fault;
    fault << "slice " << name << " has " << table.GetRows() << " rows and " << table.GetColumns()
          << " columns, the slices before it " << previous->GetRows() << " and "
          << previous->GetColumns();
    return fault.str();
  }
  const G4int step = z > previousZ ? 1 : -1;
  if (std::abs(z - previousZ) <= kOnSlice || (direction != 0 && step != direction)) {
    G4ExceptionDescription fault;
    fault << "slice " << Placed(name, z) << " is listed after slice "
          << Placed(previousName, previousZ);
    if (direction != 0) {
      fault << " in a listing that runs " << (direction > 0 ? "up" : "down") << " in Z";
    }
    fault << ": resampling takes the slices in their listed order, which must run one way in Z "
             "(dicom-index lists a series so)";
    return fault.str();
  }
  direction = step;
  // Distances from the first slice along the listing's direction.
  const G4double lower = std::abs(previousZ - firstZ);
  const G4double upper = std::abs(z - firstZ);
  for (; static_cast<G4double>(nextLayer) * spacing <= upper + kOnSlice; ++nextLayer) {
    const G4double at = static_cast<G4double>(nextLayer) * spacing;
    const G4double weight = std::clamp((at - lower) / (upper - lower), 0., 1.);
    Interpolate(table, weight);
    sink({firstZ + direction * at, *layer, previousName, previousZ, name, z, weight});
  }
  KeepAsPrevious(name, z, table);
  return {};
}

void DicomZResampler::Interpolate(const DicomPixelTable& upper, G4double weight)
{
  const DicomPixelTable& lower = *previous;
  if (!layer || !SameSize(*layer, lower)) {
    layer = std::make_unique<DicomPixelTable>(lower.GetRows(), lower.GetColumns());
  }
  constexpr G4int kPadding = DicomPixelTable::kOutsideFieldOfView;
  G4int lowest = std::numeric_limits<G4int>::max();
  G4int highest = std::numeric_limits<G4int>::min();
  for (G4int r = 0; r < lower.GetRows(); ++r) {
    const G4int* a = lower[r];
    const G4int* b = upper[r];
    G4int* out = (*layer)[r];
    for (G4int c = 0; c < lower.GetColumns(); ++c) {
      G4int value;
      if (a[c] == kPadding || b[c] == kPadding) {
        value = weight < 0.5 ? a[c] : b[c];
      }
      else {
        value = static_cast<G4int>(std::lround((1. - weight) * a[c] + weight * b[c]));
      }
      out[c] = value;
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    }
  }
  layer->SetValueRange(lowest, highest);
}

void DicomZResampler::KeepAsPrevious(const G4String& name, G4double z, const DicomPixelTable& table)
{
  if (!previous || !SameSize(*previous, table)) {
    previous = std::make_unique<DicomPixelTable>(table.GetRows(), table.GetColumns());
  }
  CopyValues(table, *previous);
  previousName = name;
  previousZ = z;
}
