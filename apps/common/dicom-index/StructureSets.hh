// The RT Structure Sets of a folder that belong to the series the index
// picked, for the user to see which a conversion will use: those that name
// the series among their referenced series, or are drawn in its frame of
// reference. Each is listed with its ROIs; one drawn in another frame than
// the series' is listed as refused, naming both frames. A conversion with
// `--structures auto` uses the one structure set listed; with several the
// user names one (`dicom-index --structures FILE` lists that one alone).
#ifndef STRUCTURESETS_HH
#define STRUCTURESETS_HH

#include <filesystem>
#include <string>
#include <vector>

#include "DicomStructureSet.hh"

struct SliceAttributes;

// A file of the folder that says it is a structure set, read or refused.
struct FolderStructureSet
{
  std::string fileName;
  DicomStructureSetReading reading;
};

// Reads `path` as a structure set; false when the file does not say it is one.
bool ReadFolderStructureSet(const std::filesystem::path& path, const std::string& shownPath,
                            std::vector<FolderStructureSet>& sets);

// The structure sets of `sets` that can be used with the series whose
// first slice is `series` (`asked` alone when it names one), the warnings
// about those of the series that can't, and why `asked` can't be used.
struct UsableStructureSets
{
  std::vector<const DicomStructureSet*> sets;
  std::vector<std::string> warnings;
  std::string problem;
};
UsableStructureSets ChooseUsableStructureSets(const std::vector<FolderStructureSet>& sets,
                                              const SliceAttributes& series,
                                              const std::string& asked);

struct StructureSetListing
{
  std::vector<std::string> lines;     // what the index prints
  std::vector<std::string> warnings;  // structure sets of the series that can't be used
  std::string problem;                // the structure set asked for is none of the series'
};

// The listing for the series `slices` (its first slice's UIDs); `asked`
// names the one structure set the user picked (empty: all of them).
StructureSetListing ListStructureSets(const std::vector<FolderStructureSet>& sets,
                                      const std::vector<SliceAttributes>& slices,
                                      const std::string& asked);

#endif
