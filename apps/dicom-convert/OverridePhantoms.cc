/*
 * Runs the override and mask writers over a list of phantom pairs, one pair at a time, and sums up
 * what they report. A pair with a problem adds a line to the returned problems, printed to G4cerr
 * at once, and the loop goes on with the next pair. The totals follow on G4cout after the loop,
 * unless quiet.
 */
#include "OverridePhantoms.hh"

#include <numeric>
#include <optional>
#include <sstream>

#include "G4ios.hh"
#include "HostOutput.hh"

namespace
{
// "--outside BODY=G4_AIR: 1234 voxels of G4_AIR at 0.00120479 g/cm3"
std::string OverrideLine(const DicomStructureOverride& one, std::uint64_t voxels,
                         const std::string& directory)
{
  // A density given with the override wins over the material's nominal one; with neither, the line
  // shows 0.
  const std::optional<double> density =
      one.density ? one.density : DicomNominalDensity(one.material, directory);
  std::ostringstream line;
  line << one.Text() << ": " << voxels << (voxels == 1 ? " voxel" : " voxels") << " of "
       << one.material << " at " << density.value_or(0.) << " g/cm3";
  return line.str();
}
}  // namespace

OverrideTotals OverridePhantoms(const std::string& directory,
                                const std::vector<std::string>& phantomNames,
                                const DicomStructureSet& set,
                                const std::vector<DicomStructureOverride>& overrides, bool quiet)
{
  OverrideTotals totals;
  // One zeroed counter per override, so index k means the same override in the counters, the
  // outcomes and the printed lines.
  totals.voxels.assign(overrides.size(), 0);
  for (const std::string& name : phantomNames) {
    const DicomOverrideOutcome outcome = OverrideDicomPhantom(directory, name, set, overrides);
    if (!outcome.problem.empty()) {
      totals.problems.push_back("the overrides of " + name +
                                " were not written: " + outcome.problem);
      G4cerr << kHostPrefix << totals.problems.back() << G4endl;
      // A pair with a problem adds nothing to the counts.
      continue;
    }
    for (std::size_t k = 0; k < overrides.size(); ++k) {
      totals.voxels[k] += outcome.voxels[k];
    }
  }
  // The 64-bit start value sets the width of the sum; a plain 0 would make it an int.
  totals.overridden = std::accumulate(totals.voxels.begin(), totals.voxels.end(), std::uint64_t{0});
  if (!quiet) {
    for (std::size_t k = 0; k < overrides.size(); ++k) {
      G4cout << kHostPrefix << OverrideLine(overrides[k], totals.voxels[k], directory) << G4endl;
    }
  }
  return totals;
}

std::vector<std::string> WriteMasks(const std::string& directory,
                                    const std::vector<std::string>& phantomNames,
                                    const DicomStructureSet& set, bool quiet)
{
  std::vector<std::string> problems;
  std::size_t written = 0;
  for (const std::string& name : phantomNames) {
    const DicomStructureMasksWritten masks = WriteDicomStructureMasks(directory, name, set);
    // Added before the problem is checked, so the masks of a partly written pair count too.
    written += masks.files.size();
    if (!masks.problem.empty()) {
      problems.push_back("the masks of " + name + " were not all written: " + masks.problem);
      G4cerr << kHostPrefix << problems.back() << G4endl;
    }
  }
  if (!quiet) {
    G4cout << kHostPrefix << written << " ROI masks of " << set.file
           << " written beside the phantom files (NAME.roiN.mha, N the ROI number)" << G4endl;
  }
  return problems;
}
