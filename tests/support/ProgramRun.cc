#include "ProgramRun.hh"

#include <sys/wait.h>

#include <cstdlib>

#include "TempDir.hh"
#include "TextFiles.hh"

ProgramRun RunCommandLine(const std::filesystem::path& directory, const std::string& commandLine)
{
  const TempDir captures("program-run-");
  const std::filesystem::path out = captures.Path() / "stdout.txt";
  const std::filesystem::path err = captures.Path() / "stderr.txt";
  const std::string line = "cd '" + directory.string() + "' && " + commandLine + " >'" +
                           out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(line.c_str());

  ProgramRun run;
  run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.exited = run.status >= 0 && (run.status < 128 || run.status == 246);
  run.out = ReadText(out);
  run.err = ReadText(err);
  return run;
}
