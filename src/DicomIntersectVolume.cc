#include "DicomIntersectVolume.hh"
