// Materials given by RT Structure Set ROIs: a converted phantom's voxels
// inside an ROI (or outside it) take a material and a density of the
// user's choosing, in its text and binary files alike.
//
// An override names an ROI, a material and optionally a density (g/cm3):
// "ROI=MATERIAL[:DENSITY]". Without a density the material's nominal one is
// taken: Geant4's NIST database for its names (G4_AIR, G4_WATER...), else
// the tissue materials of "DicomMaterials.txt" in the phantom's folder.
// Overrides apply in the order given, a later one winning where two take
// the same voxel. A voxel is inside an ROI when the rasterizer puts it
// there (DicomStructureSet.hh): its centre, on the grid the files hold
// (compressed voxels included), lies inside the ROI's contours on its
// layer. An "outside" override takes every voxel the ROI does not hold
// (BODY=G4_AIR makes the couch and everything else around the patient air).
//
// A material the phantom's list lacks is added after its materials, in the
// order first named; the indices of voxels past the list (densities at or
// above the last bound) move past the added names, so that they still name
// no material. The files are rewritten under temporary names and renamed
// over the old ones, streaming layer by layer: every value of a voxel that
// no override takes is copied as it stands, byte for byte.
//
// Masks. WriteDicomStructureMasks writes every ROI of a structure set on a
// phantom's grid beside it, NAME.roiN.mha for the ROI numbered N: a
// MetaImage of one byte a voxel, 1 where the rasterizer puts the voxel in
// the ROI and 0 elsewhere, placed in the patient frame (DicomVolumeFile.hh),
// so that viewers and peers lay it over the CT. The sidecar NAME.json
// records them ("structures"), as it records the overrides applied
// ("structureOverrides").
#ifndef DicomStructureOverride_h
#define DicomStructureOverride_h 1

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DicomPhantomExport.hh"
#include "DicomStructureSet.hh"

struct DicomStructureOverride
{
  enum class Region
  {
    InsideRoi,  // the ROI's voxels
    OutsideRoi  // every voxel the ROI does not hold
  };
  Region region = Region::InsideRoi;
  std::string roi;
  std::string material;
  std::optional<double> density;  // g/cm3; unset: the material's nominal density

  // "ROI=MATERIAL[:DENSITY]" as given.
  DICOM_PHANTOM_API std::string Text() const;
};

// Reads "ROI=MATERIAL[:DENSITY]": the ROI name up to the first '=' (it may
// hold blanks), a material name of one word, a density above 0 and up to
// 1000 g/cm3. Empty, with `problem` naming the text, when it is not so.
DICOM_PHANTOM_API std::optional<DicomStructureOverride> ParseDicomStructureOverride(
    DicomStructureOverride::Region region, const std::string& text, std::string& problem);

// The nominal density (g/cm3) of a material: Geant4's NIST one for its
// names, else the one "DicomMaterials.txt" in `folder` gives it; empty when
// neither knows the material.
DICOM_PHANTOM_API std::optional<double> DicomNominalDensity(const std::string& material,
                                                            const std::string& folder);

// Why the overrides can't be applied with `set`: an ROI the set lacks, or a
// material without a density that DicomNominalDensity doesn't know (in
// `folder`); empty when they can.
DICOM_PHANTOM_API std::string DicomStructureOverrideProblem(
    const DicomStructureSet& set, const std::vector<DicomStructureOverride>& overrides,
    const std::string& folder);

struct DicomOverrideOutcome
{
  // Per override, in the order given: the voxels that carry its material
  // (those a later override took are counted there).
  std::vector<std::uint64_t> voxels;
  // The materials added to the phantom's list, in their index order.
  std::vector<std::string> addedMaterials;
  // The files rewritten (paths in the folder), in the order written.
  std::vector<std::string> filesRewritten;
  // Why nothing, or not everything, was rewritten, naming the file and the
  // value; empty when every file was.
  std::string problem;
};

// Applies `overrides` to the phantom pair `phantomName` (NAME.tvox and
// NAME.tvoxb, either may be missing) of `folder`, placed by its sidecar
// NAME.json, which must hold the patient frame and the Frame of Reference
// UID of `set`; DicomStructureOverrideProblem must find nothing. Nothing is
// rewritten when any of that fails.
DICOM_PHANTOM_API DicomOverrideOutcome OverrideDicomPhantom(
    const std::string& folder, const std::string& phantomName, const DicomStructureSet& set,
    const std::vector<DicomStructureOverride>& overrides);

struct DicomStructureMasksWritten
{
  std::vector<std::string> files;     // paths in the folder, in the set's ROI order
  std::vector<std::uint64_t> voxels;  // per ROI of the set
  std::string problem;                // why not every mask was written; empty when all were
};

// The masks of every ROI of `set` beside the phantom pair `phantomName` of
// `folder`, placed by its sidecar (which must hold the patient frame and
// the set's Frame of Reference UID), and their record in the sidecar.
DICOM_PHANTOM_API DicomStructureMasksWritten WriteDicomStructureMasks(
    const std::string& folder, const std::string& phantomName, const DicomStructureSet& set);

#endif
