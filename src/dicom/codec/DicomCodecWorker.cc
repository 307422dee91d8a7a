#include "dicom/codec/DicomCodecWorker.hh"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <dirent.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/DicomTemporaryFiles.hh"

namespace
{
// What leads each result on the socket.
struct ReplyHeader
{
  std::int32_t done;
  std::uint32_t whyBytes;
  std::uint64_t outBytes;
};

enum class Transfer
{
  Complete,
  TimedOut,
  Broken
};

// Blocking writes (the child's, and the parent's to an idle child that is
// reading); MSG_NOSIGNAL: a closed peer is an error, not a SIGPIPE.
G4bool WriteAll(int socket, const void* data, std::size_t size)
{
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = send(socket, at, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    at += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Reads exactly `size` bytes; with a deadline, waits for each part no
// longer than until then (a signal to the waiting process resumes the wait).
Transfer ReadAll(int socket, void* data, std::size_t size,
                 const DicomCodecWorker::Clock::time_point* deadline)
{
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    if (deadline != nullptr) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            *deadline - DicomCodecWorker::Clock::now())
                            .count();
      struct pollfd watch = {socket, POLLIN, 0};
      const int ready =
          poll(&watch, 1, static_cast<int>(std::clamp<long long>(left + 1, 0, 60000)));
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      if (ready == 0) {
        if (left <= 0) {
          return Transfer::TimedOut;
        }
        continue;
      }
    }
    const ssize_t got = recv(socket, at, size, 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return Transfer::Broken;
    }
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return Transfer::Complete;
}

// The child keeps its socket and the standard three: the parent's other
// descriptors (another worker's socket above all, whose end the parent
// watches for) are not held open by it.
void CloseAllBut(int keep)
{
  const auto close = [](unsigned int first, unsigned int last) {
    return first > last || close_range(first, last, 0) == 0;
  };
  if (close(3, static_cast<unsigned int>(keep) - 1) && close(keep + 1, ~0U)) {
    return;
  }
  // No close_range (a kernel before 5.9): the open descriptors are listed.
  DIR* const listing = opendir("/proc/self/fd");
  if (listing == nullptr) {
    return;
  }
  std::vector<int> open;
  while (const dirent* entry = readdir(listing)) {
    const int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != keep && fd != dirfd(listing)) {
      open.push_back(fd);
    }
  }
  closedir(listing);
  for (const int fd : open) {
    ::close(fd);
  }
}

// The child's whole life: a result for each request, until the socket
// closes.
[[noreturn]] void Serve(int socket, pid_t parent, const DicomCodecWorker::Work& work)
{
  // The parent's handlers are not the child's: its clean-up handlers
  // (which remove its temporary files) and its crash handlers (a host's
  // backtrace printer, a fuzzer's crash report) would act for the parent in
  // a child whose codec aborts or faults. Every such signal ends the child
  // alone, which the parent reads as that slice's failure.
  for (const int signal :
       {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    std::signal(signal, SIG_DFL);
  }
  // The clean-up signals were held across the fork (see Start): with the
  // parent's handlers gone, one that came meanwhile ends the child alone.
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&held, signal);
  }
  pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
  // A parent that dies takes its child along, even one stuck in the codec.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) {
    _exit(1);
  }
  CloseAllBut(socket);
  std::vector<char> request;
  std::vector<unsigned char> out;
  std::string why;
  for (;;) {
    std::uint64_t length = 0;
    if (ReadAll(socket, &length, sizeof length, nullptr) != Transfer::Complete) {
      _exit(0);
    }
    request.resize(length);
    if (ReadAll(socket, request.data(), request.size(), nullptr) != Transfer::Complete) {
      _exit(0);
    }
    out.clear();
    why.clear();
    G4bool done = false;
    try {
      done = work(request, out, why);
    }
    catch (const std::exception& error) {
      why = error.what();
    }
    catch (...) {
      why = "the codec threw";
    }
    if (done) {
      why.clear();
    }
    else {
      out.clear();
    }
    const ReplyHeader header{done ? 1 : 0, static_cast<std::uint32_t>(why.size()), out.size()};
    if (!WriteAll(socket, &header, sizeof header) || !WriteAll(socket, why.data(), why.size()) ||
        !WriteAll(socket, out.data(), out.size())) {
      _exit(0);
    }
  }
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

std::unique_ptr<DicomCodecWorker> DicomCodecWorker::Start(const Work& work, std::string& why)
{
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    why = std::string("the codec's process could not be started: ") + strerror(errno);
    return nullptr;
  }
  const pid_t parent = getpid();
  // Until the child has dropped the parent's handlers, a SIGINT to the
  // process group would run them in the child too, removing the parent's
  // files in progress: the clean-up signals wait until then (in the parent,
  // until the fork is done).
  const DicomTemporaryFiles::CleanupSignalsHeld held;
  const pid_t pid = fork();
  if (pid < 0) {
    why = std::string("the codec's process could not be started: ") + strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return nullptr;
  }
  if (pid == 0) {
    close(ends[0]);
    Serve(ends[1], parent, work);
  }
  close(ends[1]);
  return std::unique_ptr<DicomCodecWorker>(new DicomCodecWorker(pid, ends[0]));
}

DicomCodecWorker::~DicomCodecWorker()
{
  Stop();
  close(socket_);
}

G4bool DicomCodecWorker::Send(const std::vector<char>& request)
{
  const std::uint64_t length = request.size();
  return pid_ > 0 && WriteAll(socket_, &length, sizeof length) &&
         WriteAll(socket_, request.data(), request.size());
}

DicomCodecWorker::Reply DicomCodecWorker::Receive(Clock::time_point deadline,
                                                  std::vector<unsigned char>& out, std::string& why)
{
  ReplyHeader header{};
  Transfer got = ReadAll(socket_, &header, sizeof header, &deadline);
  if (got == Transfer::Complete) {
    why.resize(header.whyBytes);
    got = ReadAll(socket_, why.data(), why.size(), &deadline);
  }
  if (got == Transfer::Complete) {
    out.resize(header.outBytes);
    got = ReadAll(socket_, out.data(), out.size(), &deadline);
  }
  if (got == Transfer::TimedOut) {
    return Reply::TimedOut;
  }
  if (got == Transfer::Broken) {
    Stop(&why);
    return Reply::Ended;
  }
  return header.done != 0 ? Reply::Done : Reply::Refused;
}

void DicomCodecWorker::Kill() const
{
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
  }
}

void DicomCodecWorker::Stop(std::string* why)
{
  if (pid_ <= 0) {
    return;
  }
  kill(pid_, SIGKILL);
  int status = 0;
  pid_t got = -1;
  do {
    got = waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  // A host that ignores SIGCHLD has its children reaped by the kernel
  // (ECHILD): how the child ended is then unknown.
  if (why != nullptr) {
    *why = AbnormalEnd(got > 0, status);
  }
  pid_ = -1;
}
