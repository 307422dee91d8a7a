#ifndef DicomIntersectVolume_h
#define DicomIntersectVolume_h 1
#include "globals.hh"
#endif
