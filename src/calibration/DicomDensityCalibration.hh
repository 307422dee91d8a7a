// CT number to density: the calibration table and its interpolation.
//
// The table is a list of points (CT number, density) in the order they were
// given. A CT number's density is interpolated linearly in the first
// interval of neighbouring points that holds it, each interval including its
// lower end and excluding its upper one; outside every interval (and with
// fewer than two points) the density is -1, or, when the calibration is
// clamped, the density of its first point below the first CT number and of
// its last at or above the last. Points beyond what the
// interpolation can take without overflowing are not accepted
// (IsUsablePoint), so every density it gives is a finite float.
#ifndef DicomDensityCalibration_h
#define DicomDensityCalibration_h 1

#include <optional>
#include <vector>

#include "globals.hh"

class DicomDensityCalibration
{
 public:
  // The interpolation forms (upper - x) * (density difference) before it
  // divides: with CT numbers up to this magnitude and densities that fit a
  // float, that product stays finite. Real tables stay within a few thousand.
  static constexpr G4double kLargestCT = 1e15;

  static G4bool IsUsablePoint(G4double ct, G4double density);

  void Clear();
  void Add(G4double ct, G4double density);
  G4int PointCount() const { return static_cast<G4int>(ctNumbers.size()); }

  G4float Density(G4int ct) const;
  // Clamped: CT numbers below the first point or at or above the last take
  // that point's density.
  void SetClamped(G4bool clamp) { clamped = clamp; }
  G4bool Clamped() const { return clamped; }
  // Whether the CT number lies beyond the ends and takes an end's density.
  G4bool Clamps(G4int ct) const;
  // The lowest density of the points (-1, as outside the table, with fewer
  // than two): what pixels outside the field of view take.
  G4float LowestDensity() const;

  // The CT number a voxel of `density` was made from, where the table gives
  // that density to one CT number only: the whole CT number of the one
  // interval whose densities rise or fall through it (the ends of two
  // neighbouring intervals being one point). Densities read back from a
  // text phantom carry 6 significant digits, so a CT number matches when
  // its density agrees to 1e-5 of the value. Empty where the table can't be
  // inverted: a density of a flat interval (every CT number in it gives
  // it), one that intervals far apart both give (a curve that falls back),
  // one no CT number gives (-1 among them).
  std::optional<G4int> CTNumberOf(G4float density) const;

  // The points, in the order given.
  const std::vector<G4double>& CTNumbers() const { return ctNumbers; }
  const std::vector<G4double>& Densities() const { return densities; }

 private:
  std::vector<G4double> ctNumbers;
  std::vector<G4double> densities;
  G4bool clamped = false;
};

#endif
