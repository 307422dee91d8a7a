#include "ToolSignals.hh"

#include "io/DicomTemporaryFiles.hh"

void InstallOutputCleanup()
{
  DicomTemporaryFiles::InstallSignalCleanup();
}
