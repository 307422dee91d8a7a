// --override and --outside applied to every phantom pair a conversion wrote
// (OverrideDicomPhantom), with a line per override saying what it gave and
// to how many voxels, summed over the pairs; and the masks of the ROIs
// beside every pair.
#ifndef OVERRIDEPHANTOMS_HH
#define OVERRIDEPHANTOMS_HH

#include <cstdint>
#include <string>
#include <vector>

#include "DicomStructureOverride.hh"

struct OverrideTotals
{
  std::vector<std::uint64_t> voxels;  // per override
  std::uint64_t overridden = 0;       // voxels some override took
  std::vector<std::string> problems;  // a line per pair not rewritten
};

// `phantomNames`: the pairs by their names in `directory` (NAME of
// NAME.tvox). The lines go to G4cout unless `quiet`, the problems to G4cerr.
OverrideTotals OverridePhantoms(const std::string& directory,
                                const std::vector<std::string>& phantomNames,
                                const DicomStructureSet& set,
                                const std::vector<DicomStructureOverride>& overrides, bool quiet);

// Every ROI's mask beside every pair (WriteDicomStructureMasks): the lines
// of the pairs whose masks were not all written, also printed to G4cerr;
// a line on G4cout says what was written unless `quiet`.
std::vector<std::string> WriteMasks(const std::string& directory,
                                    const std::vector<std::string>& phantomNames,
                                    const DicomStructureSet& set, bool quiet);

#endif
