#include "DicomSliceReader.hh"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "SliceReportCollector.hh"
#include "dicom/DicomPixelReader.hh"
#include "dicom/DicomSliceReader.hh"
#include "io/DicomInputFile.hh"

namespace
{
template <typename T>
std::optional<T> IfPositive(std::optional<T> value)
{
  return value && *value > 0 ? value : std::nullopt;
}

// The index's attributes from those the file holds.
SliceAttributes IndexAttributesOf(const DicomSliceAttributes& read)
{
  SliceAttributes slice;
  slice.rows = IfPositive<int>(read.rows);
  slice.columns = IfPositive<int>(read.columns);
  if (read.pixelSpacing) {
    slice.pixelSpacingX = IfPositive<double>(read.pixelSpacing->x);
    slice.pixelSpacingY = IfPositive<double>(read.pixelSpacing->y);
  }
  slice.sliceThickness = IfPositive(read.sliceThickness);
  slice.sliceLocation = read.sliceLocation;
  return slice;
}
}  // namespace

std::optional<SliceAttributes> ReadSliceWithDicomHandler(const std::string& path,
                                                         const std::string& fileName,
                                                         std::string& problem)
{
  SliceReportCollector reports;  // the reader's own reports become the index's warnings
  const DicomCFile::Ptr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    problem = std::string("it can't be opened: ") + std::strerror(errno);
    return std::nullopt;
  }
  const DicomSliceReader::Result read = DicomSliceReader::Read(file.get());
  if (read.outcome != DicomSliceReader::Outcome::PixelData) {
    problem = DicomSliceReader::Describe(read, fileName);
    return std::nullopt;
  }
  // The pixels are not read; the Pixel Data element is checked as the
  // conversion checks it (the converter's defaults stand in for attributes
  // the file lacks, as they do in a conversion's first slice).
  const DicomSliceAttributes& attributes = read.attributes;
  const DicomPixelReader::Image image{attributes.rows.value_or(0),
                                      attributes.columns.value_or(0),
                                      attributes.bitsAllocated.value_or(0),
                                      read.framing.little,
                                      {}};
  if (!DicomPixelReader::CheckElement(file.get(), image, read.header.length,
                                      attributes.numberOfFrames, fileName)) {
    const SliceReportCollector::Report* fatal = reports.FirstFatal();
    problem = fatal != nullptr ? fatal->description : "its Pixel Data can't hold its image";
    return std::nullopt;
  }
  return IndexAttributesOf(attributes);
}
