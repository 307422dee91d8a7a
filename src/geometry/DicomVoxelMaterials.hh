// The materials of a voxel phantom placed in a Geant4 geometry, and the
// index into them of every voxel.
//
// Each name of the phantom's material list is found as a G4Material: one
// already defined (by the host, or by DefineDicomMaterials from the tissue
// materials file the options name, which is read first), else a NIST
// material built by G4NistManager. A name that is neither is reported
// (FatalErrorInArgument) and nothing is made.
//
// By default each voxel keeps its own density: the voxels of a name are
// binned by density in bins that grow geometrically by the tolerance, and
// each bin used gets a material of the name's composition with the bin's
// mean density (rounded to 6 significant digits), named "NAME@DENSITY" (g/cm3,
// e.g. "G4_LUNG_ICRP@0.294"). Every voxel's density is then within the
// tolerance (relative) of its material's. With nominal densities each name
// is one material, at its own density, in the phantom's index order.
// The voxels a sub-phantom does not hold get the outside material (found
// like the names), listed last.
//
// The voxels must have been checked (DicomVoxelPhantom::Check: no index past
// the names). A density that is not a positive number (0, NaN) is reported
// with the voxel's place when densities are kept; nothing is made then.
#ifndef DicomVoxelMaterials_h
#define DicomVoxelMaterials_h 1

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "globals.hh"

class G4Material;

namespace DicomVoxelMaterials
{
struct Options
{
  G4bool nominalDensities = false;
  G4double densityTolerance = 0.01;  // relative, in (0, 1)
  G4String outsideMaterial = "G4_AIR";
  G4String tissueMaterialsFile;  // read with DefineDicomMaterials when not empty
};

// The phantom's voxels as the materials need them.
struct Voxels
{
  const std::vector<G4String>* names;
  const std::uint16_t* indices;  // kOutside for a voxel a sub-phantom does not hold
  const float* densities;        // g/cm3
  std::size_t nx, ny, nz;
};

constexpr std::uint16_t kOutside = 0xFFFF;

struct Result
{
  std::vector<G4Material*> materials;
  std::vector<std::size_t> voxelMaterials;  // per voxel, an index into materials
};

std::optional<Result> Make(const Voxels& voxels, const Options& options);

// The material a name stands for, as above; null (reported) when none.
G4Material* FindMaterial(const G4String& name);
}  // namespace DicomVoxelMaterials

#endif
