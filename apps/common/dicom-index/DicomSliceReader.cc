#include "DicomSliceReader.hh"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "DicomHandler.hh"
#include "SliceReportCollector.hh"

namespace
{
// A Slice Location no scanner writes (a kilometre below the table): preset
// before reading, it shows that the file holds no Slice Location.
const char* const kUnsetLocationText = "-999999999";
constexpr unsigned int kSliceLocationTag = 0x00201041;

struct FileCloser
{
  void operator()(std::FILE* file) const { std::fclose(file); }
};

template <typename T>
std::optional<T> IfPositive(T value)
{
  return value > 0 ? std::optional<T>(value) : std::nullopt;
}
}  // namespace

std::optional<SliceAttributes> ReadSliceWithDicomHandler(const std::string& path,
                                                         const std::string& fileName,
                                                         std::string& problem)
{
  SliceReportCollector reports;  // the converter's own reports become the index's warnings
  // A fresh converter per file: attributes carry over from slice to slice in
  // one converter, which would hide the ones a file lacks. It starts Rows,
  // Columns, Pixel Spacing and Slice Thickness at 0, which no valid file has.
  DicomHandler handler;
  handler.GetInformation(kSliceLocationTag, kUnsetLocationText);
  const double unsetLocation = handler.GetSliceLocation();
  reports.Clear();

  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    problem = std::string("it can't be opened: ") + std::strerror(errno);
    return std::nullopt;
  }
  const bool read = handler.ReadFile(file.get(), fileName);
  if (const SliceReportCollector::Report* fatal = reports.FirstFatal()) {
    problem = fatal->description;
    return std::nullopt;
  }
  if (!read) {
    problem = "it can't be read as a DICOM slice";
    return std::nullopt;
  }
  SliceAttributes slice;
  slice.rows = IfPositive<int>(handler.GetRows());
  slice.columns = IfPositive<int>(handler.GetColumns());
  slice.pixelSpacingX = IfPositive(handler.GetPixelSpacingX());
  slice.pixelSpacingY = IfPositive(handler.GetPixelSpacingY());
  slice.sliceThickness = IfPositive(handler.GetSliceThickness());
  if (handler.GetSliceLocation() != unsetLocation) {
    slice.sliceLocation = handler.GetSliceLocation();
  }
  return slice;
}
