#include "SmallFileSystem.hh"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace
{
const char* const kFillerName = ".filler";
}

SmallFileSystem::SmallFileSystem(std::filesystem::path folder, std::size_t bytes)
    : folder_(std::move(folder))
{
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = geteuid() == 0 && mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
  if (mounted_) {
    umount2(folder_.c_str(), MNT_DETACH);
  }
}

// Written until the space runs out, then cut back by the bytes to leave.
void SmallFileSystem::FillLeaving(std::size_t leftBytes) const
{
  const std::string path = (folder_ / kFillerName).string();
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) {
    return;
  }
  const std::vector<char> block(4096, 'f');
  off_t size = 0;
  for (;;) {
    const ssize_t written = write(file, block.data(), block.size());
    if (written <= 0) {
      break;
    }
    size += written;
  }
  const off_t left = static_cast<off_t>(leftBytes);
  static_cast<void>(ftruncate(file, size > left ? size - left : 0));
  close(file);
}

void SmallFileSystem::MakeReadOnly() const
{
  if (mounted_) {
    mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
  }
}
