#include "ConvertFolder.hh"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/DicomFolder.hh"

std::error_code FolderError(const std::string& directory)
{
  struct stat status = {};
  if (stat(directory.c_str(), &status) != 0) {
    return {errno, std::generic_category()};
  }
  if (!S_ISDIR(status.st_mode)) {
    return std::make_error_code(std::errc::not_a_directory);
  }
  // Entering a directory takes the right to search it, for the effective user.
  if (faccessat(AT_FDCWD, directory.c_str(), X_OK, AT_EACCESS) != 0) {
    return {errno, std::generic_category()};
  }
  return {};
}

std::string AbsoluteFolderName(const std::string& directory)
{
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::canonical(directory, error);
  return error ? directory : absolute.string();
}

std::string NameInFolder(const std::string& directory, const std::string& path)
{
  const std::string prefix = DicomPathIn(directory, "");
  if (!prefix.empty() && path.compare(0, prefix.size(), prefix) == 0) {
    return path.substr(prefix.size());
  }
  return path;
}
