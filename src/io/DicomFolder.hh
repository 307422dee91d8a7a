// The folder of a conversion run: where its driver file, calibration and
// slices are read and its phantom files written. The empty folder is the
// current directory, whose files are opened by their bare names, as they
// always were; reports and log lines name files by their names in the
// folder either way.
#ifndef DicomFolder_h
#define DicomFolder_h 1

#include <filesystem>
#include <string>

inline std::string DicomPathIn(const std::string& folder, const std::string& name)
{
  if (folder.empty()) {
    return name;
  }
  return (std::filesystem::path(folder) / name).string();
}

#endif
