// The figures of a phantom file (its head and its per-material statistics)
// without its voxels in memory: a large text phantom is read as a stream,
// its material-index block once to check it and find where the densities
// start, then both blocks side by side, so that the memory taken does not
// depend on the phantom's size. A sub-phantom file is read as two streams of
// lines, its index lines once to check them and find where the densities
// start, then beside the density lines; it keeps its unplaced rows, but no
// grid. The reports, checks and figures are those of ReadPhantomFile and
// ComputeStatistics. ReadPhantomFile reads text phantoms through the same
// stream, into their voxels.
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

// A text phantom file read into `phantom` through the same stream of words,
// its voxels (8 bytes each) and never its whole text in memory: Read,
// Refused (reported as ReadTextPhantom reports), or NotStreamed: a file to
// be read whole (not a regular file, one that can't be opened, or with
// `byContent` a sub-phantom's body that the first bytes read don't hold).
enum class StreamedRead
{
  Read,
  Refused,
  NotStreamed
};
StreamedRead ReadTextPhantomStreamed(const std::string& path, const std::string& fileName,
                                     bool byContent, TextPhantom& phantom);

#endif
