/*
 * Reads a text file of rays into a list in file order, or into nothing as soon as one line is bad.
 * ReadRayFile skips blank and comment lines, passes the others to ParseRay and adds the file and
 * line number to what it reports.
 */
#include "RayFile.hh"

#include <cmath>
#include <fstream>
#include <sstream>

#include "G4Exception.hh"

namespace
{
const char* const kOrigin = "phantom-geantino::ReadRayFile";

void Report(const std::string& text)
{
  G4Exception(kOrigin, "Bad ray file", FatalErrorInArgument, text.c_str());
}

// Six finite numbers and nothing else.
std::optional<GeantinoRay> ParseRay(const std::string& line)
{
  std::istringstream words(line);
  double values[6];
  for (double& value : values) {
    if (!(words >> value) || !std::isfinite(value)) {
      return std::nullopt;
    }
  }
  std::string rest;
  // A seventh word of any kind refuses the line: "1 2 3 0 0 1 # beam" is no ray.
  if (words >> rest) {
    return std::nullopt;
  }
  return GeantinoRay{{values[0], values[1], values[2]}, {values[3], values[4], values[5]}};
}
}  // namespace

std::optional<std::vector<GeantinoRay>> ReadRayFile(const std::string& path)
{
  std::ifstream in(path);
  if (!in) {
    Report("Can't open the ray file " + path);
    return std::nullopt;
  }
  std::vector<GeantinoRay> rays;
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') {
      continue;
    }
    const std::optional<GeantinoRay> ray = ParseRay(line);
    const std::string place = path + " line " + std::to_string(number);
    if (!ray) {
      Report(place + ": \"" + line + "\" is not a ray, X Y Z DX DY DZ (six numbers, mm)");
      return std::nullopt;
    }
    if (ray->direction.mag2() == 0.) {
      Report(place + ": the direction of the ray is 0");
      return std::nullopt;
    }
    rays.push_back(*ray);
  }
  // getline ends the loop at the end of the file and on a read error alike; without this test a
  // half-read file would pass for a whole one.
  if (in.bad()) {
    Report("Can't read the ray file " + path);
    return std::nullopt;
  }
  return rays;
}
