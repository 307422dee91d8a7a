// Reads the index attributes of one slice with the library's own DICOM
// reader (DicomHandler), so that the index sees each file exactly as the
// conversion will.
#ifndef DICOMSLICEREADER_HH
#define DICOMSLICEREADER_HH

#include <optional>
#include <string>

#include "SeriesIndex.hh"

// A SliceReader for WriteSeriesIndex. The converter's own reports about the
// file are collected, not passed on: a fatal one becomes `problem`.
std::optional<SliceAttributes> ReadSliceWithDicomHandler(const std::string& path,
                                                         std::string& problem);

#endif
