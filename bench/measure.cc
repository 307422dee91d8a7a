// bench-measure: runs a command and reports its wall-clock time and the peak
// resident memory of the process, from the kernel's accounting of the child
// (getrusage through wait4). /usr/bin/time gives the elapsed time in
// hundredths of a second only, too coarse for runs of a fraction of a second.
//
//   bench-measure REPORT_FILE COMMAND [ARGS...]
//
// REPORT_FILE receives one line "<seconds> <peak KiB> <exit status>"; the
// command's own output goes where bench-measure's goes. The exit status of
// bench-measure is the command's (128 + signal when a signal ended it).
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int kUsageError = 2;
constexpr int kCannotRun = 127;

int ExitStatusOf(int waitStatus)
{
  if (WIFEXITED(waitStatus)) {
    return WEXITSTATUS(waitStatus);
  }
  return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : kCannotRun;
}

bool WriteReport(const char* path, double seconds, long peakKiB, int status)
{
  FILE* report = std::fopen(path, "w");
  if (report == nullptr) {
    std::fprintf(stderr, "bench-measure: can't write %s: %s\n", path, std::strerror(errno));
    return false;
  }
  std::fprintf(report, "%.6f %ld %d\n", seconds, peakKiB, status);
  return std::fclose(report) == 0;
}
}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench-measure REPORT_FILE COMMAND [ARGS...]\n");
    return kUsageError;
  }
  std::vector<char*> command(argv + 2, argv + argc);
  command.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "bench-measure: fork failed: %s\n", std::strerror(errno));
    return kCannotRun;
  }
  if (child == 0) {
    execvp(command[0], command.data());
    std::fprintf(stderr, "bench-measure: can't run %s: %s\n", command[0], std::strerror(errno));
    _exit(kCannotRun);
  }
  int waitStatus = 0;
  rusage usage{};
  while (wait4(child, &waitStatus, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "bench-measure: wait failed: %s\n", std::strerror(errno));
      return kCannotRun;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const int status = ExitStatusOf(waitStatus);
  // ru_maxrss is in KiB on Linux.
  if (!WriteReport(argv[1], elapsed.count(), usage.ru_maxrss, status)) {
    return kCannotRun;
  }
  return status;
}
