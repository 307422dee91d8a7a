#include "DicomPhantomZSliceHeader.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "G4GeometryTolerance.hh"
#include "G4Material.hh"
#include "G4MaterialTable.hh"
#include "report/DicomReport.hh"

namespace
{
const char* const kReaderOrigin = "DicomPhantomZSliceHeader::DicomPhantomZSliceHeader";
const char* const kMergeOrigin = "DicomPhantomZSliceHeader::operator+";
const char* const kMergeErrorPrefix =
    "DicomPhantomZSliceHeader error adding two slice headers: !!! ";

// Extracts one value into target. The target changes only on success: a
// failed extraction may store 0 or a clamped value, which must not stand in
// for a value that was never read.
template <typename T>
G4bool Extract(std::istream& fin, T& target)
{
  T value{};
  if (!(fin >> value)) {
    return false;
  }
  target = value;
  return true;
}

// Reads the listed values in order, stopping at the first that fails; what
// names that value for the report.
template <typename T, std::size_t N>
G4bool ExtractAll(std::istream& fin, const std::array<std::pair<T*, const char*>, N>& targets)
{
  for (const auto& [target, what] : targets) {
    if (!Extract(fin, *target)) {
      G4ExceptionDescription message;
      message << "The phantom head ends early or holds a word that is not a number where " << what
              << " was expected; reading stopped there and the values not read are "
              << "left at zero";
      DicomReport::Issue(kReaderOrigin, "Error", JustWarning, message);
      return false;
    }
  }
  return true;
}

// One merge mismatch: a line on G4cerr, written straight to it so that the
// host's number format applies, then the report.
template <typename... Parts>
void ReportMergeError(const Parts&... parts)
{
  G4cerr << kMergeErrorPrefix;
  (G4cerr << ... << parts);
  G4cerr << G4endl;
  DicomReport::Issue(kMergeOrigin, "Error", FatalException, "");
}
}  // namespace

DicomPhantomZSliceHeader::DicomPhantomZSliceHeader(std::ifstream& fin)
{
  // Each step reads only when the previous one read everything it needed.
  if (ReadMaterials(fin) && ReadVoxelCounts(fin)) {
    ReadExtents(fin);
  }
}

G4bool DicomPhantomZSliceHeader::ReadMaterials(std::istream& fin)
{
  G4int nMaterials = 0;
  if (!ExtractAll<G4int, 1>(fin, {{{&nMaterials, "the number of materials"}}})) {
    return false;
  }
  G4cout << " DicomPhantomZSliceHeader reading number of materials " << nMaterials << G4endl;

  for (G4int ii = 0; ii < nMaterials; ++ii) {
    // The index word is only echoed: a material's index is its position.
    G4String indexWord;
    G4String name;
    if (!(fin >> indexWord >> name)) {
      G4ExceptionDescription message;
      message << "The phantom head ends before the index and name of material " << ii << " of "
              << nMaterials << "; reading stopped there and the values not read are left at zero";
      DicomReport::Issue(kReaderOrigin, "Error", JustWarning, message);
      return false;
    }
    G4cout << " DicomPhantomZSliceHeader reading material " << ii << " : " << indexWord << "  "
           << name << G4endl;
    if (!CheckMaterialExists(name)) {
      DicomReport::Issue(kReaderOrigin,
                         "A material is found in file that is not built in the C++ code",
                         FatalErrorInArgument, name.c_str());
    }
    materialNames.push_back(name);
  }
  return true;
}

G4bool DicomPhantomZSliceHeader::ReadVoxelCounts(std::istream& fin)
{
  if (!ExtractAll<G4int, 3>(fin, {{{&voxelsX, "the number of voxels in X"},
                                   {&voxelsY, "the number of voxels in Y"},
                                   {&voxelsZ, "the number of voxels in Z"}}})) {
    return false;
  }
  G4cout << " Number of voxels " << voxelsX << " " << voxelsY << " " << voxelsZ << G4endl;
  return true;
}

G4bool DicomPhantomZSliceHeader::ReadExtents(std::istream& fin)
{
  // The file pairs the bounds per axis, minimum first.
  if (!ExtractAll<G4double, 6>(fin, {{{&xMin, "the X minimum"},
                                      {&xMax, "the X maximum"},
                                      {&yMin, "the Y minimum"},
                                      {&yMax, "the Y maximum"},
                                      {&zMin, "the Z minimum"},
                                      {&zMax, "the Z maximum"}}})) {
    return false;
  }
  G4cout << " Extension in X " << xMin << " " << xMax << G4endl;
  G4cout << " Extension in Y " << yMin << " " << yMax << G4endl;
  G4cout << " Extension in Z " << zMin << " " << zMax << G4endl;
  return true;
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
  // Each check reports on its own; should the handler return, the merge goes
  // on and still yields a result.
  CheckVoxelGridMatches(rhs);
  CheckExtentsMatch(rhs);
  CheckMaterialsMatch(rhs);
  CheckContiguousInZ(rhs);
  return MergedWith(rhs);
}

void DicomPhantomZSliceHeader::operator+=(const DicomPhantomZSliceHeader& rhs)
{
  *this = *this + rhs;
}

void DicomPhantomZSliceHeader::CheckVoxelGridMatches(const DicomPhantomZSliceHeader& rhs) const
{
  // Slices may differ in their number of voxels along Z.
  if (voxelsX != rhs.voxelsX || voxelsY != rhs.voxelsY) {
    ReportMergeError("Different number of voxels: ", "  X= ", voxelsX, " =? ", rhs.voxelsX,
                     "  Y=  ", voxelsY, " =? ", rhs.voxelsY, "  Z=  ", voxelsZ, " =? ",
                     rhs.voxelsZ);
  }
}

void DicomPhantomZSliceHeader::CheckExtentsMatch(const DicomPhantomZSliceHeader& rhs) const
{
  // Exact comparison: slices of one series share their X-Y grid bit for bit.
  if (xMin != rhs.xMin || xMax != rhs.xMax || yMin != rhs.yMin || yMax != rhs.yMax) {
    ReportMergeError("Different extensions: ", "  Xmin= ", xMin, " =? ", rhs.xMin, "  Xmax= ", xMax,
                     " =? ", rhs.xMax, "  Ymin= ", yMin, " =? ", rhs.yMin, "  Ymax= ", yMax, " =? ",
                     rhs.yMax);
  }
}

void DicomPhantomZSliceHeader::CheckMaterialsMatch(const DicomPhantomZSliceHeader& rhs) const
{
  if (materialNames.size() != rhs.materialNames.size()) {
    ReportMergeError("Different number of materials: ", materialNames.size(), " =? ",
                     rhs.materialNames.size());
  }
  const std::size_t common = std::min(materialNames.size(), rhs.materialNames.size());
  for (std::size_t ii = 0; ii < common; ++ii) {
    if (materialNames[ii] != rhs.materialNames[ii]) {
      ReportMergeError("Different material number ", ii, " : ", materialNames[ii], " =? ",
                       rhs.materialNames[ii]);
    }
  }
}

void DicomPhantomZSliceHeader::CheckContiguousInZ(const DicomPhantomZSliceHeader& rhs) const
{
  // Written as "within tolerance" so that a bound that is not a number fails.
  const G4double tolerance = G4GeometryTolerance::GetInstance()->GetRadialTolerance();
  const G4bool rhsBelow = std::fabs(zMin - rhs.zMax) <= tolerance;
  const G4bool rhsAbove = std::fabs(zMax - rhs.zMin) <= tolerance;
  if (!rhsBelow && !rhsAbove) {
    ReportMergeError("Slices are not contiguous in Z ", "  Zmin= ", zMin, " & ", rhs.zMin,
                     "  Zmax= ", zMax, " & ", rhs.zMax);
  }
}

DicomPhantomZSliceHeader DicomPhantomZSliceHeader::MergedWith(
    const DicomPhantomZSliceHeader& rhs) const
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
    ReportMergeError("Number of voxels in Z out of range: ", voxelsZ, " + ", rhs.voxelsZ);
  }
  result.voxelsZ = static_cast<G4int>(std::clamp(totalZ, minZ, maxZ));
  return result;
}
