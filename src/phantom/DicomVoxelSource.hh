// The values of voxels that the per-value tables do not hold, for the
// voxel writer's forms: each value's density and material index made afresh
// from the calibration and the material bounds, their texts and binary
// words, and the density warning. Padding (a pixel outside the field of
// view) is the first material at the calibration's lowest density.
#ifndef DicomVoxelSource_h
#define DicomVoxelSource_h 1

#include <cstddef>
#include <cstdint>

#include "DicomPixelTable.hh"
#include "calibration/DicomDensityCalibration.hh"
#include "calibration/DicomMaterialBounds.hh"
#include "io/DicomNumberFormat.hh"
#include "phantom/DicomVoxelKernels.hh"

namespace DicomVoxelWriting
{
// What the voxel forms need for values the tables do not hold: a value's
// density and index, the material count, the density warning, and each form
// made afresh (with the warning where the material index is formed, as
// DicomHandler::GetMaterialIndex raises it).
class VoxelSource
{
 public:
  VoxelSource(const DicomDensityCalibration& calibrationOf, const DicomMaterialBounds& materialsOf)
      : calibration(calibrationOf), materials(materialsOf)
  {
  }

  // Padding (outside the field of view) is the first material at the
  // calibration's lowest density, whatever the material bounds say.
  VoxelValue Make(G4int value) const
  {
    if (IsPadding(value)) {
      return {calibration.LowestDensity(), 0u};
    }
    const G4float density = calibration.Density(value);
    return {density, materials.FindIndex(density)};
  }
  std::size_t MaterialCount() const { return materials.Count(); }
  void WarnDensity(G4float density) const { materials.WarnAboveBounds(density); }

  char* PutIndexTextOf(char* cursor, G4int value) const
  {
    cursor = DicomNumberFormat::FormatUnsigned(IndexOf(value), cursor);
    *cursor++ = ' ';
    return cursor;
  }
  char* PutDensityTextOf(char* cursor, G4int value) const
  {
    cursor = DicomNumberFormat::FormatGeneral6(static_cast<G4double>(DensityOf(value)), cursor);
    *cursor++ = ' ';
    return cursor;
  }
  char* PutIndexOf(char* cursor, G4int value) const
  {
    return PutBinary(cursor, static_cast<std::uint32_t>(IndexOf(value)));
  }
  char* PutDensityOf(char* cursor, G4int value) const
  {
    return PutBinary(cursor, DensityOf(value));
  }

 private:
  static G4bool IsPadding(G4int value) { return value == DicomPixelTable::kOutsideFieldOfView; }
  G4float DensityOf(G4int value) const
  {
    return IsPadding(value) ? calibration.LowestDensity() : calibration.Density(value);
  }
  unsigned int IndexOf(G4int value) const
  {
    return IsPadding(value) ? 0u : materials.IndexOf(calibration.Density(value));
  }

  const DicomDensityCalibration& calibration;
  const DicomMaterialBounds& materials;
};
}  // namespace DicomVoxelWriting

#endif
