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
// A slot is taken by one thread (free to filling, by compare-and-swap), so
// that two threads never share one; it is read by the signal handler, any
// thread's, only while it is in use. Every field is atomic: a thread that
// enters a file while another's slot is read by a handler races with
// nothing.
enum SlotState : int
{
  kFree,
  kFilling,
  kInUse
};

struct Entry
{
  std::atomic<int> state{kFree};
  // Counts the paths the slot has held: a handler that read a path checks
  // that the slot did not change while it read.
  std::atomic<unsigned> generation{0};
  std::atomic<char> path[PATH_MAX];
  std::atomic<int> descriptor{-1};
  std::atomic<int> error{0};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<char>::is_always_lock_free &&
                  std::atomic<unsigned>::is_always_lock_free,
              "the signal handler reads the slots");

Entry entries[DicomTemporaryFiles::kCapacity];

// The signals whose action removes the files in the table.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

bool IsEntry(int entry)
{
  return entry >= 0 && entry < DicomTemporaryFiles::kCapacity &&
         entries[entry].state.load(std::memory_order_acquire) == kInUse;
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

// Fills a slot this thread has taken.
void Fill(Entry& slot, const char* path, int descriptor)
{
  for (std::size_t i = 0;; ++i) {
    slot.path[i].store(path[i], std::memory_order_relaxed);
    if (path[i] == '\0') {
      break;
    }
  }
  slot.descriptor.store(descriptor, std::memory_order_relaxed);
  slot.error.store(0, std::memory_order_relaxed);
  slot.generation.fetch_add(1, std::memory_order_relaxed);
  slot.state.store(kInUse, std::memory_order_release);
}

// Removes the file of a slot in use; async-signal-safe. The path is copied
// first and used only when the slot held it all along.
void RemoveFileOf(const Entry& slot)
{
  if (slot.state.load(std::memory_order_acquire) != kInUse) {
    return;
  }
  const unsigned generation = slot.generation.load(std::memory_order_acquire);
  char path[PATH_MAX];
  for (std::size_t i = 0; i < PATH_MAX; ++i) {
    path[i] = slot.path[i].load(std::memory_order_relaxed);
    if (path[i] == '\0') {
      break;
    }
  }
  path[PATH_MAX - 1] = '\0';
  std::atomic_thread_fence(std::memory_order_acquire);
  if (slot.state.load(std::memory_order_relaxed) == kInUse &&
      slot.generation.load(std::memory_order_relaxed) == generation) {
    unlink(path);
  }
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
  char absolute[PATH_MAX];
  if (!AbsolutePath(path, absolute)) {
    return -1;
  }
  for (int entry = 0; entry < kCapacity; ++entry) {
    Entry& slot = entries[entry];
    int expected = kFree;
    if (slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      Fill(slot, absolute, descriptor);
      return entry;
    }
  }
  errno = EMFILE;
  return -1;
}

void Leave(int entry)
{
  if (IsEntry(entry)) {
    entries[entry].state.store(kFree, std::memory_order_release);
  }
}

void ForgetDescriptor(int entry)
{
  if (IsEntry(entry)) {
    entries[entry].descriptor.store(-1, std::memory_order_relaxed);
  }
}

void NoteError(int descriptor, int error)
{
  if (descriptor < 0) {
    return;
  }
  for (Entry& entry : entries) {
    if (entry.state.load(std::memory_order_acquire) == kInUse &&
        entry.descriptor.load(std::memory_order_relaxed) == descriptor) {
      int none = 0;
      entry.error.compare_exchange_strong(none, error != 0 ? error : EIO);
      return;
    }
  }
}

int ErrorOf(int entry)
{
  return IsEntry(entry) ? entries[entry].error.load() : 0;
}

void RemoveAll() noexcept
{
  for (const Entry& entry : entries) {
    RemoveFileOf(entry);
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
