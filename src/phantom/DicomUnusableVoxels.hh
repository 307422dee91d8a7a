// The voxels of a text phantom that a Geant4 host can't use, counted while
// the voxel blocks are written: those with density -1 (their voxel value lies
// outside the calibration) and those whose material index is past the
// material section (their density is at or above its last bound). Voxels
// outside the field of view (padding), and those whose CT number lies
// outside the calibration but took the density of its nearest end (a
// clamped calibration), are counted beside them: usable, but worth saying.
//
// The blocks are written tens of millions of voxels a run, so the count costs
// little: a voxel value's kind is looked up once per distinct value held in
// the per-value tables, and each voxel only adds its value's kind to a sum
// and marks its value as seen, without a branch. The value and density ranges
// come from the values seen, once per write. Nothing is counted per voxel
// when no value held is unusable (the common case).
#ifndef DicomUnusableVoxels_h
#define DicomUnusableVoxels_h 1

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DicomPixelTable.hh"
#include "calibration/DicomDensityCalibration.hh"
#include "globals.hh"
#include "phantom/DicomValueTable.hh"

namespace DicomVoxelWriting
{
// Voxels of one kind: how many, and the lowest and highest of their voxel
// values and of their densities.
struct UnusableRange
{
  G4long voxels = 0;
  G4bool any = false;  // whether the ranges hold a value
  G4int lowestValue = 0;
  G4int highestValue = 0;
  G4float lowestDensity = 0.f;
  G4float highestDensity = 0.f;

  // Widens the ranges to take one value and its density.
  void Take(G4int value, G4float density)
  {
    lowestValue = any ? std::min(lowestValue, value) : value;
    highestValue = any ? std::max(highestValue, value) : value;
    lowestDensity = any ? std::min(lowestDensity, density) : density;
    highestDensity = any ? std::max(highestDensity, density) : density;
    any = true;
  }

  void Add(const UnusableRange& other)
  {
    if (other.any) {
      Take(other.lowestValue, other.lowestDensity);
      Take(other.highestValue, other.highestDensity);
    }
    voxels += other.voxels;
  }
};

struct UnusableVoxels
{
  UnusableRange outsideCalibration;
  UnusableRange pastMaterials;
  UnusableRange outsideFieldOfView;
  UnusableRange clampedToCalibration;

  void Add(const UnusableVoxels& other)
  {
    outsideCalibration.Add(other.outsideCalibration);
    pastMaterials.Add(other.pastMaterials);
    outsideFieldOfView.Add(other.outsideFieldOfView);
    clampedToCalibration.Add(other.clampedToCalibration);
  }
};

// A voxel value's kinds as one number, so that a sum of them counts all
// four, each in a field of kKindBits bits: density -1, a material index
// past the section, padding, a clamped CT number.
constexpr unsigned int kKindBits = 16;
constexpr std::uint64_t kKindField = (std::uint64_t{1} << kKindBits) - 1;
constexpr std::uint64_t kOutsideCalibration = 1;
constexpr std::uint64_t kPastMaterials = std::uint64_t{1} << kKindBits;
constexpr std::uint64_t kOutsideFieldOfView = std::uint64_t{1} << (2 * kKindBits);
constexpr std::uint64_t kClampedToCalibration = std::uint64_t{1} << (3 * kKindBits);
// The most voxels one sum takes without a field overflowing.
constexpr std::size_t kVoxelsPerSum = kKindField;

// Padding's density is the calibration's lowest, never -1.
inline std::uint64_t KindOf(G4int value, const VoxelValue& voxel, std::size_t materialCount,
                            const DicomDensityCalibration& calibration)
{
  const G4bool padding = value == DicomPixelTable::kOutsideFieldOfView;
  return (padding ? kOutsideFieldOfView : 0) |
         (!padding && voxel.density == -1.f ? kOutsideCalibration : 0) |
         (voxel.index >= materialCount ? kPastMaterials : 0) |
         (!padding && calibration.Clamps(value) ? kClampedToCalibration : 0);
}

// Counts the unusable voxels of one write: Begin, then Cover after every
// change of the values the table holds and Count... for every run of voxel
// values, then Finish.
class UnusableCounter
{
 public:
  void Begin()
  {
    coveredLow = 1;
    coveredHigh = 0;
    active = false;
    counted = UnusableVoxels{};
  }

  // Looks up the kind of every value the table holds that was not covered yet.
  void Cover(const ValueTable& table, std::size_t materialCount,
             const DicomDensityCalibration& calibration)
  {
    const G4int low = table.HeldLow();
    const G4int high = table.HeldHigh();
    if (low > high || (coveredLow <= coveredHigh && low >= coveredLow && high <= coveredHigh)) {
      return;
    }
    Allocate();
    const VoxelValue* byValue = table.VoxelValuesByValue();
    for (G4int v = low; v <= high; ++v) {
      if (coveredLow <= coveredHigh && v >= coveredLow && v <= coveredHigh) {
        v = coveredHigh;  // already looked up: go on after it
        continue;
      }
      const std::uint64_t kind = KindOf(v, byValue[v], materialCount, calibration);
      kinds[Slot(v)] = kind;
      active = active || kind != 0;
    }
    const G4bool empty = coveredLow > coveredHigh;
    coveredLow = empty ? low : std::min(low, coveredLow);
    coveredHigh = empty ? high : std::max(high, coveredHigh);
  }

  // A run of voxel values that the table holds (and Cover has seen).
  void CountHeld(const G4int* values, std::size_t count)
  {
    if (!active) {
      return;
    }
    const std::uint64_t* kindByValue = kinds.data() - ValueTable::kLowest;
    std::uint8_t* seenByValue = seen.data() - ValueTable::kLowest;
    for (std::size_t start = 0; start < count; start += kVoxelsPerSum) {
      const std::size_t end = std::min(count, start + kVoxelsPerSum);
      std::uint64_t sum = 0;
      for (std::size_t i = start; i < end; ++i) {
        const G4int value = values[i];
        sum += kindByValue[value];
        seenByValue[value] = 1;
      }
      counted.outsideCalibration.voxels += static_cast<G4long>(sum & kKindField);
      counted.pastMaterials.voxels += static_cast<G4long>((sum >> kKindBits) & kKindField);
      counted.outsideFieldOfView.voxels +=
          static_cast<G4long>((sum >> (2 * kKindBits)) & kKindField);
      counted.clampedToCalibration.voxels += static_cast<G4long>(sum >> (3 * kKindBits));
    }
  }

  // A run of voxel values the table can't hold: make(value) -> VoxelValue
  // forms each afresh.
  template <class Make>
  void CountFresh(const G4int* values, std::size_t count, const Make& make,
                  std::size_t materialCount, const DicomDensityCalibration& calibration)
  {
    for (std::size_t i = 0; i < count; ++i) {
      const VoxelValue voxel = make(values[i]);
      const std::uint64_t kind = KindOf(values[i], voxel, materialCount, calibration);
      if ((kind & kOutsideCalibration) != 0) {
        counted.outsideCalibration.Take(values[i], voxel.density);
        ++counted.outsideCalibration.voxels;
      }
      if ((kind & kPastMaterials) != 0) {
        counted.pastMaterials.Take(values[i], voxel.density);
        ++counted.pastMaterials.voxels;
      }
      if ((kind & kOutsideFieldOfView) != 0) {
        counted.outsideFieldOfView.Take(values[i], voxel.density);
        ++counted.outsideFieldOfView.voxels;
      }
      if ((kind & kClampedToCalibration) != 0) {
        counted.clampedToCalibration.Take(values[i], voxel.density);
        ++counted.clampedToCalibration.voxels;
      }
    }
  }

  // The voxels counted since Begin, with the ranges of the values seen.
  UnusableVoxels Finish(const ValueTable& table)
  {
    if (active) {
      const VoxelValue* byValue = table.VoxelValuesByValue();
      for (G4int v = coveredLow; v <= coveredHigh; ++v) {
        const std::size_t slot = Slot(v);
        if (seen[slot] == 0) {
          continue;
        }
        seen[slot] = 0;
        if ((kinds[slot] & kOutsideCalibration) != 0) {
          counted.outsideCalibration.Take(v, byValue[v].density);
        }
        if ((kinds[slot] & kPastMaterials) != 0) {
          counted.pastMaterials.Take(v, byValue[v].density);
        }
        if ((kinds[slot] & kOutsideFieldOfView) != 0) {
          counted.outsideFieldOfView.Take(v, byValue[v].density);
        }
        if ((kinds[slot] & kClampedToCalibration) != 0) {
          counted.clampedToCalibration.Take(v, byValue[v].density);
        }
      }
    }
    const UnusableVoxels result = counted;
    Begin();
    return result;
  }

 private:
  static std::size_t Slot(G4int value)
  {
    return static_cast<std::size_t>(value - ValueTable::kLowest);
  }

  // Indexed over the whole window the table can hold, so that the table may
  // grow between Cover calls without moving what was counted.
  void Allocate()
  {
    const auto size = static_cast<std::size_t>(ValueTable::kHighest - ValueTable::kLowest + 1);
    if (kinds.size() != size) {
      kinds.assign(size, 0);
      seen.assign(size, 0);
    }
  }

  G4int coveredLow = 1;
  G4int coveredHigh = 0;
  G4bool active = false;
  UnusableVoxels counted;
  std::vector<std::uint64_t> kinds;
  std::vector<std::uint8_t> seen;
};
}  // namespace DicomVoxelWriting

#endif
