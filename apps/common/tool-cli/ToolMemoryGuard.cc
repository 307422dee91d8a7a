#include "ToolMemoryGuard.hh"

#include <exception>
#include <new>
#include <stdexcept>

#include "ToolReportLine.hh"
#include "globals.hh"

namespace
{
int ReportOutOfMemory(const std::string& tool, const std::exception& failure, int status)
{
  const std::string why =
      std::string("there is not enough memory to go on (") + failure.what() + "): the tool stops";
  G4cout << std::flush;
  G4cerr << FormatReport(tool, tool.c_str(), "Out of memory", FatalException, why.c_str())
         << G4endl;
  return status;
}
}  // namespace

int RunWithMemoryGuard(const std::string& tool, int status, const std::function<int()>& work)
{
  try {
    return work();
  }
  catch (const std::bad_alloc& failure) {
    return ReportOutOfMemory(tool, failure, status);
  }
  catch (const std::length_error& failure) {
    return ReportOutOfMemory(tool, failure, status);
  }
}
