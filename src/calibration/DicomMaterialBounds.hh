// Density to material: the upper density bounds of the materials.
//
// Each material is given with an upper bound; the bounds are kept sorted
// (a bound given twice keeps the name given last). A density's material
// index is the number of bounds at or below it: a bound belongs to the next
// material, and a density at or above the last bound gets an index past the
// last material, which IndexOf reports. A NaN density gets index 0.
#ifndef DicomMaterialBounds_h
#define DicomMaterialBounds_h 1

#include <cstddef>
#include <map>
#include <vector>

#include "globals.hh"

class DicomMaterialBounds
{
 public:
  void Add(G4float upperBound, const G4String& name) { bounds[upperBound] = name; }

  // The index without a report.
  unsigned int FindIndex(G4float density) const;
  // The index, with a warning when it is past the last material.
  unsigned int IndexOf(G4float density) const;
  // The warning for a density at or above the last bound.
  void WarnAboveBounds(G4float density) const;

  std::size_t Count() const { return bounds.size(); }
  // The names in index order.
  std::vector<G4String> Names() const;
  const std::map<G4float, G4String>& Bounds() const { return bounds; }

 private:
  std::map<G4float, G4String> bounds;
};

#endif
