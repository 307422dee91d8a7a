// Temporary folders for tests: a fresh folder that goes away with everything
// in it, and a scope that works in a folder and goes back afterwards.
#ifndef TEMPDIR_HH
#define TEMPDIR_HH

#include <filesystem>
#include <string>

// A new folder "<prefix>XXXXXX" (unique ending) below the system's temporary
// folder, removed with its content when the object is destroyed. Throws
// std::system_error when the folder can't be made.
class TempDir
{
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Removes what the folder holds and keeps the folder.
  void Clear() const;

 private:
  std::filesystem::path path_;
};

// Makes a folder the current directory while the object lives.
class CurrentDirectory
{
 public:
  explicit CurrentDirectory(const std::filesystem::path& directory);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// "Suite_Test" of the running test, with the '/' of parameterised names made
// '_', so that it can be part of a folder name.
std::string CurrentTestFolderName();

#endif
