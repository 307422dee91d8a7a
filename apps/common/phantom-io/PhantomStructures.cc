#include "PhantomStructures.hh"

#include <cstdint>
#include <utility>

#include "DicomVoxelPhantom.hh"

namespace
{
// Keeps nothing but the head and the sidecar of a phantom file.
class HeadOnly : public DicomVoxelVisitor
{
 public:
  void Voxel(std::uint16_t /*materialIndex*/, float /*density*/) override {}
};
}  // namespace

std::optional<PhantomStructures> ReadPhantomStructures(const std::string& phantomPath,
                                                       const std::string& structuresPath,
                                                       const std::string& option,
                                                       std::string& problem)
{
  HeadOnly head;
  const std::optional<DicomVoxelPhantom> placed =
      VisitDicomVoxelPhantom(phantomPath, phantomPath, head);
  const std::optional<DicomStructureGrid> grid =
      placed ? DicomStructureGridOf(*placed) : std::nullopt;
  if (!grid) {
    problem = option + " needs the phantom's patient frame, from the sidecar beside " + phantomPath;
    return std::nullopt;
  }
  DicomStructureSetReading reading = ReadDicomStructureSet(structuresPath, structuresPath);
  problem = reading.set ? DicomStructureFrameMismatch(*reading.set,
                                                      placed->patientFrame->frameOfReferenceUID)
                        : reading.problem;
  if (!problem.empty()) {
    return std::nullopt;
  }
  return PhantomStructures{*grid, std::move(*reading.set)};
}
