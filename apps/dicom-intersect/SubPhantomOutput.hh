// Where the sub-phantom of each intersection command goes: the library's
// own name ("phantom.tvoxp" in the working folder) without --output; with
// --output NAME the library writes NAME (one intersection command) or NAME
// numbered per command, "ring.tvoxp" giving "ring-1.tvoxp", "ring-2.tvoxp",
// ... (several). Then the file is read back and its inside voxels summed up
// per material.
#ifndef SUBPHANTOMOUTPUT_HH
#define SUBPHANTOMOUTPUT_HH

#include <cstddef>
#include <string>
#include <vector>

#include "DicomVoxelPhantom.hh"
#include "PhantomStatistics.hh"

// Whether the command is one of the two intersection commands, each of
// which writes a sub-phantom.
bool IsIntersectionCommand(const std::string& command);

// The name of the sub-phantom of intersection command `number` (from 1) of
// `count`: `libraryName` without an --output name, the name itself for a
// single command, and otherwise the name with "-number" before its
// extension, the number padded with zeros to the width of `count` so that
// the files sort in command order.
std::string SubPhantomName(const std::string& output, std::size_t number, std::size_t count,
                           const std::string& libraryName);

// The lines saying how many voxels lie inside the solid, and their volume
// (cm3) and mass (g): the total, then one line per material holding any
// (and one for indices past the material list), each starting with the
// file's name; from the phantom's head and its statistics.
std::vector<std::string> InsideFigureLines(const std::string& name,
                                           const DicomVoxelPhantom& phantom,
                                           const PhantomStatistics& statistics);

#endif
