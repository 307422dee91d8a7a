// Runs a program the way a user does, through the shell, and keeps what it
// wrote and how it ended.
#ifndef PROGRAMRUN_HH
#define PROGRAMRUN_HH

#include <filesystem>
#include <string>

struct ProgramRun
{
  // Ended through exit rather than by a signal: the shell reports a command
  // killed by signal n as status 128 + n, and the statuses the tools choose
  // are all below 128 except the library's own exit(-10), which shows as 246.
  bool exited = false;
  int status = -1;  // -1 when the shell itself did not end through exit
  std::string out;
  std::string err;
};

// Runs a shell command line in `directory`. Standard output and error go to
// files outside that folder, so that the program sees only what the test put
// there.
ProgramRun RunCommandLine(const std::filesystem::path& directory, const std::string& commandLine);

#endif
