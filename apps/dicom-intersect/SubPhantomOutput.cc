#include "SubPhantomOutput.hh"

#include <filesystem>
#include <sstream>

#include "PhantomStatistics.hh"

namespace
{
const char* const kIntersectionCommands[] = {"/dicom/intersectWithUserVolume",
                                             "/dicom/intersectWithVolume"};

std::string FirstWord(const std::string& text)
{
  std::istringstream words(text);
  std::string word;
  words >> word;
  return word;
}

std::string FigureText(const DensityStatistics& figures, double voxelVolume)
{
  std::ostringstream text;
  text << figures.voxels << " voxels, " << figures.Volume(voxelVolume) << " cm3, "
       << figures.Mass(voxelVolume) << " g";
  return text.str();
}
}  // namespace

bool IsIntersectionCommand(const std::string& command)
{
  const std::string path = FirstWord(command);
  for (const char* intersection : kIntersectionCommands) {
    if (path == intersection) {
      return true;
    }
  }
  return false;
}

std::string SubPhantomName(const std::string& output, std::size_t number, std::size_t count,
                           const std::string& libraryName)
{
  if (output.empty()) {
    return libraryName;
  }
  if (count <= 1) {
    return output;
  }
  const std::filesystem::path path(output);
  std::string digits = std::to_string(number);
  digits.insert(0, std::to_string(count).size() - digits.size(), '0');
  const std::filesystem::path name =
      path.stem().string() + "-" + digits + path.extension().string();
  return (path.parent_path() / name).string();
}

std::vector<std::string> InsideFigureLines(const std::string& name,
                                           const DicomVoxelPhantom& phantom,
                                           const PhantomStatistics& statistics)
{
  const double voxelVolume = VoxelVolumeCm3(phantom);
  const std::string start = name + ": ";
  std::vector<std::string> lines = {start + "inside the solid " +
                                    FigureText(statistics.Total(), voxelVolume)};
  for (std::size_t index = 0; index < phantom.MaterialCount(); ++index) {
    if (statistics.materials[index].voxels > 0) {
      lines.push_back(start + phantom.materialNames[index] + " " +
                      FigureText(statistics.materials[index], voxelVolume));
    }
  }
  if (statistics.outOfRange.voxels > 0) {
    lines.push_back(start + "(index past the material list) " +
                    FigureText(statistics.outOfRange, voxelVolume));
  }
  return lines;
}
