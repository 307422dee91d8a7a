// The command line of dicom-convert.
#ifndef CONVERTOPTIONS_HH
#define CONVERTOPTIONS_HH

#include <optional>
#include <string>
#include <vector>

#include "DicomStructureOverride.hh"
#include "SeriesIndex.hh"

struct ConvertOptions
{
  std::string directory = ".";  // where the series is read and the phantom written
  bool merge = false;           // --merge: one phantom for all slices
  bool verbose = false;         // --verbose: every report, and what the host is doing
  bool quiet = false;           // --quiet: the reports and the summary only
  bool preview = false;         // --preview: a PNG next to every phantom file written
  bool anyModality = false;     // --any-modality: convert MR, PT... slices as CT ones
  bool clamp = false;  // --clamp: CT numbers beyond CT2Density.dat take its ends' densities
  std::optional<double> zSpacing;  // --z-spacing MM: the merged stack resampled along Z
  // --structures FILE|auto: the RT Structure Set of DIR the overrides take
  // their ROIs from; empty: none.
  std::string structures;
  // --override and --outside, in the order given.
  std::vector<DicomStructureOverride> overrides;
  bool index = false;         // --index: write Data.dat from the folder's slices first
  IndexOptions indexOptions;  // --force, --compression, --materials, --tissue-materials...
                              // (only with --index)
  bool help = false;          // --help
};

struct ParsedCommandLine
{
  ConvertOptions options;
  std::string error;  // empty when the command line is good
};

// Reads the arguments after the program name. "--" ends the options, so that
// a DIR that begins with "-" can be given.
ParsedCommandLine ParseArguments(const std::vector<std::string>& arguments);

// The --help text, one entry per line (without the host's prefix).
std::vector<std::string> HelpLines();

#endif
