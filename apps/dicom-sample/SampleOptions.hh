// The command line of dicom-sample.
#ifndef SAMPLEOPTIONS_HH
#define SAMPLEOPTIONS_HH

#include <string>
#include <vector>

#include "DicomWriter.hh"

struct SampleOptions
{
  std::string directory;  // where the series goes (created when missing)
  int slices = 16;
  int rows = 128;
  int columns = 128;
  DicomEncoding encoding = DicomEncoding::ExplicitLittle;
  bool help = false;
};

struct ParsedSampleCommandLine
{
  SampleOptions options;
  std::string error;  // empty when the command line is good
};

// Limits of the sizes: Rows and Columns are 16-bit in DICOM and in the
// converter; a few thousand slices are more than any CT series holds.
constexpr int kMaxSlices = 5000;
constexpr int kMaxImageSide = 4096;

ParsedSampleCommandLine ParseSampleArguments(const std::vector<std::string>& arguments);

std::vector<std::string> SampleHelpLines();

// "explicit VR little-endian", ...
std::string EncodingDescription(DicomEncoding encoding);

#endif
