// The figures of a phantom file (its head and its per-material statistics)
// without its voxels in memory: a large text phantom is read as a stream,
// its material-index block once to check it and find where the densities
// start, then both blocks side by side, so that the memory taken does not
// depend on the phantom's size. A sub-phantom file is read whole. The
// reports, checks and figures are those of ReadPhantomFile and
// ComputeStatistics.
#ifndef PHANTOMFIGURES_HH
#define PHANTOMFIGURES_HH

#include <optional>
#include <string>

#include "PhantomStatistics.hh"
#include "TextPhantom.hh"

struct PhantomFigures
{
  // The phantom's head; the voxels of a sub-phantom, none of a text phantom.
  TextPhantom phantom;
  PhantomStatistics statistics;
};

// Reports as ReadPhantomFile's, naming the file `fileName`.
std::optional<PhantomFigures> ReadPhantomFigures(const std::string& path,
                                                 const std::string& fileName);

#endif
