#include "dicom/codec/DicomCodecGuard.hh"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>

#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// What the child leaves for the parent ahead of the pixels. `state` is set
// last, so a child that ended before setting it crashed or was killed.
struct Outcome
{
  enum State : int
  {
    kRunning = 0,
    kDecoded = 1,
    kRefused = 2
  };
  volatile int state;
  char why[500];
};

// An anonymous MAP_SHARED mapping: the one place the child's writes reach the
// parent.
class SharedBuffer
{
 public:
  explicit SharedBuffer(std::size_t size)
      : size_(size),
        start_(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))
  {
  }
  ~SharedBuffer()
  {
    if (Valid()) {
      munmap(start_, size_);
    }
  }
  SharedBuffer(const SharedBuffer&) = delete;
  SharedBuffer& operator=(const SharedBuffer&) = delete;

  G4bool Valid() const { return start_ != MAP_FAILED; }
  Outcome& Header() const { return *static_cast<Outcome*>(start_); }
  unsigned char* Pixels() const { return static_cast<unsigned char*>(start_) + sizeof(Outcome); }

 private:
  std::size_t size_;
  void* start_;
};

class Descriptor
{
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor()
  {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The child, killed and reaped on every way out of the parent's function that
// has not reaped it already: no zombie and no stray decode outlive it.
class Child
{
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child()
  {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      Reap(status);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }

  // Waits for the child's end. False when it can't be known (a host that
  // ignores SIGCHLD has its children reaped by the kernel: ECHILD).
  G4bool Reap(int& status)
  {
    pid_t got = -1;
    do {
      got = waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    pid_ = -1;
    return got > 0;
  }

  void Kill() const { kill(pid_, SIGKILL); }

 private:
  pid_t pid_;
};

// The child's whole life: the decode, its result in the shared buffer, _exit.
[[noreturn]] void RunChild(const SharedBuffer& buffer, pid_t parent,
                           const DicomCodecGuard::Work& work)
{
  // The parent's handlers (which remove its temporary files) are not the
  // child's: a signal ends the child alone.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    std::signal(signal, SIG_DFL);
  }
  // A parent that dies takes its child along, even one stuck in the codec.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) {
    _exit(1);
  }
  Outcome& outcome = buffer.Header();
  std::string why;
  G4bool decoded = false;
  try {
    decoded = work(buffer.Pixels(), why);
  }
  catch (const std::exception& error) {
    why = error.what();
  }
  catch (...) {
    why = "the codec threw";
  }
  const std::size_t length = std::min(why.size(), sizeof(outcome.why) - 1);
  std::memcpy(outcome.why, why.data(), length);
  outcome.why[length] = '\0';
  outcome.state = decoded ? Outcome::kDecoded : Outcome::kRefused;
  _exit(0);
}

// Waits until the child has ended or the limit is reached; true if it ended.
// poll on a pidfd wakes at the child's end; a signal to the parent
// (EINTR) resumes the wait with the time left.
G4bool EndsWithin(const Child& child, std::chrono::milliseconds limit)
{
  const Descriptor pidfd(static_cast<int>(syscall(SYS_pidfd_open, child.Pid(), 0)));
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return false;
    }
    if (pidfd.Get() < 0) {
      // No pidfds (a kernel before 5.3): the child is looked at every 2 ms.
      int status = 0;
      const pid_t got = waitpid(child.Pid(), &status, WNOHANG | WNOWAIT);
      if (got != 0) {
        return true;
      }
      usleep(2000);
      continue;
    }
    struct pollfd watch = {pidfd.Get(), POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      return true;
    }
  }
}

std::string SecondsText(std::chrono::milliseconds limit)
{
  std::ostringstream text;
  text << static_cast<double>(limit.count()) / 1000.0 << " s";
  return text.str();
}

// Why a child that left no result ended.
std::string AbnormalEnd(G4bool reaped, int status)
{
  std::ostringstream text;
  if (reaped && WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    text << "the codec ended abnormally (signal " << signal << ", " << strsignal(signal) << ")";
  }
  else {
    text << "the codec ended without a result";
  }
  return text.str();
}
}  // namespace

namespace DicomCodecGuard
{
std::chrono::milliseconds LimitFor(std::size_t streamBytes)
{
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  return std::chrono::milliseconds(5000 + 1000 * static_cast<long long>(streamBytes / kMiB));
}

G4bool Run(std::size_t bytes, std::chrono::milliseconds limit, const Work& work,
           std::vector<unsigned char>& out, std::string& why)
{
  const SharedBuffer buffer(sizeof(Outcome) + bytes);
  if (!buffer.Valid()) {
    why = std::string("no memory could be shared with the codec's process: ") + strerror(errno);
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    why = std::string("the codec's process could not be started: ") + strerror(errno);
    return false;
  }
  if (pid == 0) {
    RunChild(buffer, parent, work);
  }
  Child child(pid);
  const G4bool ended = EndsWithin(child, limit);
  if (!ended) {
    child.Kill();
  }
  int status = 0;
  const G4bool reaped = child.Reap(status);
  const Outcome& outcome = buffer.Header();
  if (!ended) {
    why = "the codec did not finish within " + SecondsText(limit);
    return false;
  }
  if (outcome.state == Outcome::kRunning) {
    why = AbnormalEnd(reaped, status);
    return false;
  }
  if (outcome.state == Outcome::kRefused) {
    why = outcome.why;
    return false;
  }
  out.assign(buffer.Pixels(), buffer.Pixels() + bytes);
  return true;
}
}  // namespace DicomCodecGuard
