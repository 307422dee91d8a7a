// dicom-sample: writes a small synthetic CT series (DICOM files, "Data.dat"
// and "CT2Density.dat") that dicom-convert turns into a phantom, and the RT
// Structure Set a planner would draw on it ("structures.dcm").
#include <array>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "DicomWriter.hh"
#include "SampleAnatomy.hh"
#include "SampleOptions.hh"
#include "SampleTables.hh"
#include "ToolExitStatus.hh"
#include "ToolSignals.hh"
#include "io/DicomOutputFile.hh"

namespace
{
constexpr const char* kPrefix = "dicom-sample: ";
constexpr const char* kStructureSetFile = "structures.dcm";
// A common scanner geometry: a 500 mm field of view on 512 pixels, 2.5 mm slices.
constexpr double kPixelSpacing = 0.9765625;
constexpr double kSliceThickness = 2.5;

// Slice locations step by the thickness and are centred on 0.
double SliceLocation(int slice, int slices)
{
  return slice * kSliceThickness - (slices - 1) * kSliceThickness / 2.0;
}

std::string SliceInstanceUID(int slice)
{
  return std::string(kWriterUidRoot) + ".2." + std::to_string(slice + 1);
}

CtSlice MakeSlice(const SampleOptions& options, int slice)
{
  const SeriesSize size{options.slices, options.rows, options.columns};
  CtSlice ct;
  ct.rows = static_cast<int16_t>(options.rows);
  ct.columns = static_cast<int16_t>(options.columns);
  // Row spacing, then column spacing: square pixels.
  ct.pixelSpacing = FormatDecimal(kPixelSpacing) + "\\" + FormatDecimal(kPixelSpacing);
  ct.sliceThickness = FormatDecimal(kSliceThickness);
  ct.sliceLocation = FormatDecimal(SliceLocation(slice, options.slices));
  ct.rescaleIntercept = std::to_string(kRescaleIntercept);
  ct.rescaleSlope = "1";
  ct.bitsAllocated = 16;
  ct.pixels16 = SampleSlicePixels(size, slice);
  ct.sopInstanceUID = SliceInstanceUID(slice);
  return ct;
}

// The patient-frame point (mm) of a normalised image point on a slice:
// the first pixel's centre is the origin of X and Y (Image Position 0\0).
std::array<double, 3> PatientPoint(const SampleOptions& options, int slice,
                                   const std::array<double, 2>& point)
{
  const auto pixel = [](double normalised, int count) {
    return (normalised * count + count - 1) / 2.0 * kPixelSpacing;
  };
  return {pixel(point[0], options.columns), pixel(point[1], options.rows),
          SliceLocation(slice, options.slices)};
}

// Every region's outlines on every slice that shows it, each contour naming
// the slice it was drawn on.
RtStructureSet MakeStructureSet(const SampleOptions& options)
{
  const SeriesSize size{options.slices, options.rows, options.columns};
  RtStructureSet set;
  for (int slice = 0; slice < options.slices; ++slice) {
    const std::vector<SampleRegion> regions = SampleRegions(size, slice);
    set.rois.resize(regions.size());
    for (std::size_t r = 0; r < regions.size(); ++r) {
      RtRoi& roi = set.rois[r];
      roi.number = static_cast<int>(r + 1);
      roi.name = regions[r].name;
      roi.interpretedType = regions[r].interpretedType;
      roi.colour = regions[r].colour;
      for (const auto& outline : regions[r].outlines) {
        RtContour contour;
        for (const auto& point : outline) {
          contour.points.push_back(PatientPoint(options, slice, point));
        }
        contour.imageInstanceUID = SliceInstanceUID(slice);
        roi.contours.push_back(std::move(contour));
      }
    }
  }
  return set;
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text)
{
  DicomOutputFile::TextFile file(path.string());
  file.Stream() << text;
  if (!file.Commit()) {
    throw std::runtime_error("can't write " + path.string() + ": " + file.Reason());
  }
}

void WriteSeries(const SampleOptions& options)
{
  const std::filesystem::path directory(options.directory);
  std::filesystem::create_directories(directory);
  for (int slice = 0; slice < options.slices; ++slice) {
    const std::string name = SampleSliceName(slice, options.slices) + ".dcm";
    WriteCtSlice((directory / name).string(), MakeSlice(options, slice), options.encoding);
  }
  WriteRtStructureSet((directory / kStructureSetFile).string(), MakeStructureSet(options),
                      options.encoding);
  WriteTextFile(directory / "Data.dat", DataDatText(options.slices));
  WriteTextFile(directory / "CT2Density.dat", CalibrationText());
}

void SayWhatWasWritten(const SampleOptions& options)
{
  std::cout << kPrefix << "wrote " << options.slices << " slices of " << options.rows << " x "
            << options.columns << " pixels (" << EncodingDescription(options.encoding) << "), "
            << kStructureSetFile << ", Data.dat and CT2Density.dat in " << options.directory
            << std::endl;
}
}  // namespace

int main(int argc, char** argv)
{
  InstallOutputCleanup();
  const ParsedSampleCommandLine parsed =
      ParseSampleArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::cerr << kPrefix << parsed.error << std::endl;
    return ExitCode(DicomSampleExit::UsageError);
  }
  if (parsed.options.help) {
    for (const std::string& line : SampleHelpLines()) {
      std::cout << kPrefix << line << '\n';
    }
    return ExitCode(DicomSampleExit::Success);
  }
  try {
    WriteSeries(parsed.options);
  }
  catch (const std::exception& error) {
    std::cerr << kPrefix << error.what() << std::endl;
    return ExitCode(DicomSampleExit::WriteFailed);
  }
  SayWhatWasWritten(parsed.options);
  return ExitCode(DicomSampleExit::Success);
}
