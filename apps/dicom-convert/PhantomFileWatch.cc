#include "PhantomFileWatch.hh"

#include <fstream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
const char* const kTextPhantomExtension = ".tvox";
const char* const kMergedTextPhantom = "ALL.tvox";
}  // namespace

std::vector<std::string> ListedSliceNames(const std::string& driverFile)
{
  std::ifstream in(driverFile);
  std::string compression;
  long long count = 0;
  std::vector<std::string> names;
  if (!(in >> compression >> count)) {
    return names;
  }
  std::string name;
  for (long long i = 0; i < count && in >> name; ++i) {
    names.push_back(name);
  }
  return names;
}

PhantomFileWatch::PhantomFileWatch(const std::string& driverFile)
{
  std::vector<std::string> paths;
  for (const std::string& name : ListedSliceNames(driverFile)) {
    paths.push_back(name + kTextPhantomExtension);
  }
  paths.push_back(kMergedTextPhantom);
  // A name listed twice is written twice but previewed once.
  std::set<std::string> seen;
  for (const std::string& path : paths) {
    if (seen.insert(path).second) {
      files.push_back({path, ModificationTime(path)});
    }
  }
}

std::vector<std::string> PhantomFileWatch::WrittenFiles() const
{
  std::vector<std::string> written;
  for (const WatchedFile& file : files) {
    const std::optional<fs::file_time_type> now = ModificationTime(file.path);
    if (now && now != file.before) {
      written.push_back(file.path);
    }
  }
  return written;
}

std::optional<fs::file_time_type> PhantomFileWatch::ModificationTime(const std::string& path)
{
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  if (error) {
    return std::nullopt;
  }
  return time;
}
