#include "PhantomLoader.hh"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "DicomVoxelPhantom.hh"
#include "G4SystemOfUnits.hh"
#include "MaterialLookup.hh"
#include "PhantomStatistics.hh"

namespace
{
// Density of a material that no voxel uses, in g/cm3.
constexpr G4double kUnusedMaterialDensity = 1.0;

// The intersection reads only a material's name and density; the element
// content is a placeholder (one hydrogen-like element).
constexpr G4double kPlaceholderZ = 1.;
const G4double kPlaceholderMolarMass = 1.008 * g / mole;

G4double MeanDensity(const DensityStatistics& statistics)
{
  return statistics.voxels == 0 ? kUnusedMaterialDensity : statistics.MeanDensity();
}

// One material per name, with the mean density of the voxels that use it;
// a name listed twice (or already known to Geant4) keeps its first material.
void CreateMaterials(const DicomVoxelPhantom& phantom, const PhantomStatistics& statistics,
                     LoadedPhantom& loaded)
{
  for (std::size_t i = 0; i < phantom.MaterialCount(); ++i) {
    const G4String name = phantom.materialNames[i];
    G4Material* material = FindLiveMaterial(name);
    if (material == nullptr) {
      loaded.ownedMaterials.push_back(
          std::make_unique<G4Material>(name, kPlaceholderZ, kPlaceholderMolarMass,
                                       MeanDensity(statistics.materials[i]) * g / cm3));
      material = loaded.ownedMaterials.back().get();
    }
    loaded.materials.push_back(material);
  }
}

std::string OutOfRangeError(const std::string& path, const DicomVoxelPhantom& phantom,
                            const PhantomStatistics& statistics)
{
  return path + ": " + std::to_string(statistics.outOfRange.voxels) +
         " voxels have a material index beyond the material list (largest index " +
         std::to_string(statistics.largestIndex) + ", " + std::to_string(phantom.MaterialCount()) +
         " materials)";
}

// The header read back must agree with what the file reader saw.
bool HeaderMatches(const DicomPhantomZSliceHeader& header, const DicomVoxelPhantom& phantom)
{
  return header.GetMaterialNames() == phantom.materialNames &&
         static_cast<std::size_t>(header.GetVoxelsX()) == phantom.voxelsX &&
         static_cast<std::size_t>(header.GetVoxelsY()) == phantom.voxelsY &&
         static_cast<std::size_t>(header.GetVoxelsZ()) == phantom.voxelsZ;
}
}  // namespace

std::optional<LoadedPhantom> LoadPhantom(const std::string& path, std::string& error)
{
  // A first pass over the whole file: the materials must exist before the
  // header reader checks their names, and their densities come from the voxels.
  DicomVoxelReadOptions options;
  options.useSidecar = false;  // the geometry is the head's
  options.textPhantomOnly = true;
  std::optional<DicomVoxelPhantom> phantom = ReadDicomVoxelPhantom(path, path, options);
  if (!phantom) {
    error = path + ": not a usable text phantom file";
    return std::nullopt;
  }
  const PhantomStatistics statistics = ComputeStatistics(*phantom);
  if (statistics.outOfRange.voxels > 0) {
    error = OutOfRangeError(path, *phantom, statistics);
    return std::nullopt;
  }

  LoadedPhantom loaded;
  CreateMaterials(*phantom, statistics, loaded);
  std::ifstream in(path);
  if (!in) {
    error = path + ": can't be opened: " + std::strerror(errno);
    return std::nullopt;
  }
  loaded.header = DicomPhantomZSliceHeader(in);
  if (!HeaderMatches(loaded.header, *phantom)) {
    error = path + ": the head reads differently the second time";
    return std::nullopt;
  }
  loaded.voxels = std::move(*phantom);
  loaded.voxels.densities = std::vector<float>();
  return loaded;
}
