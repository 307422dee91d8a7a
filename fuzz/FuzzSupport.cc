#include "FuzzSupport.hh"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "G4ios.hh"

namespace fuzz
{
namespace
{
namespace fs = std::filesystem;

std::string& WorkDir()
{
  static std::string dir;
  return dir;
}

// The directory the fuzzer was started in, as an open descriptor: going
// back to it needs no path.
int& StartDirectory()
{
  static int descriptor = -1;
  return descriptor;
}

void ChangeDirectory(int result)
{
  if (result != 0) {
    std::perror("fuzz: can't change the working directory");
    std::abort();
  }
}

void RemoveWorkDirectory()
{
  std::error_code ignored;
  fs::remove_all(WorkDir(), ignored);
  close(StartDirectory());
}
}  // namespace

G4bool ContinuingExceptionHandler::Notify(const char*, const char*, G4ExceptionSeverity,
                                          const char*)
{
  return false;
}

void SetUpFuzzing(const char* targetName)
{
  // Constructing a handler installs it; it lives as long as the process.
  static ContinuingExceptionHandler handler;
  const char* verbose = std::getenv("FUZZ_VERBOSE");
  if (verbose == nullptr || std::string(verbose) != "1") {
    // A stream without a buffer drops what it is given.
    G4cout.rdbuf(nullptr);
    G4cerr.rdbuf(nullptr);
  }
  std::string pattern =
      (fs::temp_directory_path() / (std::string(targetName) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("fuzz: can't make a working directory");
    std::abort();
  }
  WorkDir() = pattern;
  StartDirectory() = open(".", O_RDONLY | O_DIRECTORY);
  if (StartDirectory() < 0) {
    std::perror("fuzz: can't open the start directory");
    std::abort();
  }
  std::atexit(RemoveWorkDirectory);
}

InWorkDirectory::InWorkDirectory()
{
  ChangeDirectory(chdir(WorkDir().c_str()));
}

InWorkDirectory::~InWorkDirectory()
{
  ChangeDirectory(fchdir(StartDirectory()));
}

void WriteFile(const std::string& name, std::string_view bytes)
{
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
  WriteFile(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

void RemoveFilesExcept(std::initializer_list<std::string_view> keep)
{
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(WorkDir(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) {
      fs::remove_all(entry.path(), ignored);
    }
  }
}

void Fault(const char* what)
{
  std::fprintf(stderr, "fuzz: FAULT: %s\n", what);
  std::abort();
}
}  // namespace fuzz
