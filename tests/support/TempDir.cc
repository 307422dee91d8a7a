#include "TempDir.hh"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix)
{
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "can't make folder " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir()
{
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempDir::Clear() const
{
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    fs::remove_all(entry.path());
  }
}

CurrentDirectory::CurrentDirectory(const fs::path& directory) : previous_(fs::current_path())
{
  fs::current_path(directory);
}

CurrentDirectory::~CurrentDirectory()
{
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

std::string CurrentTestFolderName()
{
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      info != nullptr ? std::string(info->test_suite_name()) + "_" + info->name() : "no_test";
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}
