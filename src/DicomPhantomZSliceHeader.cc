#include "DicomPhantomZSliceHeader.hh"
