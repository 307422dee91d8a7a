// The rays of phantom-geantino's --rays file: one a line, "X Y Z DX DY DZ"
// in mm, a start point and a direction of any length but 0. Blank lines and
// lines starting with "#" are skipped. A line that is not six numbers, or
// whose direction is 0, is reported (G4Exception, FatalErrorInArgument,
// naming the file and the line) and the file refused.
#ifndef RAYFILE_HH
#define RAYFILE_HH

#include <optional>
#include <string>
#include <vector>

#include "GeantinoRun.hh"

std::optional<std::vector<GeantinoRay>> ReadRayFile(const std::string& path);

#endif
