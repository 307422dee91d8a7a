// Reads the index attributes of one slice with the library's own slice
// reader, the one DicomHandler reads with, so that the index sees each file
// as the conversion will: it stops at Pixel Data (the pixels are not read,
// only the element's length checked against the image), and a file the
// conversion would skip or stop at (one that can't be framed) is left out
// with the reason.
#ifndef DICOMSLICEREADER_HH
#define DICOMSLICEREADER_HH

#include <string>

#include "SeriesIndex.hh"

// A SliceReader for WriteSeriesIndex. The reader's own reports about the
// file (which name it `fileName`) are collected, not passed on: the reason a
// file is left out becomes the read's `problem`. A data set that ends without
// Pixel Data and has no Rows (a DICOMDIR, a structured report) holds no
// image; one with Rows that ends early is a slice cut short.
SliceRead ReadSliceWithDicomHandler(const std::string& path, const std::string& fileName);

#endif
