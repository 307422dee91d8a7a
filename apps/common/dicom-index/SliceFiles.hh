// The files of a folder that may be slices, and the names "Data.dat" lists
// them by. The converter opens NAME.dcm for each listed NAME, so a slice file
// named otherwise (as PACS exports name them: by number or by UID) is listed
// only through a NAME.dcm symbolic link beside it, which --link makes.
#ifndef SLICEFILES_HH
#define SLICEFILES_HH

#include <filesystem>
#include <string>
#include <vector>

#include "SeriesIndex.hh"

// The regular files of `folder`, sorted by name: not those of its
// sub-folders, nor names starting with a dot (temporary and hidden files),
// nor a file that a NAME.dcm beside it already stands for (a link made by an
// earlier --link). A .dcm file whose name "Data.dat" can't list (white space,
// longer than the converter reads) is left out with a warning.
std::vector<std::filesystem::path> FindFolderFiles(const std::filesystem::path& folder,
                                                   std::vector<std::string>& warnings);

// Whether the converter can open the file under a listed name as it is.
bool HasDicomName(const std::filesystem::path& file);

// The slices that "Data.dat" can list, each under the name the converter
// opens with ".dcm". Slices named otherwise get a NAME.dcm link with `link`;
// without it they are left out, and a warning counts them and says how to
// use them.
std::vector<SliceAttributes> ListableSlices(std::vector<SliceAttributes> slices,
                                            const std::filesystem::path& folder, bool link,
                                            std::vector<std::string>& warnings);

#endif
