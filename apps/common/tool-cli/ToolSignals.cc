#include "ToolSignals.hh"

#include "DicomOutputCleanup.hh"
#include "io/DicomTemporaryFiles.hh"

void InstallOutputCleanup()
{
  // The library's files in progress, then the tool's own (whose cleanup goes
  // on to the library's).
  InstallDicomOutputCleanup();
  DicomTemporaryFiles::InstallSignalCleanup();
}
