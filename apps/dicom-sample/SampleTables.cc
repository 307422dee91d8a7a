#include "SampleTables.hh"

#include <cstdio>
#include <sstream>

const std::vector<SampleMaterial>& SampleMaterials()
{
  static const std::vector<SampleMaterial> materials = {{"G4_AIR", 0.207},
                                                        {"G4_LUNG_ICRP", 0.85},
                                                        {"G4_ADIPOSE_TISSUE_ICRP", 0.97},
                                                        {"G4_WATER", 1.02},
                                                        {"G4_MUSCLE_SKELETAL_ICRP", 1.1},
                                                        {"G4_B-100_BONE", 1.5},
                                                        {"G4_BONE_CORTICAL_ICRP", 3.0}};
  return materials;
}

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

std::string FormatDecimal(double value)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.7f", value);
  std::string result(text);
  // Drop trailing zeros, then a trailing point; "-0" becomes "0".
  result.erase(result.find_last_not_of('0') + 1);
  if (!result.empty() && result.back() == '.') {
    result.pop_back();
  }
  return result == "-0" ? "0" : result;
}

std::string DataDatText(int slices)
{
  std::ostringstream text;
  text << 1 << '\n' << slices << '\n';
  for (int slice = 0; slice < slices; ++slice) {
    text << SampleSliceName(slice, slices) << '\n';
  }
  const std::vector<SampleMaterial>& materials = SampleMaterials();
  text << materials.size() << '\n';
  for (const SampleMaterial& material : materials) {
    text << material.name << ' ' << FormatDecimal(material.upperBound) << '\n';
  }
  return text.str();
}

std::string CalibrationText()
{
  std::ostringstream text;
  const std::vector<CalibrationPoint>& points = SampleCalibration();
  text << points.size() << '\n';
  for (const CalibrationPoint& point : points) {
    text << FormatDecimal(point.ctNumber) << ' ' << FormatDecimal(point.density) << '\n';
  }
  return text.str();
}
