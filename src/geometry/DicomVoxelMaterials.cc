#include "geometry/DicomVoxelMaterials.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "DicomMaterialFile.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4SystemOfUnits.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace DicomVoxelMaterials
{
namespace
{
// A material of a bin's name that exists already is the bin's when its
// density is this close (it was made from the same rounded figure).
constexpr G4double kSameDensityWithin = 1e-9;

void Report(const char* code, const std::string& text)
{
  DicomReport::Issue(DicomOrigin::kBuildPhantomGeometry, code, FatalErrorInArgument, text.c_str());
}

// "layer Z, row Y, column X" of a voxel offset, as the reader's reports
// place voxels.
std::string VoxelPlace(const Voxels& voxels, std::size_t offset)
{
  std::ostringstream text;
  text << "layer " << offset / (voxels.nx * voxels.ny) << ", row " << offset / voxels.nx % voxels.ny
       << ", column " << offset % voxels.nx;
  return text.str();
}

std::size_t VoxelCount(const Voxels& voxels)
{
  return voxels.nx * voxels.ny * voxels.nz;
}

// The materials the phantom's names stand for, in index order.
std::optional<std::vector<G4Material*>> FindBases(const std::vector<G4String>& names)
{
  std::vector<G4Material*> bases;
  bases.reserve(names.size());
  for (const G4String& name : names) {
    G4Material* material = FindMaterial(name);
    if (material == nullptr) {
      return std::nullopt;
    }
    bases.push_back(material);
  }
  return bases;
}

// Whether some voxel lies outside a sub-phantom's solid.
G4bool AnyOutside(const Voxels& voxels)
{
  const std::uint16_t* end = voxels.indices + VoxelCount(voxels);
  return std::find(voxels.indices, end, kOutside) != end;
}

// The density bins of the voxels of each name: bin k of a name holds the
// densities d with floor(ln d / ln r) == k, r = 1 + tolerance (a little less,
// so that rounding of the logarithm can't take a voxel beyond the
// tolerance). A bin's densities are within (r - 1) * low end of one another,
// hence of their mean.
class DensityBins
{
 public:
  DensityBins(std::size_t names, G4double tolerance)
      : perLog(1. / std::log1p(0.999 * tolerance)),
        lowest(names, 0),
        first(names, 0),
        size(names, 0)
  {
  }

  G4long BinOf(float density) const
  {
    return static_cast<G4long>(std::floor(std::log(static_cast<G4double>(density)) * perLog));
  }

  // Sets each name's range of bins from the lowest and highest density of
  // its voxels (a name without voxels has none).
  void Lay(const std::vector<float>& low, const std::vector<float>& high)
  {
    std::size_t next = 0;
    for (std::size_t m = 0; m < low.size(); ++m) {
      if (!(low[m] <= high[m])) {
        continue;
      }
      lowest[m] = BinOf(low[m]);
      first[m] = next;
      size[m] = static_cast<std::size_t>(BinOf(high[m]) - lowest[m] + 1);
      next += size[m];
    }
    sums.assign(next, 0.);
    counts.assign(next, 0);
  }

  // The bin of a voxel, counted into it.
  std::size_t Add(std::uint16_t name, float density)
  {
    const G4long k = BinOf(density) - lowest[name];
    const std::size_t bin = first[name] + static_cast<std::size_t>(std::clamp<G4long>(
                                              k, 0, static_cast<G4long>(size[name]) - 1));
    sums[bin] += density;
    ++counts[bin];
    return bin;
  }

  std::size_t FirstBin(std::size_t name) const { return first[name]; }
  std::size_t BinsOf(std::size_t name) const { return size[name]; }
  std::size_t Count(std::size_t bin) const { return counts[bin]; }
  G4double Mean(std::size_t bin) const { return sums[bin] / static_cast<G4double>(counts[bin]); }
  std::size_t TotalBins() const { return sums.size(); }

 private:
  G4double perLog;
  std::vector<G4long> lowest;
  std::vector<std::size_t> first;
  std::vector<std::size_t> size;
  std::vector<G4double> sums;
  std::vector<std::size_t> counts;
};

// The lowest and highest density of each name's voxels; reports a density
// that is not a positive number.
G4bool FindDensityRanges(const Voxels& voxels, std::vector<float>& low, std::vector<float>& high)
{
  const std::size_t count = VoxelCount(voxels);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t name = voxels.indices[i];
    if (name == kOutside) {
      continue;
    }
    const float density = voxels.densities[i];
    if (!(density > 0.f) || !std::isfinite(density)) {
      std::ostringstream text;
      text << "The voxel at " << VoxelPlace(voxels, i) << " (" << (*voxels.names)[name]
           << ") has density " << density << " g/cm3; a material needs a positive density";
      Report(DicomCode::kBadVoxelDensity, text.str());
      return false;
    }
    low[name] = std::min(low[name], density);
    high[name] = std::max(high[name], density);
  }
  return true;
}

// A density in g/cm3 to 6 significant digits, as text and as the number the
// text gives.
std::pair<std::string, G4double> RoundedDensity(G4double density)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", density);
  return {text, std::strtod(text, nullptr)};
}

// The material of base's composition and the given density, made or (when
// one of its name has that density already) reused.
G4Material* DerivedMaterial(G4Material* base, G4double density)
{
  const auto [text, rounded] = RoundedDensity(density);
  const G4String name = base->GetName() + "@" + text;
  const G4double value = rounded * g / cm3;
  if (G4Material* existing = G4Material::GetMaterial(name, false)) {
    if (std::abs(existing->GetDensity() - value) <= kSameDensityWithin * value) {
      return existing;
    }
    std::ostringstream report;
    report << "Material " << name << " exists with density " << existing->GetDensity() / (g / cm3)
           << " g/cm3, not " << rounded;
    Report(DicomCode::kMaterialDefinedDifferently, report.str());
    return nullptr;
  }
  return new G4Material(name, value, base);
}

// The index of the outside material, added to the list when some voxel
// is outside (0 otherwise); nullopt when it can't be found.
std::optional<std::size_t> AddOutsideMaterial(const Options& options, G4bool outside,
                                              std::vector<G4Material*>& materials)
{
  if (!outside) {
    return 0;
  }
  G4Material* material = FindMaterial(options.outsideMaterial);
  if (material == nullptr) {
    return std::nullopt;
  }
  materials.push_back(material);
  return materials.size() - 1;
}

std::optional<Result> MakeNominal(const Voxels& voxels, const Options& options,
                                  std::vector<G4Material*> bases, G4bool outside)
{
  Result result{std::move(bases), {}};
  const std::optional<std::size_t> outsideIndex =
      AddOutsideMaterial(options, outside, result.materials);
  if (!outsideIndex) {
    return std::nullopt;
  }
  const std::size_t count = VoxelCount(voxels);
  result.voxelMaterials.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t index = voxels.indices[i];
    result.voxelMaterials[i] = index == kOutside ? *outsideIndex : index;
  }
  return result;
}

std::optional<Result> MakeBinned(const Voxels& voxels, const Options& options,
                                 const std::vector<G4Material*>& bases, G4bool outside)
{
  const std::size_t names = bases.size();
  std::vector<float> low(names, HUGE_VALF);
  std::vector<float> high(names, -HUGE_VALF);
  if (!FindDensityRanges(voxels, low, high)) {
    return std::nullopt;
  }
  DensityBins bins(names, options.densityTolerance);
  bins.Lay(low, high);

  Result result;
  const std::size_t count = VoxelCount(voxels);
  result.voxelMaterials.resize(count);
  constexpr std::size_t kOutsideBin = static_cast<std::size_t>(-1);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t index = voxels.indices[i];
    result.voxelMaterials[i] =
        index == kOutside ? kOutsideBin : bins.Add(index, voxels.densities[i]);
  }

  // One material per bin used; bins whose means round alike share one.
  std::vector<std::size_t> materialOfBin(bins.TotalBins(), 0);
  std::map<G4Material*, std::size_t> listed;
  for (std::size_t m = 0; m < names; ++m) {
    for (std::size_t b = bins.FirstBin(m); b < bins.FirstBin(m) + bins.BinsOf(m); ++b) {
      if (bins.Count(b) == 0) {
        continue;
      }
      G4Material* material = DerivedMaterial(bases[m], bins.Mean(b));
      if (material == nullptr) {
        return std::nullopt;
      }
      const auto [place, added] = listed.emplace(material, result.materials.size());
      if (added) {
        result.materials.push_back(material);
      }
      materialOfBin[b] = place->second;
    }
  }
  const std::optional<std::size_t> outsideIndex =
      AddOutsideMaterial(options, outside, result.materials);
  if (!outsideIndex) {
    return std::nullopt;
  }
  for (std::size_t& material : result.voxelMaterials) {
    material = material == kOutsideBin ? *outsideIndex : materialOfBin[material];
  }
  return result;
}
}  // namespace

G4Material* FindMaterial(const G4String& name)
{
  if (G4Material* defined = G4Material::GetMaterial(name, false)) {
    return defined;
  }
  if (G4Material* nist = G4NistManager::Instance()->FindOrBuildMaterial(name, true, false)) {
    return nist;
  }
  Report(DicomCode::kNoSuchMaterial,
         "Material " + name +
             " is neither defined (by the host or the tissue materials file) nor a NIST "
             "material of Geant4 (G4_WATER, G4_LUNG_ICRP, ...)");
  return nullptr;
}

std::optional<Result> Make(const Voxels& voxels, const Options& options)
{
  if (!(options.densityTolerance > 0. && options.densityTolerance < 1.)) {
    std::ostringstream text;
    text << "The density tolerance " << options.densityTolerance
         << " is not a fraction between 0 and 1";
    Report(DicomCode::kWrongArgument, text.str());
    return std::nullopt;
  }
  if (!options.tissueMaterialsFile.empty() &&
      DefineDicomMaterials(options.tissueMaterialsFile).empty()) {
    return std::nullopt;
  }
  const G4bool outside = AnyOutside(voxels);
  std::optional<std::vector<G4Material*>> bases = FindBases(*voxels.names);
  if (!bases) {
    return std::nullopt;
  }
  if (options.nominalDensities) {
    return MakeNominal(voxels, options, std::move(*bases), outside);
  }
  return MakeBinned(voxels, options, *bases, outside);
}
}  // namespace DicomVoxelMaterials
