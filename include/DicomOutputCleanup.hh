// The files a conversion or an intersection command writes are made under
// temporary names and take their final names when complete. A host that may
// be interrupted calls InstallDicomOutputCleanup() once at start: SIGINT,
// SIGTERM and SIGHUP then remove the library's files in progress and go on
// to the action the signal had before (by default, ending the process by
// that signal, so that its exit status says so). A signal the process was
// started to ignore stays ignored; the final names keep what they held.
#ifndef DicomOutputCleanup_h
#define DicomOutputCleanup_h 1

#include "DicomPhantomExport.hh"

DICOM_PHANTOM_API void InstallDicomOutputCleanup();

#endif
