// Which text phantom files a conversion run wrote. The library does not list
// its outputs, so the host notes, before the run, the files that the run can
// write (NAME.tvox for every slice name of "Data.dat", and "ALL.tvox") with
// their modification times; afterwards the files that are new or changed are
// the run's. Files left by an earlier run and not rewritten are not counted.
#ifndef PHANTOMFILEWATCH_HH
#define PHANTOMFILEWATCH_HH

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class PhantomFileWatch
{
 public:
  // Reads the slice names of the driver file in the working directory.
  explicit PhantomFileWatch(const std::string& driverFile = "Data.dat");

  // The watched files that exist now and did not exist, or had another
  // modification time, when the watch was made: in "Data.dat" order, "ALL.tvox" last.
  std::vector<std::string> WrittenFiles() const;

 private:
  struct WatchedFile
  {
    std::string path;
    std::optional<std::filesystem::file_time_type> before;
  };

  static std::optional<std::filesystem::file_time_type> ModificationTime(const std::string& path);

  std::vector<WatchedFile> files;
};

// The slice names that "Data.dat" lists, read as the converter reads them:
// the first word is the compression, the second the slice count, then one
// word per slice. Fewer names when the file ends early; none when it is
// missing or its count is not a number.
std::vector<std::string> ListedSliceNames(const std::string& driverFile);

#endif
