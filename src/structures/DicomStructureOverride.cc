// The overrides of a phantom pair: checked against the structure set, the
// sidecar and the materials before anything is written, the ROIs
// rasterized on the sidecar's grid, then each file of the pair rewritten
// (DicomOverrideRewrite).
#include "DicomStructureOverride.hh"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "DicomDoseGrid.hh"
#include "DicomVolumeFile.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4SystemOfUnits.hh"
#include "io/DicomFolder.hh"
#include "materials/DicomMaterialText.hh"
#include "sidecar/DicomSidecar.hh"
#include "structures/DicomOverrideLayers.hh"
#include "structures/DicomOverrideRewrite.hh"

namespace
{
// The densities an override may give (g/cm3): above 0, up to the densest
// metals' and well past them.
constexpr double kLargestDensity = 1000.;

// The whole text must be one number: '1.05g' stops after 4 of its 5 characters and is refused.
// stod throws on text that is no number or is out of range, but it accepts 'nan' and 'inf', which
// is why finiteness is tested besides the limits.
std::optional<double> ParseDensity(const std::string& text)
{
  if (text.empty()) {
    return std::nullopt;
  }
  std::size_t used = 0;
  double value = 0.;
  try {
    value = std::stod(text, &used);
  }
  catch (const std::exception&) {
    return std::nullopt;
  }
  if (used != text.size() || !std::isfinite(value) || value <= 0. || value > kLargestDensity) {
    return std::nullopt;
  }
  return value;
}

// The text phantom's material lines are split at white space when read, so a name with a space in
// it would come back as its first word. The cast is needed because isspace is undefined for
// negative char values.
bool IsOneWord(const std::string& text)
{
  return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
  });
}

// Looks the name up in the folder's material file by exact match and takes the first hit. A file
// that can't be opened, one that can't be parsed and a name it lacks all give the same empty
// result.
std::optional<double> TissueDensity(const std::string& material, const std::string& folder)
{
  const std::string path = DicomPathIn(folder, DicomMaterialText::kFileName);
  std::ifstream in(path);
  if (!in) {
    return std::nullopt;
  }
  const std::optional<std::vector<DicomMaterialText::Material>> materials =
      DicomMaterialText::Read(in, DicomMaterialText::kFileName);
  if (!materials) {
    return std::nullopt;
  }
  for (const DicomMaterialText::Material& one : *materials) {
    if (one.name == material) {
      return one.density;
    }
  }
  return std::nullopt;
}

std::string SidecarNameOf(const std::string& phantomName)
{
  return phantomName + ".json";
}

// A phantom without voxels that has the sidecar's counts and patient frame.
DicomVoxelPhantom FramedShell(const DicomSidecar::ReadBack& sidecar)
{
  DicomVoxelPhantom shell;
  shell.voxelsX = static_cast<std::size_t>(sidecar.voxels[0]);
  shell.voxelsY = static_cast<std::size_t>(sidecar.voxels[1]);
  shell.voxelsZ = static_cast<std::size_t>(sidecar.voxels[2]);
  shell.patientFrame = sidecar.frame;
  return shell;
}

// The sidecar with the patient frame of the set, or why the phantom can't
// be placed.
std::optional<DicomSidecar::ReadBack> PlacedSidecar(const std::string& folder,
                                                    const std::string& phantomName,
                                                    const DicomStructureSet& set,
                                                    std::string& problem)
{
  const std::string sidecarName = SidecarNameOf(phantomName);
  std::string why;
  std::optional<DicomSidecar::ReadBack> sidecar =
      DicomSidecar::Read(DicomPathIn(folder, sidecarName), why);
  // Two failures share this branch: no sidecar was read, with `why` holding the reason if there is
  // one, or it was read but carries no frame. The frame must be there before the next steps
  // dereference it.
  if (!sidecar || !sidecar->frame) {
    problem = "the structures need the patient frame of the sidecar " + sidecarName + ": " +
              (!sidecar && !why.empty() ? why
                                        : std::string(sidecar ? "it holds no Image Position or "
                                                                "Orientation"
                                                              : "there is none"));
    return std::nullopt;
  }
  problem = DicomStructureFrameMismatch(set, sidecar->frame->frameOfReferenceUID);
  if (!problem.empty()) {
    return std::nullopt;
  }
  // DicomStructureGridOf returns empty just for a missing frame, which is ruled out above, so its
  // result is dereferenced directly. An unusable grid has to be reported here, as
  // RasterizeDicomStructures would answer it with empty masks instead of an error.
  problem = DicomStructureGridOf(FramedShell(*sidecar))->Unusable();
  if (!problem.empty()) {
    problem = sidecarName + ": " + problem;
    return std::nullopt;
  }
  return sidecar;
}

// The ROI of each override, in their order (each is in the set).
DicomStructureSet RoisOf(const DicomStructureSet& set,
                         const std::vector<DicomStructureOverride>& overrides)
{
  // One entry per override, not per ROI: an ROI named by two overrides appears twice, so that mask
  // k belongs to override k. Find's result is dereferenced, so DicomStructureOverrideProblem has
  // to have passed first.
  DicomStructureSet rois = set;
  rois.rois.clear();
  for (const DicomStructureOverride& one : overrides) {
    rois.rois.push_back(*set.Find(one.roi));
  }
  return rois;
}

// The density an override gives (it is known).
double DensityOf(const DicomStructureOverride& one, const std::string& folder)
{
  // The override's own density wins over the nominal one. The 0 is not reached once
  // DicomStructureOverrideProblem has passed, as it makes the same lookup.
  return one.density ? *one.density : DicomNominalDensity(one.material, folder).value_or(0.);
}

// Each override's material index in the grown list and its density.
DicomOverrideValues ValuesOf(const std::vector<std::string>& names,
                             const std::vector<DicomStructureOverride>& overrides,
                             const std::string& folder)
{
  // With the names {Air, Water}, overrides to Bone, Water and Bone get the indices 2, 1 and 2, and
  // Bone is added once. `index` and `density` gain one entry per override, so the override's
  // number indexes both.
  DicomOverrideValues values;
  values.materialCount = static_cast<std::uint32_t>(names.size());
  for (const DicomStructureOverride& one : overrides) {
    values.density.push_back(static_cast<float>(DensityOf(one, folder)));
    const auto present = std::find(names.begin(), names.end(), one.material);
    if (present != names.end()) {
      values.index.push_back(static_cast<std::uint32_t>(present - names.begin()));
      continue;
    }
    const auto added =
        std::find(values.addedMaterials.begin(), values.addedMaterials.end(), one.material);
    // For a name not yet added, `added` is the end position, which is the place the name takes
    // after the push_back below. The index is worked out before that call because push_back can
    // invalidate the iterator.
    values.index.push_back(values.materialCount +
                           static_cast<std::uint32_t>(added - values.addedMaterials.begin()));
    if (added == values.addedMaterials.end()) {
      values.addedMaterials.push_back(one.material);
    }
  }
  return values;
}

using Json = nlohmann::ordered_json;

// The record of the overrides applied, for the sidecar.
std::string OverridesRecord(const std::vector<DicomStructureOverride>& overrides,
                            const DicomOverrideValues& values,
                            const std::vector<std::uint64_t>& voxels)
{
  // Entry k of the overrides, the values and `voxels` describes the same override. The density
  // recorded is the float that went into the files, not the double that was parsed.
  Json record = Json::array();
  for (std::size_t k = 0; k < overrides.size(); ++k) {
    const DicomStructureOverride& one = overrides[k];
    record.push_back(
        {{"region", one.region == DicomStructureOverride::Region::InsideRoi ? "inside" : "outside"},
         {"roi", one.roi},
         {"material", one.material},
         {"materialIndex", values.index[k]},
         {"density", values.density[k]},
         {"voxels", voxels[k]}});
  }
  return record.dump();
}

// The record of the masks written, for the sidecar.
std::string MasksRecord(const DicomStructureSet& set, const std::vector<DicomStructureMask>& masks,
                        const std::vector<std::string>& files)
{
  // Mask and file k belong to ROI k, because the rasterizer returns one mask per ROI in the set's
  // order and the files are named in that order.
  Json rois = Json::array();
  for (std::size_t k = 0; k < set.rois.size(); ++k) {
    const DicomStructureSet::Roi& roi = set.rois[k];
    rois.push_back({{"number", roi.number},
                    {"name", roi.name},
                    {"interpretedType", roi.interpretedType},
                    {"colour", roi.colour ? Json(*roi.colour) : Json(nullptr)},
                    {"mask", files[k]},
                    {"voxels", masks[k].VoxelCount()}});
  }
  const Json record{{"file", set.file}, {"sopInstanceUID", set.sopInstanceUID}, {"rois", rois}};
  // With `replace`, bytes that are not valid UTF-8 become U+FFFD; the default handler would throw.
  return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The error_code overload makes a path that can't be examined count as absent instead of throwing.
bool Exists(const std::string& path)
{
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}
}  // namespace

std::string DicomStructureOverride::Text() const
{
  std::string text = roi + "=" + material;
  if (density) {
    std::ostringstream number;
    // The stream's default is six significant digits, so 1.2345678 shows as 1.23457.
    number << *density;
    text += ":" + number.str();
  }
  return (region == Region::InsideRoi ? "--override " : "--outside ") + text;
}

std::optional<DicomStructureOverride> ParseDicomStructureOverride(
    DicomStructureOverride::Region region, const std::string& text, std::string& problem)
{
  // The first '=' ends the ROI name, and the last ':' starts the density if it stands after that
  // '='. So 'PTV:1=G4_WATER:1.05' splits into PTV:1, G4_WATER and 1.05, while in 'PTV:1=G4_WATER'
  // the colon belongs to the ROI name and no density is given. An ROI name may thus hold colons
  // and spaces but no '='.
  const std::size_t equals = text.find('=');
  const std::size_t colon = text.rfind(':');
  DicomStructureOverride parsed;
  parsed.region = region;
  parsed.roi = text.substr(0, equals);
  const bool hasDensity =
      equals != std::string::npos && colon != std::string::npos && colon > equals;
  if (equals != std::string::npos) {
    parsed.material = text.substr(equals + 1, hasDensity ? colon - equals - 1 : std::string::npos);
  }
  if (hasDensity) {
    parsed.density = ParseDensity(text.substr(colon + 1));
  }
  // A density that was written but can't be parsed must be an error here; otherwise it would pass
  // for one left out, and the nominal density would silently take its place.
  if (equals == std::string::npos || parsed.roi.empty() || !IsOneWord(parsed.material) ||
      (hasDensity && !parsed.density)) {
    problem = "'" + text +
              "' is not ROI=MATERIAL[:DENSITY] (an ROI name, a material name of one word and "
              "a density in g/cm3 above 0 and up to " +
              std::to_string(static_cast<int>(kLargestDensity)) + ")";
    return std::nullopt;
  }
  return parsed;
}

std::optional<double> DicomNominalDensity(const std::string& material, const std::string& folder)
{
  // Geant4's lookup comes first, so a tissue of the same name in the folder's file is not
  // consulted. GetDensity is in Geant4's internal units, and the division by g / cm3 turns it into
  // the unit the overrides use.
  if (const G4Material* nist = G4NistManager::Instance()->FindOrBuildMaterial(material)) {
    return nist->GetDensity() / (g / cm3);
  }
  return TissueDensity(material, folder);
}

std::string DicomStructureOverrideProblem(const DicomStructureSet& set,
                                          const std::vector<DicomStructureOverride>& overrides,
                                          const std::string& folder)
{
  // Stops at the first override that can't be applied. Once it passes, each ROI is in the set and
  // each density is known, which RoisOf and DensityOf rely on.
  for (const DicomStructureOverride& one : overrides) {
    if (set.Find(one.roi) == nullptr) {
      return set.file + " holds no ROI named '" + one.roi + "' (" + one.Text() + ")";
    }
    if (!one.density && !DicomNominalDensity(one.material, folder)) {
      return one.Text() + ": the density of " + one.material +
             " is not known (it is neither a Geant4 NIST material nor one of " +
             DicomMaterialText::kFileName + "): give it as " + one.roi + "=" + one.material +
             ":DENSITY";
    }
  }
  return "";
}

// Works as a chain in which a step starts just when the one before left no problem: override
// check, sidecar, grid, material names. An empty optional passes down the chain, so the single
// test of `names` covers them all, and up to there nothing has been written. Then come the masks
// and layers, the text file, the binary file and last the sidecar record.
DicomOverrideOutcome OverrideDicomPhantom(const std::string& folder, const std::string& phantomName,
                                          const DicomStructureSet& set,
                                          const std::vector<DicomStructureOverride>& overrides)
{
  DicomOverrideOutcome outcome;
  const std::string textName = phantomName + ".tvox";
  const std::string binaryName = phantomName + ".tvoxb";
  const bool hasText = Exists(DicomPathIn(folder, textName));
  const bool hasBinary = Exists(DicomPathIn(folder, binaryName));
  if (!hasText && !hasBinary) {
    outcome.problem = "neither " + textName + " nor " + binaryName + " is there to override";
    return outcome;
  }
  outcome.problem = DicomStructureOverrideProblem(set, overrides, folder);
  const std::optional<DicomSidecar::ReadBack> sidecar =
      outcome.problem.empty() ? PlacedSidecar(folder, phantomName, set, outcome.problem)
                              : std::nullopt;
  const std::optional<DicomStructureGrid> grid =
      sidecar ? DicomStructureGridOf(FramedShell(*sidecar)) : std::nullopt;
  // The text file's list is taken when both files exist. Each rewriter compares its own file's
  // count with that list's, so a binary partner with another count is refused.
  const std::string listName = hasText ? textName : binaryName;
  const std::optional<std::vector<std::string>> names =
      grid ? ReadPhantomMaterialNames(DicomPathIn(folder, listName), listName, !hasText,
                                      outcome.problem)
           : std::nullopt;
  if (!names) {
    return outcome;
  }
  DicomOverrideValues values = ValuesOf(*names, overrides, folder);
  values.nx = grid->nx;
  values.ny = grid->ny;
  values.nz = grid->nz;
  // Masks and regions both follow the overrides' order. The rewriters use the number a layer holds
  // for a voxel as an index into values.index and values.density, so all of these must keep the
  // same order.
  const std::vector<DicomStructureMask> masks =
      RasterizeDicomStructures(RoisOf(set, overrides), *grid);
  std::vector<DicomStructureOverride::Region> regions;
  for (const DicomStructureOverride& one : overrides) {
    regions.push_back(one.region);
  }
  DicomOverrideLayers layers(masks, regions, grid->nx, grid->ny);
  outcome.voxels = layers.Count(grid->nz);
  outcome.addedMaterials = values.addedMaterials;
  if (hasText) {
    outcome.problem = RewriteTextPhantom(DicomPathIn(folder, textName), textName, values, layers);
    if (outcome.problem.empty()) {
      outcome.filesRewritten.push_back(DicomPathIn(folder, textName));
    }
  }
  if (hasBinary && outcome.problem.empty()) {
    outcome.problem =
        RewriteBinaryPhantom(DicomPathIn(folder, binaryName), binaryName, values, layers);
    if (outcome.problem.empty()) {
      outcome.filesRewritten.push_back(DicomPathIn(folder, binaryName));
    }
  }
  // The record comes last so that the sidecar does not claim overrides after a rewrite that
  // failed.
  if (outcome.problem.empty()) {
    const std::string sidecarName = SidecarNameOf(phantomName);
    const std::string why =
        DicomSidecar::Record(DicomPathIn(folder, sidecarName), "structureOverrides",
                             OverridesRecord(overrides, values, outcome.voxels));
    if (!why.empty()) {
      outcome.problem = "can't record the overrides in " + sidecarName + ": " + why;
    }
  }
  return outcome;
}

DicomStructureMasksWritten WriteDicomStructureMasks(const std::string& folder,
                                                    const std::string& phantomName,
                                                    const DicomStructureSet& set)
{
  DicomStructureMasksWritten written;
  std::string why;
  const std::string sidecarName = SidecarNameOf(phantomName);
  const std::optional<DicomSidecar::ReadBack> sidecar =
      PlacedSidecar(folder, phantomName, set, written.problem);
  if (!sidecar) {
    return written;
  }
  // PlacedSidecar has made sure of the frame and the grid, so the optional below is dereferenced
  // without a test. The counts and the frame come from the sidecar alone; the phantom's voxel
  // files are not opened.
  const DicomVoxelPhantom shell = FramedShell(*sidecar);
  const DicomStructureGrid grid = *DicomStructureGridOf(shell);
  const DicomVolumeGeometry geometry = DicomVolumeGeometryOf(shell);
  const std::vector<DicomStructureMask> masks = RasterizeDicomStructures(set, grid);
  std::vector<std::string> names;
  for (const DicomStructureMask& mask : masks) {
    const std::string name = phantomName + ".roi" + std::to_string(mask.roiNumber) +
                             DicomVolumeFormatEnding(DicomVolumeFormat::MetaImage);
    // One byte per voxel of the whole grid, 1 inside and 0 outside. It is built inside the loop,
    // so a single expanded mask is held at a time while the others stay as runs.
    const std::vector<std::uint8_t> voxels = mask.Voxels(grid);
    DicomVolumeValues values = DicomVolumeValues::Of(voxels.data());
    values.labels = true;
    values.description = "ROI " + std::to_string(mask.roiNumber) + " " + mask.name;
    // The first failure ends the run: masks written before it stay listed in `files`, and the
    // sidecar gets no record.
    if (!WriteDicomVolume(DicomPathIn(folder, name), DicomVolumeFormat::MetaImage, geometry,
                          values)) {
      written.problem = "the mask " + name + " of ROI '" + mask.name + "' was not written";
      return written;
    }
    names.push_back(name);
    written.files.push_back(DicomPathIn(folder, name));
    written.voxels.push_back(mask.VoxelCount());
  }
  why = DicomSidecar::Record(DicomPathIn(folder, sidecarName), "structures",
                             MasksRecord(set, masks, names));
  if (!why.empty()) {
    written.problem = "can't record the masks in " + sidecarName + ": " + why;
  }
  return written;
}
