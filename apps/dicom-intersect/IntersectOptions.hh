// The command line of dicom-intersect:
//   dicom-intersect PHANTOM.tvox [--place "NAME TYPE POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z
//   PARAMS..."]...
//                   [-m MACRO] [--output NAME] [--time]
//                   [--structures RTSTRUCT.dcm --structure ROI] [COMMAND]...
#ifndef INTERSECTOPTIONS_HH
#define INTERSECTOPTIONS_HH

#include <string>
#include <vector>

struct IntersectOptions
{
  std::string phantomFile;
  std::vector<std::string> placements;  // the text of each --place, in order
  std::string macroFile;                // empty: none
  std::vector<std::string> commands;    // UI commands, in order
  std::string output;                   // --output: the sub-phantoms' name; empty: none
  // --structures FILE --structure ROI: the sub-phantom of the ROI's voxels.
  std::string structuresFile;
  std::string structure;
  bool timeCommands = false;  // print the wall-clock time of each command
  bool help = false;
};

struct ParsedCommandLine
{
  IntersectOptions options;
  std::string error;  // empty when the command line is fine
};

ParsedCommandLine ParseArguments(const std::vector<std::string>& arguments);

// The text of --help, one line each.
std::vector<std::string> HelpLines();

#endif
