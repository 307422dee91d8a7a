#include "IntersectHost.hh"

const std::vector<ExitStatusInfo>& ExitStatusTable()
{
  static const std::vector<ExitStatusInfo> table = {
      {ExitStatus::Success, "every command succeeded"},
      {ExitStatus::UsageError, "wrong command line"},
      {ExitStatus::PhantomUnusable, "the phantom file can't be read or used"},
      {ExitStatus::PlacementFailed, "a --place solid could not be made"},
      {ExitStatus::MacroUnreadable, "the macro file can't be read"},
      {ExitStatus::CommandFailed, "a command was unknown, refused or failed"}};
  return table;
}

int ExitCode(ExitStatus status)
{
  return static_cast<int>(status);
}
