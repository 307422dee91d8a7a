// The phantom files of a pair rewritten with the overrides' values: the
// head's material list grown by the added materials, and each voxel an
// override takes given that override's material index and density. Both
// files are read and written as streams, one layer of voxels at a time; a
// value no override takes is copied as it stands (in the text file its
// very characters, and the white space around them), so that nothing but
// the overridden voxels and the grown list changes. The new file is made
// under a temporary name and renamed over the old one once complete.
#ifndef DicomOverrideRewrite_h
#define DicomOverrideRewrite_h 1

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "structures/DicomOverrideLayers.hh"

struct DicomOverrideValues
{
  int nx = 0, ny = 0, nz = 0;
  std::uint32_t materialCount = 0;  // of the phantom's list before the overrides
  std::vector<std::string> addedMaterials;
  // Per override: its material's index in the grown list and its density.
  std::vector<std::uint32_t> index;
  std::vector<float> density;

  // A voxel's index that lies past the old list moves past the added names.
  std::uint32_t Shifted(std::uint32_t oldIndex) const
  {
    return oldIndex >= materialCount ? oldIndex + static_cast<std::uint32_t>(addedMaterials.size())
                                     : oldIndex;
  }
};

// The material names of a phantom file's head (text or binary); empty,
// with `problem` naming the file, when its head can't be read.
std::optional<std::vector<std::string>> ReadPhantomMaterialNames(const std::string& path,
                                                                 const std::string& shown,
                                                                 bool binary, std::string& problem);

// Each rewrites the file at `path` (named `shown` in the problems) and
// returns why it could not, empty when it did.
std::string RewriteTextPhantom(const std::string& path, const std::string& shown,
                               const DicomOverrideValues& values, DicomOverrideLayers& layers);
std::string RewriteBinaryPhantom(const std::string& path, const std::string& shown,
                                 const DicomOverrideValues& values, DicomOverrideLayers& layers);

#endif
