#include "DicomPhantomZSliceHeader.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <string>

#include "G4GeometryTolerance.hh"
#include "G4Material.hh"
#include "G4MaterialTable.hh"
#include "phantom/DicomPhantomHead.hh"
#include "phantom/DicomPhantomHeadReader.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
const char* const kMergeErrorPrefix =
    "DicomPhantomZSliceHeader error adding two slice headers: !!! ";

// The head's words read as the library has always read them: each value with
// the stream's own extraction, the index word as a word. A value changes only
// on success: a failed extraction may store 0 or a clamped value, which must
// not stand in for a value that was never read.
struct StreamWords
{
  using Count = G4int;
  using Index = G4String;
  using VoxelCount = G4int;

  std::istream& fin;

  template <typename T>
  G4bool Read(T& target)
  {
    T value{};
    if (!(fin >> value)) {
      return false;
    }
    target = value;
    return true;
  }
  G4bool ReadName(G4String& name) { return Read(name); }
  // The reports name the value, not the text found.
  std::string FailedText() const { return {}; }
};

// Echoes the head to G4cout as it is read and checks every material name
// against Geant4's table; refuses nothing.
class EchoAndCheck
{
 public:
  explicit EchoAndCheck(const DicomPhantomZSliceHeader& header) : header_(header) {}

  G4int MaterialCount() const { return count_; }

  G4bool Count(G4int count)
  {
    count_ = count;
    G4cout << " DicomPhantomZSliceHeader reading number of materials " << count << G4endl;
    return true;
  }

  // The index word is only echoed: a material's index is its position.
  G4bool Material(std::size_t ii, const G4String& indexWord, const G4String& name) const
  {
    G4cout << " DicomPhantomZSliceHeader reading material " << ii << " : " << indexWord << "  "
           << name << G4endl;
    if (!header_.CheckMaterialExists(name)) {
      DicomReport::Issue(DicomOrigin::kSliceHeaderReader, DicomCode::kMaterialNotBuilt,
                         FatalErrorInArgument, name.c_str());
    }
    return true;
  }

  // The counts and the extents are echoed once all of them are read. A
  // count below 1, or counts whose product a voxel's copy number (a G4int)
  // can't number, make no phantom: refused with a report.
  G4bool VoxelCount(std::size_t axis, G4int count)
  {
    counts_[axis] = count;
    if (axis < 2 && count >= 1) {
      return true;
    }
    if (axis == 2 && count >= 1) {
      G4cout << " Number of voxels " << counts_[0] << " " << counts_[1] << " " << counts_[2]
             << G4endl;
      // The product of three G4int counts can pass even 64 bits: the
      // slice's voxels are held against the largest number over the slices.
      const auto perSlice = static_cast<std::int64_t>(counts_[0]) * counts_[1];
      if (perSlice <= std::numeric_limits<G4int>::max() / counts_[2]) {
        return true;
      }
    }
    ReportBadCount(axis);
    return false;
  }

  G4bool Extent(std::size_t axis, const DicomPhantomHead& head) const
  {
    if (axis == 2) {
      const auto& e = head.extents;
      G4cout << " Extension in X " << e[0] << " " << e[1] << G4endl;
      G4cout << " Extension in Y " << e[2] << " " << e[3] << G4endl;
      G4cout << " Extension in Z " << e[4] << " " << e[5] << G4endl;
    }
    return true;
  }

 private:
  void ReportBadCount(std::size_t axis) const
  {
    const std::array<const char*, 3> axes{"X", "Y", "Z"};
    G4ExceptionDescription message;
    if (counts_[axis] < 1) {
      message << "the number of voxels in " << axes[axis] << " is " << counts_[axis]
              << ": it must be at least 1";
    }
    else {
      message << "the numbers of voxels " << counts_[0] << " x " << counts_[1] << " x "
              << counts_[2] << " make more voxels than a phantom can number ("
              << std::numeric_limits<G4int>::max() << ")";
    }
    message << "; reading stopped there and the voxel counts are left at zero";
    DicomReport::Issue(DicomOrigin::kSliceHeaderReader, DicomCode::kBadVoxelCount,
                       FatalErrorInArgument, message);
  }

  const DicomPhantomZSliceHeader& header_;
  G4int count_ = 0;
  std::array<G4int, 3> counts_{};
};

// What the warning names for the value that could not be read.
std::string UnreadValue(const DicomPhantomHeadStop& stop)
{
  using Field = DicomPhantomHeadStop::Field;
  const std::array<const char*, 3> axes{"X", "Y", "Z"};
  switch (stop.field) {
    case Field::MaterialCount:
      return "the number of materials";
    case Field::VoxelCount:
      return std::string("the number of voxels in ") + axes[stop.item];
    default:
      return std::string("the ") + axes[stop.item] + (stop.upper ? " maximum" : " minimum");
  }
}

void ReportStop(const DicomPhantomHeadStop& stop, G4int materialCount)
{
  using Field = DicomPhantomHeadStop::Field;
  G4ExceptionDescription message;
  if (stop.field == Field::MaterialIndex || stop.field == Field::MaterialName) {
    message << "The phantom head ends before the index and name of material " << stop.item << " of "
            << materialCount << "; reading stopped there and the values not read are left at zero";
  }
  else {
    message << "The phantom head ends early or holds a word that is not a number where "
            << UnreadValue(stop)
            << " was expected; reading stopped there and the values not read are "
            << "left at zero";
  }
  DicomReport::Issue(DicomOrigin::kSliceHeaderReader, DicomCode::kError, JustWarning, message);
}

// How a mismatch report names the slice being added.
std::string Named(const G4String& slice)
{
  return slice.empty() ? std::string("the slice added") : "slice " + slice;
}

// One merge mismatch: a line on G4cerr, written straight to it so that the
// host's number format applies, then the report, whose description names the
// slice and what differs; the description is also kept in `misfits`.
template <typename... Parts>
void ReportMergeError(const G4ExceptionDescription& description, std::vector<G4String>& misfits,
                      const Parts&... parts)
{
  G4cerr << kMergeErrorPrefix;
  (G4cerr << ... << parts);
  G4cerr << G4endl;
  misfits.push_back(description.str());
  DicomReport::Issue(DicomOrigin::kSliceHeaderMerge, DicomCode::kError, FatalException,
                     misfits.back().c_str());
}
}  // namespace

DicomPhantomZSliceHeader::DicomPhantomZSliceHeader(std::ifstream& fin)
{
  StreamWords words{fin};
  EchoAndCheck checks(*this);
  DicomPhantomHead head;
  const auto stop = DicomPhantomHeadReader::Read(words, checks, head);
  if (stop && stop->refused) {
    head.voxels = {};
  }
  else if (stop) {
    ReportStop(*stop, checks.MaterialCount());
  }
  materialNames = head.materialNames;
  voxelsX = head.voxels[0];
  voxelsY = head.voxels[1];
  voxelsZ = head.voxels[2];
  xMin = head.extents[0];
  xMax = head.extents[1];
  yMin = head.extents[2];
  yMax = head.extents[3];
  zMin = head.extents[4];
  zMax = head.extents[5];
}

G4bool DicomPhantomZSliceHeader::CheckMaterialExists(const G4String& mateName) const
{
  for (const G4Material* material : *G4Material::GetMaterialTable()) {
    if (material != nullptr && material->GetName() == mateName) {
      return true;
    }
  }
  return false;
}

DicomPhantomZSliceHeader DicomPhantomZSliceHeader::operator+(
    const DicomPhantomZSliceHeader& rhs) const
{
  DicomPhantomZSliceHeader sum(*this);
  sum.Add(rhs, G4String());
  return sum;
}

void DicomPhantomZSliceHeader::operator+=(const DicomPhantomZSliceHeader& rhs)
{
  Add(rhs, G4String());
}

std::vector<G4String> DicomPhantomZSliceHeader::Add(const DicomPhantomZSliceHeader& rhs,
                                                    const G4String& sliceName)
{
  // Each check reports on its own; should the handler return, the merge goes
  // on and still yields a result.
  std::vector<G4String> misfits = CheckSameGrid(rhs, sliceName);
  CheckContiguousInZ(rhs, sliceName, misfits);
  *this = MergedWith(rhs, sliceName, misfits);
  return misfits;
}

std::vector<G4String> DicomPhantomZSliceHeader::AddLayers(const DicomPhantomZSliceHeader& rhs,
                                                          const G4String& sliceName)
{
  std::vector<G4String> misfits = CheckSameGrid(rhs, sliceName);
  const G4double lower = zMin;
  const G4double upper = zMax;
  *this = MergedWith(rhs, sliceName, misfits);
  zMin = lower;
  zMax = upper;
  return misfits;
}

std::vector<G4String> DicomPhantomZSliceHeader::CheckSameGrid(const DicomPhantomZSliceHeader& rhs,
                                                              const G4String& slice) const
{
  std::vector<G4String> misfits;
  CheckVoxelGridMatches(rhs, slice, misfits);
  CheckExtentsMatch(rhs, slice, misfits);
  CheckMaterialsMatch(rhs, slice, misfits);
  return misfits;
}

void DicomPhantomZSliceHeader::CheckVoxelGridMatches(const DicomPhantomZSliceHeader& rhs,
                                                     const G4String& slice,
                                                     std::vector<G4String>& misfits) const
{
  // Slices may differ in their number of voxels along Z.
  if (voxelsX != rhs.voxelsX || voxelsY != rhs.voxelsY) {
    G4ExceptionDescription description;
    description << Named(slice) << " has " << rhs.voxelsX << " x " << rhs.voxelsY
                << " voxels in X and Y, the phantom it is added to " << voxelsX << " x " << voxelsY;
    ReportMergeError(description, misfits, "Different number of voxels: ", "  X= ", voxelsX, " =? ",
                     rhs.voxelsX, "  Y=  ", voxelsY, " =? ", rhs.voxelsY, "  Z=  ", voxelsZ, " =? ",
                     rhs.voxelsZ);
  }
}

void DicomPhantomZSliceHeader::CheckExtentsMatch(const DicomPhantomZSliceHeader& rhs,
                                                 const G4String& slice,
                                                 std::vector<G4String>& misfits) const
{
  // Exact comparison: slices of one series share their X-Y grid bit for bit.
  if (xMin != rhs.xMin || xMax != rhs.xMax || yMin != rhs.yMin || yMax != rhs.yMax) {
    // Every digit: bounds that differ in the last bit must not read alike.
    G4ExceptionDescription description;
    description << std::setprecision(std::numeric_limits<G4double>::max_digits10) << Named(slice)
                << " spans X " << rhs.xMin << " to " << rhs.xMax << " and Y " << rhs.yMin << " to "
                << rhs.yMax << ", the phantom it is added to X " << xMin << " to " << xMax
                << " and Y " << yMin << " to " << yMax;
    ReportMergeError(description, misfits, "Different extensions: ", "  Xmin= ", xMin, " =? ",
                     rhs.xMin, "  Xmax= ", xMax, " =? ", rhs.xMax, "  Ymin= ", yMin, " =? ",
                     rhs.yMin, "  Ymax= ", yMax, " =? ", rhs.yMax);
  }
}

void DicomPhantomZSliceHeader::CheckMaterialsMatch(const DicomPhantomZSliceHeader& rhs,
                                                   const G4String& slice,
                                                   std::vector<G4String>& misfits) const
{
  if (materialNames.size() != rhs.materialNames.size()) {
    G4ExceptionDescription description;
    description << Named(slice) << " has " << rhs.materialNames.size()
                << " materials, the phantom it is added to " << materialNames.size();
    ReportMergeError(description, misfits, "Different number of materials: ", materialNames.size(),
                     " =? ", rhs.materialNames.size());
  }
  const std::size_t common = std::min(materialNames.size(), rhs.materialNames.size());
  for (std::size_t ii = 0; ii < common; ++ii) {
    if (materialNames[ii] != rhs.materialNames[ii]) {
      G4ExceptionDescription description;
      description << "material " << ii << " of " << Named(slice) << " is " << rhs.materialNames[ii]
                  << ", that of the phantom it is added to " << materialNames[ii];
      ReportMergeError(description, misfits, "Different material number ", ii, " : ",
                       materialNames[ii], " =? ", rhs.materialNames[ii]);
    }
  }
}

void DicomPhantomZSliceHeader::CheckContiguousInZ(const DicomPhantomZSliceHeader& rhs,
                                                  const G4String& slice,
                                                  std::vector<G4String>& misfits) const
{
  // Written as "within tolerance" so that a bound that is not a number fails.
  const G4double tolerance = G4GeometryTolerance::GetInstance()->GetRadialTolerance();
  const G4bool rhsBelow = std::fabs(zMin - rhs.zMax) <= tolerance;
  const G4bool rhsAbove = std::fabs(zMax - rhs.zMin) <= tolerance;
  if (!rhsBelow && !rhsAbove) {
    G4ExceptionDescription description;
    description << Named(slice) << " spans Z " << rhs.zMin << " to " << rhs.zMax
                << " and touches neither end of the phantom it is added to, Z " << zMin << " to "
                << zMax;
    ReportMergeError(description, misfits, "Slices are not contiguous in Z ", "  Zmin= ", zMin,
                     " & ", rhs.zMin, "  Zmax= ", zMax, " & ", rhs.zMax);
  }
}

DicomPhantomZSliceHeader DicomPhantomZSliceHeader::MergedWith(const DicomPhantomZSliceHeader& rhs,
                                                              const G4String& slice,
                                                              std::vector<G4String>& misfits) const
{
  DicomPhantomZSliceHeader result(*this);
  if (rhs.zMin < zMin) {
    result.zMin = rhs.zMin;
  }
  if (rhs.zMax > zMax) {
    result.zMax = rhs.zMax;
  }
  // Summed in a wider type: a total beyond the 32-bit range is reported and
  // held at the limit instead of overflowing.
  const long long totalZ = static_cast<long long>(voxelsZ) + rhs.voxelsZ;
  const long long maxZ = std::numeric_limits<G4int>::max();
  const long long minZ = std::numeric_limits<G4int>::min();
  if (totalZ > maxZ || totalZ < minZ) {
    G4ExceptionDescription description;
    description << Named(slice) << " adds " << rhs.voxelsZ << " voxels in Z to the " << voxelsZ
                << " of the phantom it is added to: the sum is beyond the 32-bit range";
    ReportMergeError(description, misfits, "Number of voxels in Z out of range: ", voxelsZ, " + ",
                     rhs.voxelsZ);
  }
  result.voxelsZ = static_cast<G4int>(std::clamp(totalZ, minZ, maxZ));
  return result;
}
