/*
 * Turns a binary phantom file, a head followed by all material indices and then all densities,
 * into a DicomBinaryPhantom, or reports why it can't and gives back nothing. The entry point opens
 * the file and has one reader go on from the end of the head, so the order of the reader's calls
 * matters. The head is checked against the file's size before a voxel buffer is made. After that
 * the voxels either fill the phantom's two arrays or, when a visitor is given, go to it one by one
 * and the arrays are left unfilled.
 */
#include "reader/DicomBinaryPhantomReader.hh"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
constexpr const char* kMalformed = "Malformed phantom file";
constexpr const char* kTruncated = "Truncated phantom file";
constexpr const char* kCantRead = "Cannot read phantom file";
constexpr const char* kMergedName = "ALL.tvoxb";
constexpr std::size_t kNameBytes = 40;
constexpr const char* kAxes[] = {"X", "Y", "Z"};
// Indices are read and narrowed this many at a time.
constexpr std::size_t kChunkVoxels = std::size_t{1} << 16;

struct FileCloser
{
  // unique_ptr calls its deleter for non-null pointers only, so a failed fopen never reaches
  // fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The reader neither opens nor closes the file and keeps its name by reference, so both must
// outlive it. Numbers are read as raw bytes, in the byte order of the machine.
class BinaryReader
{
 public:
  BinaryReader(std::FILE* file, const std::string& fileName, std::uintmax_t size)
      : file_(file), fileName_(fileName), size_(size)
  {
  }

  // The result is false in every case, so that a failed check can report and leave in one
  // statement.
  bool Fail(const char* code, const std::string& message) const
  {
    DicomReport::Issue(DicomOrigin::kReadVoxelPhantom, code, FatalException,
                       (fileName_ + ": " + message).c_str());
    return false;
  }

  // `count` bytes at the current place; what they are for names a failure.
  bool Read(void* to, std::size_t count, const char* what)
  {
    if (std::fread(to, 1, count, file_) == count) {
      return true;
    }
    // fread comes back short both on a read error and at the end of the file; only ferror tells
    // the two apart.
    if (std::ferror(file_)) {
      return Fail(kCantRead, std::string("reading ") + what + " failed: " + std::strerror(errno));
    }
    return Fail(kTruncated, std::string("the file ends before ") + what);
  }

  bool ReadHead(DicomBinaryPhantom& read, bool merged)
  {
    DicomVoxelPhantom& phantom = read.phantom;
    std::int32_t materials = 0;
    if (!Read(&materials, sizeof materials, "the material count")) {
      return false;
    }
    // The negative case comes first, as the casts to unsigned types would turn it into a huge
    // count. The last case stops before any name is read: 3 materials need 120 bytes of names, so
    // a file of 100 bytes fails here.
    if (materials < 0 ||
        static_cast<std::size_t>(materials) > DicomVoxelPhantom::kMaximumMaterials ||
        static_cast<std::uintmax_t>(materials) * kNameBytes > size_) {
      std::ostringstream message;
      message << "the material count " << materials << " is not between 0 and "
              << DicomVoxelPhantom::kMaximumMaterials << " or more than the file (" << size_
              << " bytes) can hold";
      return Fail(kMalformed, message.str());
    }
    char name[kNameBytes];
    for (std::int32_t i = 0; i < materials; ++i) {
      if (!Read(name, kNameBytes, "a material name")) {
        return false;
      }
      // Names fill their 40 bytes with trailing blanks and have no terminating null, hence the
      // explicit length: "Water" and 35 blanks give length 5. Blanks inside a name stay, and a
      // name of blanks alone becomes empty.
      std::size_t length = kNameBytes;
      while (length > 0 && name[length - 1] == ' ') {
        --length;
      }
      phantom.materialNames.emplace_back(std::string(name, length));
    }
    std::int32_t counts[3] = {};
    float extents[6] = {};
    if (!Read(counts, sizeof counts, "the voxel counts") ||
        !Read(extents, sizeof extents, "the extents")) {
      return false;
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // Counts of at least 1 keep the casts to std::size_t below from wrapping and CheckSize from
      // dividing by zero.
      if (counts[axis] < 1) {
        std::ostringstream message;
        message << "voxel count " << axis + 1 << " is " << counts[axis] << "; it must be 1 or more";
        return Fail(kMalformed, message.str());
      }
    }
    // A file of one slice has its first two counts the other way round, unless it is the merged
    // file: counts 4, 3, 1 give 3 voxels along X and 4 along Y, but 4 and 3 in the merged file.
    // The extents are in X, Y, Z order either way.
    const bool perSlice = !merged && counts[2] == 1;
    phantom.voxelsX = static_cast<std::size_t>(perSlice ? counts[1] : counts[0]);
    phantom.voxelsY = static_cast<std::size_t>(perSlice ? counts[0] : counts[1]);
    phantom.voxelsZ = static_cast<std::size_t>(counts[2]);
    double* bounds[6] = {&phantom.xMin, &phantom.xMax, &phantom.yMin,
                         &phantom.yMax, &phantom.zMin, &phantom.zMax};
    for (std::size_t i = 0; i < 6; ++i) {
      *bounds[i] = extents[i];
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // The negated comparison also catches NaN, for which every comparison is false. An infinite
      // bound can pass it, so both ends are tested for being finite as well.
      if (!(extents[2 * axis] < extents[2 * axis + 1]) || !std::isfinite(extents[2 * axis]) ||
          !std::isfinite(extents[2 * axis + 1])) {
        std::ostringstream message;
        message << "the " << kAxes[axis] << " extent runs from " << extents[2 * axis] << " to "
                << extents[2 * axis + 1] << ": the phantom has no size along " << kAxes[axis];
        return Fail(kMalformed, message.str());
      }
    }
    read.centred = !perSlice;
    return CheckSize(phantom, static_cast<std::uintmax_t>(materials));
  }

  // The file must hold the head and exactly two blocks of the head's voxels.
  bool CheckSize(const DicomVoxelPhantom& phantom, std::uintmax_t materials) const
  {
    // The fixed 40 bytes are the material count (4), three voxel counts (12) and six extents (24).
    const std::uintmax_t head = 40 + kNameBytes * materials;
    const std::uintmax_t voxels = std::uintmax_t{phantom.voxelsX} * phantom.voxelsY;
    const std::uintmax_t room = (size_ - std::min(size_, head)) / 8;
    // Dividing the room by the voxels of a layer, before multiplying by the layers, keeps the
    // product in the last test from overflowing. That test wants an exact fit: 2 materials and 3 x
    // 4 x 5 voxels make 120 + 480 = 600 bytes, and a file of 604 has room enough but fails.
    if (voxels <= room && phantom.voxelsZ <= room / voxels &&
        head + 8 * voxels * phantom.voxelsZ == size_) {
      return true;
    }
    std::ostringstream message;
    message << "the head promises " << phantom.voxelsX << " x " << phantom.voxelsY << " x "
            << phantom.voxelsZ << " voxels after " << head << " bytes of head, but the file holds "
            << size_ << " bytes: " << head << " + 8 bytes per voxel expected";
    return Fail(voxels * phantom.voxelsZ > room ? kTruncated : kMalformed, message.str());
  }

  bool ReadIndices(DicomVoxelPhantom& phantom)
  {
    const std::size_t count = phantom.VoxelCount();
    phantom.materialIndices.resize(count);
    std::vector<std::uint32_t> chunk(std::min(count, kChunkVoxels));
    for (std::size_t done = 0; done < count;) {
      const std::size_t n = std::min(chunk.size(), count - done);
      if (!Read(chunk.data(), n * sizeof(std::uint32_t), "the last material index")) {
        return false;
      }
      for (std::size_t i = 0; i < n; ++i) {
        // Checked before narrowing to 16 bits, which would quietly turn 65536 into index 0.
        if (chunk[i] >= DicomVoxelPhantom::kOutsideSolid) {
          return FailOnValue(phantom, done + i, "material index", std::to_string(chunk[i]),
                             "past the largest index a phantom holds (65534)");
        }
        phantom.materialIndices[done + i] = static_cast<std::uint16_t>(chunk[i]);
      }
      done += n;
    }
    return true;
  }

  // Both blocks a chunk at a time, side by side, each voxel to the visitor.
  bool VisitVoxels(const DicomVoxelPhantom& phantom, DicomVoxelVisitor& visitor)
  {
    const std::size_t count = phantom.VoxelCount();
    // The index block is taken to start at the current position, so this must run straight after
    // ReadHead.
    const long indexStart = std::ftell(file_);
    std::vector<std::uint32_t> indices(std::min(count, kChunkVoxels));
    std::vector<float> densities(indices.size());
    for (std::size_t done = 0; done < count;) {
      const std::size_t n = std::min(indices.size(), count - done);
      const long indexPlace = indexStart + static_cast<long>(done * sizeof(std::uint32_t));
      // The density of a voxel lies one whole index block after its index. With 100000 voxels the
      // second chunk starts at voxel 65536: its indices are 262144 bytes into the block, its
      // densities 400000 bytes further on.
      const long densityPlace = indexPlace + static_cast<long>(count * sizeof(std::uint32_t));
      if (std::fseek(file_, indexPlace, SEEK_SET) != 0 ||
          !Read(indices.data(), n * sizeof(std::uint32_t), "the last material index") ||
          std::fseek(file_, densityPlace, SEEK_SET) != 0 ||
          !Read(densities.data(), n * sizeof(float), "the last density")) {
        return false;
      }
      for (std::size_t i = 0; i < n; ++i) {
        if (indices[i] >= DicomVoxelPhantom::kOutsideSolid) {
          return FailOnValue(phantom, done + i, "material index", std::to_string(indices[i]),
                             "past the largest index a phantom holds (65534)");
        }
        if (!std::isfinite(densities[i])) {
          std::ostringstream value;
          value << densities[i];
          return FailOnValue(phantom, done + i, "density", value.str(), "not a finite number");
        }
        // Voxels are handed over as they are checked, so a visitor may have received many of them
        // before a later bad value or short read ends the call with false.
        visitor.Voxel(static_cast<std::uint16_t>(indices[i]), densities[i]);
      }
      done += n;
    }
    return true;
  }

  bool ReadDensities(DicomVoxelPhantom& phantom)
  {
    const std::size_t count = phantom.VoxelCount();
    phantom.densities.resize(count);
    // Reads on from where ReadIndices stopped, which is the start of the density block.
    if (!Read(phantom.densities.data(), count * sizeof(float), "the last density")) {
      return false;
    }
    const auto bad = std::find_if(phantom.densities.begin(), phantom.densities.end(),
                                  [](float density) { return !std::isfinite(density); });
    if (bad == phantom.densities.end()) {
      return true;
    }
    std::ostringstream value;
    value << *bad;
    return FailOnValue(phantom, static_cast<std::size_t>(bad - phantom.densities.begin()),
                       "density", value.str(), "not a finite number");
  }

 private:
  // Voxels are numbered from 0 with X running fastest, then Y, then the layers. In layers of 4 x 3
  // voxels, voxel 17 is in layer 1, row 1 (17 % 12 / 4), column 1 (17 % 4).
  bool FailOnValue(const DicomVoxelPhantom& phantom, std::size_t voxel, const char* what,
                   const std::string& value, const char* problem) const
  {
    const std::size_t layerVoxels = phantom.LayerVoxelCount();
    std::ostringstream message;
    message << "the " << what << " of voxel " << voxel << " (layer " << voxel / layerVoxels
            << ", row " << voxel % layerVoxels / phantom.voxelsX << ", column "
            << voxel % phantom.voxelsX << ") is " << value << ", " << problem;
    return Fail(kMalformed, message.str());
  }

  std::FILE* file_;
  const std::string& fileName_;
  std::uintmax_t size_;
};
}  // namespace

std::optional<DicomBinaryPhantom> ReadDicomBinaryPhantom(const std::string& path,
                                                         const std::string& fileName,
                                                         DicomVoxelVisitor* visitor)
{
  // With an error code passed in, the filesystem calls report failure through it instead of
  // throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    DicomReport::Issue(DicomOrigin::kReadVoxelPhantom, kCantRead, FatalException,
                       (fileName + ": no such file (or not a regular file)").c_str());
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  const File file(error ? nullptr : std::fopen(path.c_str(), "rb"));
  if (!file) {
    const std::string why = error ? error.message() : std::string(std::strerror(errno));
    DicomReport::Issue(DicomOrigin::kReadVoxelPhantom, kCantRead, FatalException,
                       (fileName + ": the file can't be opened: " + why).c_str());
    return std::nullopt;
  }
  DicomBinaryPhantom read;
  read.phantom.layerFiles.push_back(fileName);
  BinaryReader reader(file.get(), fileName, size);
  // The name is taken from the path and must match exactly; fileName serves for messages and
  // layerFiles only.
  const bool merged = std::filesystem::path(path).filename() == kMergedName;
  if (!reader.ReadHead(read, merged)) {
    return std::nullopt;
  }
  // The visitor gets the head once it has passed every check and before the first voxel.
  if (visitor) {
    visitor->Head(read.phantom);
  }
  const bool voxelsRead =
      visitor ? reader.VisitVoxels(read.phantom, *visitor)
              : reader.ReadIndices(read.phantom) && reader.ReadDensities(read.phantom);
  if (!voxelsRead) {
    return std::nullopt;
  }
  return read;
}
