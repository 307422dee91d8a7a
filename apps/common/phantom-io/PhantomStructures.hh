// The structure set a tool draws on a phantom file: the phantom's grid,
// placed by its sidecar's patient frame (its voxels are not kept), and the
// structure set read and checked against the sidecar's frame of reference.
#ifndef PHANTOMSTRUCTURES_HH
#define PHANTOMSTRUCTURES_HH

#include <optional>
#include <string>

#include "DicomStructureSet.hh"

struct PhantomStructures
{
  DicomStructureGrid grid;
  DicomStructureSet set;
};

// The structure set at `structuresPath` on the grid of the phantom at
// `phantomPath`; nothing, with `problem` saying why, when the phantom has no
// patient frame (the problem naming `option`, the one that asked for the
// set) or the set can't be read or lies in another frame.
std::optional<PhantomStructures> ReadPhantomStructures(const std::string& phantomPath,
                                                       const std::string& structuresPath,
                                                       const std::string& option,
                                                       std::string& problem);

#endif
