#include "DicomOutputCleanup.hh"

#include "io/DicomTemporaryFiles.hh"

// Only the shared library defines this: a program that has its own copy of
// the output-file layer cleans its own files in progress and then these.
void InstallDicomOutputCleanup()
{
  DicomTemporaryFiles::InstallSignalCleanup();
}
