// What phantom-geantino prints for a ray: for each material crossed, in the
// order first entered, the millimetres travelled in its voxels ("ray K
// MATERIAL LENGTH"); then "ray K total LENGTH voxels N", N the voxels
// crossed over a non-zero length. Material names are the phantom's own (the
// outside material for a sub-phantom's voxels outside its solid), not the
// names of density-bin materials.
#ifndef RAYPATHS_HH
#define RAYPATHS_HH

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "GeantinoRun.hh"

struct RayPath
{
  std::vector<std::pair<std::string, G4double>> materials;  // in the order first entered
  G4double total = 0.;
  std::size_t voxels = 0;
};

// The name of the material of a copy number.
using MaterialOfCopy = std::function<const std::string&(G4int copyNo)>;

RayPath SummariseRay(const GeantinoTrace& trace, const MaterialOfCopy& materialOf);

void PrintRayPath(std::ostream& out, std::size_t ray, const RayPath& path);

#endif
