// What dicom-intersect says on its own behalf: the prefix of its lines and
// the exit statuses it ends with.
#ifndef INTERSECTHOST_HH
#define INTERSECTHOST_HH

#include <vector>

// Every line the host writes itself starts with this text.
constexpr const char* kHostPrefix = "dicom-intersect: ";

enum class ExitStatus : int
{
  Success = 0,
  UsageError = 2,       // unknown option, missing PHANTOM.tvox, an option without its value
  PhantomUnusable = 3,  // the phantom file can't be read or doesn't describe a usable phantom
  PlacementFailed = 4,  // a --place solid could not be made or placed
  MacroUnreadable = 5,  // the -m file can't be read
  CommandFailed = 6     // a command was unknown, refused, or made a fatal report
};

struct ExitStatusInfo
{
  ExitStatus status;
  const char* meaning;
};

// The statuses with a short meaning each, in ascending order (for --help).
const std::vector<ExitStatusInfo>& ExitStatusTable();

int ExitCode(ExitStatus status);

#endif
