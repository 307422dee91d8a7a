#include "ToolSignals.hh"

#include <csignal>

#include "DicomOutputCleanup.hh"
#include "io/DicomTemporaryFiles.hh"

void InstallOutputCleanup()
{
  // The library's files in progress, then the tool's own (whose cleanup goes
  // on to the library's).
  InstallDicomOutputCleanup();
  DicomTemporaryFiles::InstallSignalCleanup();
  std::signal(SIGXFSZ, SIG_IGN);
}
