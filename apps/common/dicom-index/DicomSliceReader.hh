// Reads the index attributes of one slice as the conversion sees the file
// (InspectDicomSlice, DicomSliceInspection.hh): a file the conversion would
// skip or stop at is left out with the reason.
#ifndef DICOMSLICEREADER_HH
#define DICOMSLICEREADER_HH

#include <string>

#include "SeriesIndex.hh"

// A SliceReader for WriteSeriesIndex.
SliceRead ReadSliceWithDicomHandler(const std::string& path, const std::string& fileName);

#endif
