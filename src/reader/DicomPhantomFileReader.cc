#include "reader/DicomPhantomFileReader.hh"

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <utility>

#include "reader/DicomBinaryPhantomReader.hh"
#include "reader/DicomTextPhantomReader.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"
#include "sidecar/DicomSidecar.hh"

namespace
{
constexpr const char* kOrigin = DicomOrigin::kReadVoxelPhantom;
constexpr const char* kAxes[] = {"X", "Y", "Z"};

// How far a value written with 6 significant digits (the text head) may lie
// from the value it stands for.
G4double TextRounding(G4double value)
{
  if (value == 0.) {
    return 0.;
  }
  return 0.5 * std::pow(10., std::floor(std::log10(std::fabs(value))) - 5);
}

// The same for a value stored as a float (the binary head), computed in
// double on the way: one unit in the last place.
G4double FloatRounding(G4double value)
{
  return std::fabs(value) * std::ldexp(1., -23);
}

// The head's extents beside the sidecar's, in the frame the head uses (the
// merged binary head is centred on 0): a warning names each value that
// differs by more than its rounding.
void WarnAboutDisagreement(const std::string& fileName, const std::array<G4double, 6>& head,
                           std::array<G4double, 6> sidecar, bool binary, bool centred)
{
  std::ostringstream differences;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (centred) {
      const G4double half = (sidecar[2 * axis + 1] - sidecar[2 * axis]) / 2;
      sidecar[2 * axis] = -half;
      sidecar[2 * axis + 1] = half;
    }
    for (std::size_t end = 0; end < 2; ++end) {
      const std::size_t i = 2 * axis + end;
      const G4double rounding = binary ? FloatRounding(sidecar[i]) : TextRounding(sidecar[i]);
      // The head's own rounding, and a little for the arithmetic behind it.
      if (std::fabs(head[i] - sidecar[i]) > rounding * (1 + 1e-6) + 1e-12) {
        differences.precision(17);
        differences << " " << kAxes[axis] << (end == 0 ? " minimum " : " maximum ") << head[i]
                    << " in the head, " << sidecar[i] << " in the sidecar;";
      }
    }
  }
  if (!differences.str().empty()) {
    DicomReport::Issue(kOrigin, "Sidecar disagrees with head", JustWarning,
                       (fileName +
                        ": the sidecar's extents differ from the head's beyond its "
                        "rounding:" +
                        differences.str() + " the sidecar's are used")
                           .c_str());
  }
}

std::string SidecarPath(const std::string& path)
{
  return std::filesystem::path(path).replace_extension(".json").string();
}

// Takes the sidecar beside the phantom file, when there is one that fits:
// its full-precision extents (the text head's frame, real Z) and its patient
// frame. One that can't be used, or whose voxel counts differ from the
// head's, is a warning and leaves the head's extents.
void ApplySidecar(const std::string& path, const std::string& fileName, bool binary, bool centred,
                  DicomVoxelPhantom& phantom)
{
  const std::string sidecarPath = SidecarPath(path);
  const std::string sidecarName = SidecarPath(fileName);
  std::string problem;
  const std::optional<DicomSidecar::ReadBack> sidecar = DicomSidecar::Read(sidecarPath, problem);
  if (!sidecar) {
    if (!problem.empty()) {
      DicomReport::Issue(kOrigin, "Sidecar not used", JustWarning,
                         (sidecarName + ": " + problem + "; the head's extents are used").c_str());
    }
    return;
  }
  const std::array<std::size_t, 3> counts = {phantom.voxelsX, phantom.voxelsY, phantom.voxelsZ};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (sidecar->voxels[axis] < 0 ||
        static_cast<std::size_t>(sidecar->voxels[axis]) != counts[axis]) {
      std::ostringstream message;
      message << sidecarName << ": it gives " << sidecar->voxels[axis] << " voxels along "
              << kAxes[axis] << " where " << fileName << " has " << counts[axis]
              << "; the head's extents are used";
      DicomReport::Issue(kOrigin, "Sidecar not used", JustWarning, message.str().c_str());
      return;
    }
  }
  const std::array<G4double, 6> head = {phantom.xMin, phantom.xMax, phantom.yMin,
                                        phantom.yMax, phantom.zMin, phantom.zMax};
  WarnAboutDisagreement(fileName, head, sidecar->extents, binary, centred);
  phantom.xMin = sidecar->extents[0];
  phantom.xMax = sidecar->extents[1];
  phantom.yMin = sidecar->extents[2];
  phantom.yMax = sidecar->extents[3];
  phantom.zMin = sidecar->extents[4];
  phantom.zMax = sidecar->extents[5];
  phantom.patientFrame = sidecar->frame;
}

bool HasExtension(const std::string& path, const char* extension)
{
  return std::filesystem::path(path).extension() == extension;
}

}  // namespace

std::optional<DicomVoxelPhantom> ReadDicomPhantomFile(const std::string& path,
                                                      const std::string& fileName,
                                                      DicomVoxelVisitor* visitor,
                                                      const DicomVoxelReadOptions& options)
{
  if (HasExtension(path, ".tvoxb") && !options.textPhantomOnly) {
    std::optional<DicomBinaryPhantom> read = ReadDicomBinaryPhantom(path, fileName, visitor);
    if (!read) {
      return std::nullopt;
    }
    if (options.useSidecar) {
      ApplySidecar(path, fileName, true, read->centred, read->phantom);
    }
    return std::move(read->phantom);
  }
  const bool layoutByName = !options.textPhantomOnly;
  std::optional<DicomVoxelPhantom> phantom =
      visitor ? VisitDicomTextPhantom(path, fileName, *visitor, layoutByName)
              : ReadDicomTextPhantom(path, fileName, layoutByName);
  if (phantom && !phantom->subPhantom && options.useSidecar) {
    ApplySidecar(path, fileName, false, false, *phantom);
  }
  return phantom;
}
