// The figures of a phantom file (its head and its per-material statistics)
// without its voxels in memory: the library's reader hands each voxel to the
// statistics as it reads it (VisitDicomVoxelPhantom), so that the memory
// taken does not depend on the phantom's size. The reports and checks are
// the reader's, the figures ComputeStatistics's of the phantom it reads.
#ifndef PHANTOMFIGURES_HH
#define PHANTOMFIGURES_HH

#include <optional>
#include <string>

#include "DicomVoxelPhantom.hh"
#include "PhantomStatistics.hh"

struct PhantomFigures
{
  // The phantom's head (with a sub-phantom's unplaced rows), no voxels.
  DicomVoxelPhantom phantom;
  PhantomStatistics statistics;
};

// How the tools read phantom files: with the head's extents, as they have
// always shown them (phantom-preview reads the sidecar itself, for the
// slices' names and the patient orientation).
DicomVoxelReadOptions ToolReadOptions();

// A phantom file read into memory as the tools read it, the reports naming
// it `fileName`.
std::optional<DicomVoxelPhantom> ReadToolPhantom(const std::string& path,
                                                 const std::string& fileName);
// The same, the reports naming it by its path.
std::optional<DicomVoxelPhantom> ReadToolPhantom(const std::string& path);

// Reports naming the file `fileName`.
std::optional<PhantomFigures> ReadPhantomFigures(const std::string& path,
                                                 const std::string& fileName);

#endif
