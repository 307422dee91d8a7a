#include "io/DicomTemporaryFiles.hh"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <limits.h>
#include <signal.h>
#include <unistd.h>

namespace
{
struct Entry
{
  // Set once the path is complete, cleared before it is reused: the signal
  // handler reads only entries that are set.
  std::atomic<bool> inUse{false};
  char path[PATH_MAX];
  int descriptor = -1;
  int error = 0;
};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flags");

Entry entries[DicomTemporaryFiles::kCapacity];

// The signals whose action removes the files in the table.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

bool IsEntry(int entry)
{
  return entry >= 0 && entry < DicomTemporaryFiles::kCapacity && entries[entry].inUse.load();
}

// The absolute form of `path` into `out` (PATH_MAX bytes); false when it
// doesn't fit.
bool AbsolutePath(const std::string& path, char* out)
{
  std::size_t length = 0;
  if (path.empty() || path.front() != '/') {
    if (getcwd(out, PATH_MAX) == nullptr) {
      return false;
    }
    length = std::strlen(out);
    out[length++] = '/';
  }
  if (length + path.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(out + length, path.c_str(), path.size() + 1);
  return true;
}

void RemoveAllAtExit()
{
  DicomTemporaryFiles::RemoveAll();
}

// The actions the cleanup replaced, by signal number: a handler installed
// before (another copy of this table's, a host's) still runs after it.
struct sigaction actionsBefore[NSIG];

extern "C" void RemoveAndEndBySignal(int signal)
{
  const int savedErrno = errno;
  DicomTemporaryFiles::RemoveAll();
  // The signal raised again goes to the action it had before: by default it
  // ends the process as the first one would have. It is blocked while this
  // handler runs, and delivered when it returns.
  sigaction(signal, &actionsBefore[signal], nullptr);
  errno = savedErrno;
  raise(signal);
}
}  // namespace

namespace DicomTemporaryFiles
{
int Enter(const std::string& path, int descriptor)
{
  // A fatal report may end the process with std::exit in the middle of a
  // write: the files of that write go then.
  static const bool removedAtExit = std::atexit(RemoveAllAtExit) == 0;
  static_cast<void>(removedAtExit);
  for (int entry = 0; entry < kCapacity; ++entry) {
    Entry& slot = entries[entry];
    if (slot.inUse.load()) {
      continue;
    }
    if (!AbsolutePath(path, slot.path)) {
      return -1;
    }
    slot.descriptor = descriptor;
    slot.error = 0;
    slot.inUse.store(true);
    return entry;
  }
  errno = EMFILE;
  return -1;
}

void Leave(int entry)
{
  if (IsEntry(entry)) {
    entries[entry].inUse.store(false);
  }
}

void ForgetDescriptor(int entry)
{
  if (IsEntry(entry)) {
    entries[entry].descriptor = -1;
  }
}

void NoteError(int descriptor, int error)
{
  if (descriptor < 0) {
    return;
  }
  for (Entry& entry : entries) {
    if (entry.inUse.load() && entry.descriptor == descriptor) {
      if (entry.error == 0) {
        entry.error = error != 0 ? error : EIO;
      }
      return;
    }
  }
}

int ErrorOf(int entry)
{
  return IsEntry(entry) ? entries[entry].error : 0;
}

void RemoveAll() noexcept
{
  for (Entry& entry : entries) {
    if (entry.inUse.load()) {
      unlink(entry.path);
    }
  }
}

void InstallSignalCleanup()
{
  for (const int signal : kCleanupSignals) {
    struct sigaction current;
    // A signal the process was started to ignore (nohup) stays ignored, and
    // one whose action is this cleanup already keeps it.
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN ||
        current.sa_handler == RemoveAndEndBySignal) {
      continue;
    }
    actionsBefore[signal] = current;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveAndEndBySignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

CleanupSignalsHeld::CleanupSignalsHeld()
{
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kCleanupSignals) {
    sigaddset(&held, signal);
  }
  pthread_sigmask(SIG_BLOCK, &held, &before);
}

CleanupSignalsHeld::~CleanupSignalsHeld()
{
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
}  // namespace DicomTemporaryFiles
