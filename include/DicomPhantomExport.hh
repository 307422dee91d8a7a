// DICOM_PHANTOM_API marks what the shared library exports: its public
// classes and functions. The library is built with hidden visibility, so
// that everything else in it (the readers, writers and reports behind the
// public classes, and the GDCM, zlib and JSON code linked in) stays out of
// its dynamic symbol table and can't be reached, or clash, from a host.
#ifndef DicomPhantomExport_h
#define DicomPhantomExport_h 1

#if defined(__GNUC__) || defined(__clang__)
#define DICOM_PHANTOM_API __attribute__((visibility("default")))
#else
#define DICOM_PHANTOM_API
#endif

#endif
