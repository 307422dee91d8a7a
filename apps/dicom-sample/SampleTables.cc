#include "SampleTables.hh"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

#include "SeriesIndex.hh"
#include "driver/DicomCalibrationFile.hh"

const std::vector<CalibrationPoint>& SampleCalibration()
{
  static const std::vector<CalibrationPoint> points = {
      {-5000, 0.0}, {-1000, 0.00121}, {-700, 0.3},  {-100, 0.93}, {0, 1.0},    {40, 1.04},
      {100, 1.09},  {300, 1.19},      {1400, 1.85}, {3000, 2.9},  {3072, 2.95}};
  return points;
}

std::string SampleSliceName(int slice, int slices)
{
  const int width = static_cast<int>(std::to_string(slices).size());
  std::string number = std::to_string(slice + 1);
  const int padding = (width < 3 ? 3 : width) - static_cast<int>(number.size());
  return "slice" + std::string(padding > 0 ? padding : 0, '0') + number;
}

std::string DataDatText(int slices)
{
  std::vector<SliceAttributes> listed(static_cast<std::size_t>(slices));
  for (int slice = 0; slice < slices; ++slice) {
    listed[static_cast<std::size_t>(slice)].name = SampleSliceName(slice, slices);
  }
  // The sample uses the material section that dicom-index writes by default
  // for its calibration, which ends at bone.
  double densest = 0.;
  for (const CalibrationPoint& point : SampleCalibration()) {
    densest = std::max(densest, point.density);
  }
  return DataFileText(listed, 1, DefaultMaterials(densest));
}

std::string CalibrationText()
{
  std::vector<std::pair<G4double, G4double>> points;
  for (const CalibrationPoint& point : SampleCalibration()) {
    points.emplace_back(point.ctNumber, point.density);
  }
  std::ostringstream text;
  DicomCalibrationFile::Write(text, points);
  return text.str();
}
