// The old place of io/DicomNumberFormat.hh, kept for the sources that still include it
// from here (DicomIntersectVolume.cc); new code includes "io/DicomNumberFormat.hh".
#ifndef DicomNumberFormatForward_h
#define DicomNumberFormatForward_h 1

#include "io/DicomNumberFormat.hh"

#endif
