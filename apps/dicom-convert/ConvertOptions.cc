#include "ConvertOptions.hh"

#include "HostOutput.hh"

namespace
{
// Sets the flag that an option names; false when it names none.
bool ApplyOption(const std::string& argument, ConvertOptions& options)
{
  if (argument == "--merge") {
    options.merge = true;
  }
  else if (argument == "--verbose" || argument == "-v") {
    options.verbose = true;
  }
  else if (argument == "--help" || argument == "-h") {
    options.help = true;
  }
  else {
    return false;
  }
  return true;
}
}  // namespace

ParsedCommandLine ParseArguments(const std::vector<std::string>& arguments)
{
  ParsedCommandLine parsed;
  bool optionsEnded = false;
  bool directoryGiven = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    const bool looksLikeOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (looksLikeOption) {
      if (!ApplyOption(argument, parsed.options)) {
        parsed.error = "unknown option '" + argument + "' (--help lists the options)";
        return parsed;
      }
      continue;
    }
    if (directoryGiven) {
      parsed.error = "only one DIR can be given, got '" + parsed.options.directory + "' and '" +
                     argument + "'";
      return parsed;
    }
    parsed.options.directory = argument;
    directoryGiven = true;
  }
  return parsed;
}

std::vector<std::string> HelpLines()
{
  std::vector<std::string> lines = {
      "usage: dicom-convert [--merge] [--verbose] [DIR]",
      "Converts the DICOM CT series of DIR (default: the current directory) into voxel phantom "
      "files, in DIR.",
      "Reads:  Data.dat        compression factor, slice count, slice names, material section",
      "        CT2Density.dat  CT number to density table",
      "        NAME.dcm        one DICOM file per slice name listed in Data.dat",
      "Writes: NAME.tvox and NAME.tvoxb (text and binary phantom) for every slice,",
      "        or ALL.tvox and ALL.tvoxb for the whole series with --merge",
      "Options:",
      "  --merge     one merged phantom (the same as DICOM_MERGE_ZSLICES=1)",
      "  --verbose   print every error report (repeated density warnings are otherwise counted)",
      "  --help      print this text",
      "Exit status:"};
  for (const ExitStatusInfo& info : ExitStatusTable()) {
    lines.push_back("  " + std::to_string(ExitCode(info.status)) + "  " + info.meaning);
  }
  return lines;
}
