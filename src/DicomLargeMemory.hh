// The old place of io/DicomLargeMemory.hh, kept for the sources that still include it
// from here (DicomIntersectVolume.cc); new code includes "io/DicomLargeMemory.hh".
#ifndef DicomLargeMemoryForward_h
#define DicomLargeMemoryForward_h 1

#include "io/DicomLargeMemory.hh"

#endif
