// A small file system of its own (tmpfs) mounted on a folder for the length
// of a test, to make a disk that fills up or turns read-only. Mounting needs
// root: a test skips (GTEST_SKIP) where Mounted() is false.
#ifndef SMALLFILESYSTEM_HH
#define SMALLFILESYSTEM_HH

#include <cstddef>
#include <filesystem>

class SmallFileSystem
{
 public:
  // Mounts `bytes` of tmpfs on the folder (which must exist).
  SmallFileSystem(std::filesystem::path folder, std::size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  // Takes all space but `leftBytes` with a file of its own, so that the next
  // writes run out of space part way through.
  void FillLeaving(std::size_t leftBytes) const;
  // No file can be created, written or renamed from now on.
  void MakeReadOnly() const;

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

#endif
