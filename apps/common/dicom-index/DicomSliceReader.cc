#include "DicomSliceReader.hh"

#include <string>

#include "DicomSliceInspection.hh"

SliceRead ReadSliceWithDicomHandler(const std::string& path, const std::string& fileName)
{
  const DicomSliceInspection inspection = InspectDicomSlice(path, fileName);
  SliceRead read;
  read.kind = inspection.kind;
  read.problem = inspection.problem;
  static_cast<DicomSliceSummary&>(read.attributes) = inspection.attributes;
  return read;
}
