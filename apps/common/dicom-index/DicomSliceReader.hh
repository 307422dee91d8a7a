// Reads the index attributes of one slice with the library's own DICOM
// reader (DicomHandler), so that the index sees each file exactly as the
// conversion will.
#ifndef DICOMSLICEREADER_HH
#define DICOMSLICEREADER_HH

#include <optional>
#include <string>

#include "SeriesIndex.hh"

// A SliceReader for WriteSeriesIndex. The converter's own reports about the
// file (which name it `fileName`) are collected, not passed on: a fatal one
// becomes `problem`.
std::optional<SliceAttributes> ReadSliceWithDicomHandler(const std::string& path,
                                                         const std::string& fileName,
                                                         std::string& problem);

#endif
