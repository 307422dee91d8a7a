/*
 * Carries a phantom's text or binary file over to its overridden form, and reads the material
 * names from either kind of head. Both rewriters follow one path: check the head against the given
 * values, write it with the longer material list, then pass through the index block and after it
 * the density block, asking DicomOverrideLayers which override, if any, holds each voxel. A
 * problem travels back as text, and the output is committed just when there is none. The material
 * count in DicomOverrideValues must be that of the list before the overrides, since the head check
 * and the index shift rest on it.
 */
#include "structures/DicomOverrideRewrite.hh"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "DicomVoxelPhantom.hh"
#include "io/DicomNumberFormat.hh"
#include "io/DicomOutputFile.hh"

namespace
{
// Bytes of output collected before they go to the file.
constexpr std::size_t kFlushSize = std::size_t{1} << 16;
// Bytes of a material name in the binary head.
constexpr std::size_t kBinaryNameBytes = 40;
// The binary head after the names: three counts and six extents.
constexpr std::size_t kBinaryGridBytes = 36;

// Owns the handle for the length of a scope, so that an early return closes the file too. Copying
// is deleted because two owners would close the same handle twice.
struct InputFile
{
  explicit InputFile(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {}
  ~InputFile()
  {
    if (file != nullptr) {
      std::fclose(file);
    }
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  std::FILE* file;
};

// Has to be called straight after the failed open, as another library call could overwrite errno.
std::string CantRead(const std::string& shown)
{
  return "can't read " + shown + ": " + std::strerror(errno);
}

// The next character; the file is this thread's alone, so unlocked.
int NextChar(std::FILE* in)
{
  return getc_unlocked(in);
}

// A line without its "\n"; false at the end of the file.
bool ReadLine(std::FILE* in, std::string& line)
{
  line.clear();
  int c;
  while ((c = NextChar(in)) != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
  }
  // A last line without a newline still counts as read, and so does an empty line that ends in
  // one.
  return c != EOF || !line.empty();
}

// White space as a stream's word reading takes it, in the C locale.
bool IsSpace(int c)
{
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::uint64_t LayerVoxels(const DicomOverrideValues& values)
{
  return static_cast<std::uint64_t>(values.nx) * static_cast<std::uint64_t>(values.ny);
}

// Multiplied in 64 bits: a grid of 2048 x 2048 x 1024 has 4294967296 voxels, one more than 32 bits
// can hold.
std::uint64_t AllVoxels(const DicomOverrideValues& values)
{
  return LayerVoxels(values) * static_cast<std::uint64_t>(values.nz);
}

// The text head: the count line, the material lines grown by the added
// ones, the grid lines as they stand.
std::string RewriteTextHead(std::FILE* in, const std::string& shown,
                            const DicomOverrideValues& values, std::ostream& out)
{
  std::string line;
  // Compared as text, so the line must be the bare number: '05' does not pass for 5.
  if (!ReadLine(in, line) || std::to_string(values.materialCount) != line) {
    return shown + ": its material count '" + line + "' is not the " +
           std::to_string(values.materialCount) + " of its material list";
  }
  // With 5 materials in the file and 2 added this writes 7, and the added ones get the lines
  // numbered 5 and 6 below.
  out << values.materialCount + values.addedMaterials.size() << '\n';
  for (std::uint32_t i = 0; i < values.materialCount; ++i) {
    if (!ReadLine(in, line)) {
      return shown + ": the file ends in its material list";
    }
    out << line << '\n';
  }
  for (std::size_t i = 0; i < values.addedMaterials.size(); ++i) {
    out << values.materialCount + i << ' ' << values.addedMaterials[i] << '\n';
  }
  if (!ReadLine(in, line)) {
    return shown + ": the file ends before its voxel counts";
  }
  std::istringstream counts(line);
  int nx = 0, ny = 0, nz = 0;
  counts >> nx >> ny >> nz;
  if (!counts || nx != values.nx || ny != values.ny || nz != values.nz) {
    return shown + ": its voxel counts '" + line + "' are not the sidecar's " +
           std::to_string(values.nx) + " " + std::to_string(values.ny) + " " +
           std::to_string(values.nz);
  }
  out << line << '\n';
  for (int extent = 0; extent < 3; ++extent) {
    if (!ReadLine(in, line)) {
      return shown + ": the file ends before its extents";
    }
    out << line << '\n';
  }
  return "";
}

// Appends one voxel's word of the text file with the overrides to `out`:
// `word` is what the file holds, `block` 0 for the index block and 1 for
// the density block.
void PutTextWord(const std::string& word, int block, std::int32_t k,
                 const DicomOverrideValues& values, std::string& out, std::string& problem)
{
  std::array<char, DicomNumberFormat::kMaxNumberChars> text{};
  if (k != DicomOverrideLayers::kNone) {
    const auto kk = static_cast<std::size_t>(k);
    char* end = block == 0 ? DicomNumberFormat::FormatUnsigned(values.index[kk], text.data())
                           : DicomNumberFormat::FormatGeneral6(values.density[kk], text.data());
    out.append(text.data(), end);
    return;
  }
  // Old densities stay as they are, and so do old indices when the list has not grown, because
  // then nothing shifts them.
  if (block == 1 || values.addedMaterials.empty()) {
    out += word;
    return;
  }
  std::uint32_t index = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), index);
  // The whole word has to be a number that fits 32 bits: '-1', '3.5' and '4294967296' are all
  // refused.
  if (error != std::errc() || end != word.data() + word.size()) {
    problem = "'" + word + "' is no material index";
    return;
  }
  // With 5 old materials and 2 added, index 4 stays 4 and index 6 becomes 8.
  out.append(text.data(), DicomNumberFormat::FormatUnsigned(values.Shifted(index), text.data()));
}

// The two voxel blocks, word by word, the white space copied as it stands.
std::string RewriteTextBody(std::FILE* in, const std::string& shown,
                            const DicomOverrideValues& values, DicomOverrideLayers& layers,
                            std::ostream& out)
{
  const std::uint64_t layerSize = LayerVoxels(values);
  const std::uint64_t voxels = AllVoxels(values);
  std::string collected;
  std::string word;
  std::uint64_t words = 0;
  const std::vector<std::int32_t>* layer = nullptr;
  int c = NextChar(in);
  while (c != EOF) {
    if (IsSpace(c)) {
      collected.push_back(static_cast<char>(c));
      c = NextChar(in);
      continue;
    }
    word.clear();
    for (; c != EOF && !IsSpace(c); c = NextChar(in)) {
      word.push_back(static_cast<char>(c));
    }
    // Words past both blocks belong to no voxel and go out unchanged; without this test the
    // division below would ask for layers beyond the grid.
    if (words >= 2 * voxels) {
      collected += word;
      continue;
    }
    // On a 2 x 2 x 3 grid each block has 12 words, so word 17, counted from 0, lies in block 1 as
    // voxel 5, which is place 1 of layer 1.
    const int block = words < voxels ? 0 : 1;
    const std::uint64_t voxel = words - static_cast<std::uint64_t>(block) * voxels;
    // Word 0 is voxel 0, so the pointer is set before its first use. The density block starts
    // again at layer 0, so a layer is asked for once per block.
    if (voxel % layerSize == 0) {
      layer = &layers.Layer(static_cast<int>(voxel / layerSize));
    }
    std::string problem;
    PutTextWord(word, block, (*layer)[voxel % layerSize], values, collected, problem);
    if (!problem.empty()) {
      return shown + ": " + problem + " (voxel " + std::to_string(voxel) + ")";
    }
    ++words;
    if (collected.size() >= kFlushSize) {
      out << collected;
      collected.clear();
    }
  }
  out << collected;
  if (words < 2 * voxels) {
    return shown + ": the file ends after " + std::to_string(words) + " of its " +
           std::to_string(2 * voxels) + " voxel values";
  }
  return "";
}

// Names have a fixed width in the binary head: a longer one is cut at 40 bytes, a shorter one
// filled up with spaces, which ReadPhantomMaterialNames trims off again.
std::string BinaryName(const std::string& name)
{
  std::string padded = name.substr(0, kBinaryNameBytes);
  padded.resize(kBinaryNameBytes, ' ');
  return padded;
}

// Patches one block from wherever the input stands, a layer at a time, and leaves the input at the
// block's end for the next call. `patch` gets a value by reference together with its override
// number or kNone. False means that the input gave fewer values than the grid needs.
template <class Value, class Patch>
bool RewriteBinaryBlock(std::FILE* in, DicomOutputFile::BinaryFile& out,
                        const DicomOverrideValues& values, DicomOverrideLayers& layers, Patch patch)
{
  const auto layerSize = static_cast<std::size_t>(LayerVoxels(values));
  std::vector<Value> block(layerSize);
  for (int z = 0; z < values.nz; ++z) {
    if (std::fread(block.data(), sizeof(Value), layerSize, in) != layerSize) {
      return false;
    }
    const std::vector<std::int32_t>& layer = layers.Layer(z);
    for (std::size_t i = 0; i < layerSize; ++i) {
      patch(block[i], layer[i]);
    }
    if (!out.Write(block.data(), layerSize * sizeof(Value))) {
      return true;  // the failure is Commit's to report
    }
  }
  return true;
}
}  // namespace

std::optional<std::vector<std::string>> ReadPhantomMaterialNames(const std::string& path,
                                                                 const std::string& shown,
                                                                 bool binary, std::string& problem)
{
  const InputFile in(path);
  if (in.file == nullptr) {
    problem = CantRead(shown);
    return std::nullopt;
  }
  std::vector<std::string> names;
  if (binary) {
    std::int32_t count = 0;
    std::string name(kBinaryNameBytes, ' ');
    // The count is bounded before the loop uses it, so a damaged file can't set off a huge read.
    bool read = std::fread(&count, sizeof count, 1, in.file) == 1 && count >= 0 &&
                static_cast<std::size_t>(count) <= DicomVoxelPhantom::kMaximumMaterials;
    for (std::int32_t i = 0; read && i < count; ++i) {
      read = std::fread(name.data(), 1, name.size(), in.file) == name.size();
      // For a name of nothing but spaces the search gives npos, and npos + 1 wraps to 0, which
      // leaves an empty name.
      names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    if (!read) {
      problem = shown + ": its material list can't be read";
      return std::nullopt;
    }
    return names;
  }
  std::string line;
  std::size_t count = 0;
  const bool counted =
      ReadLine(in.file, line) &&
      std::from_chars(line.data(), line.data() + line.size(), count).ec == std::errc() &&
      count <= DicomVoxelPhantom::kMaximumMaterials;
  for (std::size_t i = 0; counted && i < count && ReadLine(in.file, line); ++i) {
    std::istringstream words(line);
    std::string index, name;
    words >> index >> name;
    names.push_back(name);
  }
  if (!counted || names.size() != count) {
    problem = shown + ": its material list can't be read";
    return std::nullopt;
  }
  return names;
}

std::string RewriteTextPhantom(const std::string& path, const std::string& shown,
                               const DicomOverrideValues& values, DicomOverrideLayers& layers)
{
  const InputFile in(path);
  if (in.file == nullptr) {
    return CantRead(shown);
  }
  DicomOutputFile::TextFile out(path);
  std::string problem = RewriteTextHead(in.file, shown, values, out.Stream());
  if (problem.empty()) {
    problem = RewriteTextBody(in.file, shown, values, layers, out.Stream());
  }
  // Commit is reached just when head and body both went through, so a half-written output does not
  // replace the phantom.
  if (problem.empty() && !out.Commit()) {
    problem = "can't write " + shown + ": " + out.Reason();
  }
  return problem;
}

std::string RewriteBinaryPhantom(const std::string& path, const std::string& shown,
                                 const DicomOverrideValues& values, DicomOverrideLayers& layers)
{
  const InputFile in(path);
  if (in.file == nullptr) {
    return CantRead(shown);
  }
  std::int32_t count = 0;
  if (std::fread(&count, sizeof count, 1, in.file) != 1 ||
      static_cast<std::uint32_t>(count) != values.materialCount) {
    return shown + ": its material count is not the " + std::to_string(values.materialCount) +
           " of its material list";
  }
  // Names and grid bytes are read in one piece: for 5 materials 5 * 40 + 36 = 236 bytes.
  std::vector<char> names(kBinaryNameBytes * values.materialCount + kBinaryGridBytes);
  if (std::fread(names.data(), 1, names.size(), in.file) != names.size()) {
    return shown + ": the file ends in its head";
  }
  DicomOutputFile::BinaryFile out(path);
  const auto grown = static_cast<std::int32_t>(values.materialCount + values.addedMaterials.size());
  out.Write(&grown, sizeof grown);
  out.Write(names.data(), kBinaryNameBytes * values.materialCount);
  // The added names must sit between the old names and the grid bytes, in the order in which their
  // indices were given out.
  for (const std::string& name : values.addedMaterials) {
    out.Write(BinaryName(name).data(), kBinaryNameBytes);
  }
  out.Write(names.data() + kBinaryNameBytes * values.materialCount, kBinaryGridBytes);
  // The index block comes first in the file and both calls read on from the same position, so
  // their order is fixed; && skips the densities when the indices already ran short.
  const bool whole =
      RewriteBinaryBlock<std::uint32_t>(in.file, out, values, layers,
                                        [&values](std::uint32_t& index, std::int32_t k) {
                                          index = k == DicomOverrideLayers::kNone
                                                      ? values.Shifted(index)
                                                      : values.index[static_cast<std::size_t>(k)];
                                        }) &&
      RewriteBinaryBlock<float>(in.file, out, values, layers,
                                [&values](float& density, std::int32_t k) {
                                  if (k != DicomOverrideLayers::kNone) {
                                    density = values.density[static_cast<std::size_t>(k)];
                                  }
                                });
  if (!whole) {
    return shown + ": the file ends before its " + std::to_string(AllVoxels(values)) +
           " voxels' values";
  }
  // Also stands for the writes above, whose results are not looked at one by one.
  if (!out.Commit()) {
    return "can't write " + shown + ": " + out.Reason();
  }
  return "";
}
