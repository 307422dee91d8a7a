/*
 * Builds one phantom out of a folder in stages: the driver file gives the slice names, every slice
 * is read and appended in the listed order, and only then are the layers sorted by their lower Z.
 * The first slice read fixes the grid and the material names. A StackedSlice keeps each slice's
 * head and layer range once its voxels are in the stack, and the index vector `order` over these
 * records drives the merge, the reordering, the file list and the patient frame. A failure at any
 * stage gives nullopt, so no partly built stack is handed out.
 */
#include "reader/DicomFolderPhantomReader.hh"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <utility>
#include <vector>

#include "DicomPhantomZSliceHeader.hh"
#include "calibration/DicomMaterialBounds.hh"
#include "driver/DicomDriverFile.hh"
#include "io/DicomFolder.hh"
#include "reader/DicomPhantomFileReader.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
constexpr const char* kOrigin = DicomOrigin::kReadVoxelPhantom;

// Gives no result of its own: callers still return their failure after it.
void Fail(const char* code, const std::string& description)
{
  DicomReport::Issue(kOrigin, code, FatalException, description.c_str());
}

// Discards what is written to it: the driver file's reader logs the
// materials it reads, which a phantom read does not need.
class NullBuffer : public std::streambuf
{
 protected:
  // With no put area set, every character comes here; returning it rather than EOF counts as
  // success, so the stream stays good.
  int overflow(int c) override { return c; }
};

// The slice names of the folder's Data.dat, read by the converter's rules
// (the first pass checks every line, the second takes the names).
std::optional<std::vector<G4String>> SliceNames(const std::string& folder,
                                                const std::string& folderName)
{
  const std::string path = DicomPathIn(folder, DicomDriverFile::kFileName);
  const std::string name = DicomPathIn(folderName, DicomDriverFile::kFileName);
  std::ifstream lines(path);
  // A second handle on the same file, because the two passes take different kinds of input; this
  // one still stands at the file's start after the first pass. The pointer closes it on every way
  // out.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> words(std::fopen(path.c_str(), "r"),
                                                        &std::fclose);
  if (!lines || !words) {
    Fail("Cannot read phantom file", name + ": the folder's driver file can't be opened");
    return std::nullopt;
  }
  NullBuffer discard;
  std::ostream quiet(&discard);
  // Declared after the stream it is given, so it is destroyed before it.
  const DicomReport::Tally tally(&quiet);
  DicomDriverFile::Numbers numbers{};
  DicomMaterialBounds materials;
  G4bool materialsRead = false;
  if (!DicomDriverFile::ReadFirstPass(lines, numbers, materials, materialsRead)) {
    return std::nullopt;
  }
  std::vector<G4String> names = DicomDriverFile::ListedSliceNames(words.get());
  if (names.size() != static_cast<std::size_t>(numbers.sliceCount)) {
    Fail("Bad Data.dat", name + ": it lists " + std::to_string(names.size()) +
                             " slice names where its line 2 gives " +
                             std::to_string(numbers.sliceCount));
    return std::nullopt;
  }
  return names;
}

// The phantom file of a slice: NAME.tvox, or NAME.tvoxb when there is no
// text file.
std::string SliceFile(const std::string& folder, const G4String& slice)
{
  std::error_code error;
  const std::string text = slice + ".tvox";
  // The text file wins when both exist. With neither, the text name is returned and the read that
  // follows deals with its absence. The error code only keeps exists() from throwing; an error
  // counts as not there.
  if (!std::filesystem::exists(DicomPathIn(folder, text), error) &&
      std::filesystem::exists(DicomPathIn(folder, slice + ".tvoxb"), error)) {
    return slice + ".tvoxb";
  }
  return text;
}

// The slice's head in the form the merge works on. The extents are those ReadDicomPhantomFile
// left, so where a sidecar was used its values are the ones sorted and compared.
DicomPhantomZSliceHeader HeadOf(const DicomVoxelPhantom& slice)
{
  DicomPhantomZSliceHeader head;
  head.SetVoxelsX(static_cast<G4int>(slice.voxelsX));
  head.SetVoxelsY(static_cast<G4int>(slice.voxelsY));
  head.SetVoxelsZ(static_cast<G4int>(slice.voxelsZ));
  head.SetXMin(slice.xMin);
  head.SetXMax(slice.xMax);
  head.SetYMin(slice.yMin);
  head.SetYMax(slice.yMax);
  head.SetZMin(slice.zMin);
  head.SetZMax(slice.zMax);
  head.SetMaterialNames(slice.materialNames);
  return head;
}

// A slice read and copied into the stack: where its layers lie there.
struct StackedSlice
{
  // The name used in reports, folder included; it also goes into layerFiles, once per layer.
  std::string file;
  DicomPhantomZSliceHeader head;
  std::optional<DicomPatientFrame> frame;
  // Counted in reading order. ReorderLayers needs this old position, and it no longer holds once
  // that has run.
  std::size_t firstLayer = 0;
  std::size_t layers = 0;
};

// The stack's layers put in the order `order` gives (stack position i takes
// the layers of slice order[i]), in place, one layer at a time.
void ReorderLayers(DicomVoxelPhantom& stack, const std::vector<StackedSlice>& slices,
                   const std::vector<std::size_t>& order)
{
  // Three one-layer slices read with lower Z 10, 0 and 5 give order {1, 2, 0} and the same `from`.
  // The cycle from 0 sets layer 0 aside, copies 1 to 0 and 2 to 1, then puts the saved layer in 2.
  std::vector<std::size_t> from;  // the present layer each new layer comes from
  for (const std::size_t s : order) {
    for (std::size_t k = 0; k < slices[s].layers; ++k) {
      from.push_back(slices[s].firstLayer + k);
    }
  }
  const std::size_t layerVoxels = stack.LayerVoxelCount();
  // One layer of each array is all the extra voxel room the reordering takes.
  std::vector<std::uint16_t> indices(layerVoxels);
  std::vector<float> densities(layerVoxels);
  std::vector<bool> done(from.size(), false);
  const auto layerOf = [layerVoxels](auto& values, std::size_t layer) {
    return values.begin() + static_cast<std::ptrdiff_t>(layer * layerVoxels);
  };
  for (std::size_t start = 0; start < from.size(); ++start) {
    // Skips a layer already moved in an earlier cycle and one that stays where it is.
    if (done[start] || from[start] == start) {
      continue;
    }
    // Follow the cycle through `start`: the layer it holds waits aside.
    std::copy_n(layerOf(stack.materialIndices, start), layerVoxels, indices.begin());
    std::copy_n(layerOf(stack.densities, start), layerVoxels, densities.begin());
    std::size_t to = start;
    while (from[to] != start) {
      // Layer `to` may be overwritten: its old content is either set aside or already copied to
      // its new place.
      std::copy_n(layerOf(stack.materialIndices, from[to]), layerVoxels,
                  layerOf(stack.materialIndices, to));
      std::copy_n(layerOf(stack.densities, from[to]), layerVoxels, layerOf(stack.densities, to));
      done[to] = true;
      to = from[to];
    }
    // The cycle closes here: this place wants the first layer, which was overwritten in the first
    // step, hence the copy kept aside.
    std::copy_n(indices.begin(), layerVoxels, layerOf(stack.materialIndices, to));
    std::copy_n(densities.begin(), layerVoxels, layerOf(stack.densities, to));
    done[to] = true;
  }
}

// Adds slice `slice` to the stack, its voxels after those there.
bool AddToStack(DicomVoxelPhantom& stack, DicomVoxelPhantom& slice, std::size_t sliceCount,
                std::vector<StackedSlice>& slices, const std::string& file)
{
  if (slices.empty()) {
    stack.materialNames = slice.materialNames;
    stack.voxelsX = slice.voxelsX;
    stack.voxelsY = slice.voxelsY;
    // Room for every slice listed, of this one's size.
    stack.materialIndices.reserve(slice.VoxelCount() * sliceCount);
    // Only an estimate: 512 x 512 x 1 voxels and 100 slices reserve 26214400 entries, and later
    // slices with more layers make the vectors grow.
    stack.densities.reserve(slice.VoxelCount() * sliceCount);
  }
  else if (slice.voxelsX != stack.voxelsX || slice.voxelsY != stack.voxelsY) {
    // Refused before anything is appended, since ReorderLayers finds a layer by multiples of one
    // common layer size. Materials are not compared here; they go into the head for the merge.
    Fail("Slices do not fit", file + " has " + std::to_string(slice.voxelsX) + " x " +
                                  std::to_string(slice.voxelsY) + " voxels in X and Y, " +
                                  slices.front().file + " " + std::to_string(stack.voxelsX) +
                                  " x " + std::to_string(stack.voxelsY));
    return false;
  }
  // Must come before voxelsZ is raised: the old layer count is this slice's first layer. With 3
  // layers stacked, a slice of 2 gets firstLayer 3 and the stack then has 5.
  StackedSlice stacked{file, HeadOf(slice), slice.patientFrame, stack.voxelsZ, slice.voxelsZ};
  stack.materialIndices.insert(stack.materialIndices.end(), slice.materialIndices.begin(),
                               slice.materialIndices.end());
  stack.densities.insert(stack.densities.end(), slice.densities.begin(), slice.densities.end());
  stack.voxelsZ += slice.voxelsZ;
  slices.push_back(std::move(stacked));
  return true;
}

// The patient frame of the stack: its lowest slice's, with the stack's
// layer thickness.
std::optional<DicomPatientFrame> StackFrame(const std::vector<StackedSlice>& slices,
                                            const std::vector<std::size_t>& order,
                                            G4double layerThickness)
{
  std::optional<DicomPatientFrame> frame = slices[order.front()].frame;
  if (frame) {
    // The slice's own Z size gives way to the stack's; the rest of its frame is kept.
    frame->voxelSize.setZ(layerThickness);
  }
  return frame;
}
}  // namespace

std::optional<DicomVoxelPhantom> ReadDicomFolderPhantom(const std::string& folder,
                                                        const std::string& folderName)
{
  const std::optional<std::vector<G4String>> names = SliceNames(folder, folderName);
  if (!names) {
    return std::nullopt;
  }
  DicomVoxelPhantom stack;
  std::vector<StackedSlice> slices;
  for (const G4String& name : *names) {
    const std::string file = SliceFile(folder, name);
    // Lives for one turn of the loop, so at most one slice's voxels are held beside the stack.
    std::optional<DicomVoxelPhantom> slice =
        ReadDicomPhantomFile(DicomPathIn(folder, file), DicomPathIn(folderName, file));
    if (!slice ||
        !AddToStack(stack, *slice, names->size(), slices, DicomPathIn(folderName, file))) {
      return std::nullopt;
    }
  }
  std::vector<std::size_t> order(slices.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so slices with the same lower Z keep their listed order. Only indices move; the voxels
  // wait until the merge has accepted the stack.
  std::stable_sort(order.begin(), order.end(), [&slices](std::size_t a, std::size_t b) {
    return slices[a].head.GetZMin() < slices[b].head.GetZMin();
  });
  DicomPhantomZSliceHeader merged = slices[order.front()].head;
  std::size_t misfits = 0;
  for (std::size_t i = 1; i < order.size(); ++i) {
    // Adding in ascending Z lets each head meet the one below it. The misfits are summed over all
    // slices before the decision, so one bad slice does not end the check.
    misfits += merged.Add(slices[order[i]].head, slices[order[i]].file).size();
  }
  if (misfits != 0) {
    return std::nullopt;
  }
  ReorderLayers(stack, slices, order);
  stack.xMin = merged.GetXMin();
  stack.xMax = merged.GetXMax();
  stack.yMin = merged.GetYMin();
  stack.yMax = merged.GetYMax();
  stack.zMin = merged.GetZMin();
  stack.zMax = merged.GetZMax();
  // Follows `order` to match the sorted layers: a 2-layer slice lying above a 1-layer one gives
  // the lower file once, then the upper file twice.
  for (const std::size_t s : order) {
    for (std::size_t k = 0; k < slices[s].layers; ++k) {
      stack.layerFiles.push_back(slices[s].file);
    }
  }
  // Comes after the merged extents and the layer count are in place, as the thickness is the whole
  // stack's.
  stack.patientFrame = StackFrame(slices, order, stack.VoxelSize().z());
  return stack;
}
