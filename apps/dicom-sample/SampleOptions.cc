#include "SampleOptions.hh"

#include <cerrno>
#include <cstdlib>

#include "ToolExitStatus.hh"

namespace
{
struct EncodingName
{
  const char* name;
  DicomEncoding encoding;
  const char* description;
};

const EncodingName kEncodings[] = {
    {"implicit", DicomEncoding::ImplicitLittle, "implicit VR little-endian"},
    {"explicit", DicomEncoding::ExplicitLittle, "explicit VR little-endian"},
    {"big", DicomEncoding::ExplicitBig, "explicit VR big-endian"},
    {"bare", DicomEncoding::Bare, "bare data sets, implicit VR little-endian"}};

// A whole decimal number in [low, high], or an error text naming the option.
std::string ParseCount(const std::string& option, const std::string& text, int low, int high,
                       int& value)
{
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || number < low || number > high) {
    return option + " needs a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", got '" + text + "'";
  }
  value = static_cast<int>(number);
  return "";
}

std::string ParseEncoding(const std::string& text, DicomEncoding& encoding)
{
  for (const EncodingName& entry : kEncodings) {
    if (text == entry.name) {
      encoding = entry.encoding;
      return "";
    }
  }
  return "--encoding needs implicit, explicit, big or bare, got '" + text + "'";
}

// Applies an option that takes a value; an error text when it fails.
std::string ApplyValueOption(const std::string& option, const std::string& value,
                             SampleOptions& options)
{
  if (option == "--slices") {
    return ParseCount(option, value, 1, kMaxSlices, options.slices);
  }
  if (option == "--rows") {
    return ParseCount(option, value, 1, kMaxImageSide, options.rows);
  }
  if (option == "--columns") {
    return ParseCount(option, value, 1, kMaxImageSide, options.columns);
  }
  return ParseEncoding(value, options.encoding);
}

bool TakesValue(const std::string& option)
{
  return option == "--slices" || option == "--rows" || option == "--columns" ||
         option == "--encoding";
}
}  // namespace

ParsedSampleCommandLine ParseSampleArguments(const std::vector<std::string>& arguments)
{
  ParsedSampleCommandLine parsed;
  SampleOptions& options = parsed.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    }
    else if (TakesValue(argument)) {
      if (i + 1 == arguments.size()) {
        parsed.error = argument + " needs a value";
        return parsed;
      }
      parsed.error = ApplyValueOption(argument, arguments[++i], options);
      if (!parsed.error.empty()) {
        return parsed;
      }
    }
    else if (argument.size() > 1 && argument[0] == '-') {
      parsed.error = "unknown option '" + argument + "' (--help lists the options)";
      return parsed;
    }
    else if (!options.directory.empty()) {
      parsed.error =
          "only one DIR can be given, got '" + options.directory + "' and '" + argument + "'";
      return parsed;
    }
    else {
      options.directory = argument;
    }
  }
  if (options.directory.empty() && !options.help) {
    parsed.error = "no DIR given (--help shows the usage)";
  }
  return parsed;
}

std::vector<std::string> SampleHelpLines()
{
  return {
      "usage: dicom-sample [--slices N] [--rows R] [--columns C] [--encoding E] DIR",
      "Writes a synthetic CT series of a chest (soft tissue, fat, lungs, heart, spine, ribs, air",
      "around it) as DICOM files into DIR, with the Data.dat and CT2Density.dat that",
      "dicom-convert needs. The same options give the same bytes on every run.",
      "  --slices N     number of slices (default 16, at most " + std::to_string(kMaxSlices) + ")",
      "  --rows R       image rows (default 128, at most " + std::to_string(kMaxImageSide) + ")",
      "  --columns C    image columns (default 128, at most " + std::to_string(kMaxImageSide) + ")",
      "  --encoding E   implicit, explicit (default), big, or bare (no preamble, no file meta)",
      "Exit status: " + std::to_string(ExitCode(DicomSampleExit::Success)) + " written, " +
          std::to_string(ExitCode(DicomSampleExit::WriteFailed)) +
          " a file could not be written, " + std::to_string(ExitCode(DicomSampleExit::UsageError)) +
          " usage error"};
}

std::string EncodingDescription(DicomEncoding encoding)
{
  for (const EncodingName& entry : kEncodings) {
    if (entry.encoding == encoding) {
      return entry.description;
    }
  }
  return "unknown encoding";
}
