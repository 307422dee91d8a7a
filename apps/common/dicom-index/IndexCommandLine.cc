#include "IndexCommandLine.hh"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "TissueSection.hh"

namespace
{
const char* const kFlags[] = {"--force", "--link", "--tissue-materials"};
const char* const kValueOptions[] = {"--compression", "--materials", "--series", "--calibration",
                                     "--density-tolerance"};

template <std::size_t N>
bool IsOneOf(const std::string& argument, const char* const (&names)[N])
{
  return std::find(std::begin(names), std::end(names), argument) != std::end(names);
}

// A word that is a whole number above the largest compression factor, however
// many digits it has.
bool IsWholeNumberBeyond16Bits(const std::string& word)
{
  long long value = 0;
  const char* end = word.data() + word.size();
  const auto [next, error] = std::from_chars(word.data(), end, value);
  const bool positive = !word.empty() && word[0] != '-';
  return next == end && positive &&
         (error == std::errc::result_out_of_range ||
          (error == std::errc() && value > DicomConversionOptions::kLargestCompression));
}

std::string CompressionProblem(const std::string& value)
{
  const std::string largest = std::to_string(DicomConversionOptions::kLargestCompression);
  if (IsWholeNumberBeyond16Bits(value)) {
    return "--compression " + value + " is beyond 16 bits: Data.dat keeps the factor as a " +
           "16-bit number, at most " + largest;
  }
  return "--compression needs a whole number from 1 to " + largest + ", not '" + value + "'";
}
}  // namespace

bool IndexCommandLine::Names(const std::string& argument)
{
  return IsOneOf(argument, kFlags) || TakesValue(argument);
}

bool IndexCommandLine::TakesValue(const std::string& argument)
{
  return IsOneOf(argument, kValueOptions);
}

std::string IndexCommandLine::MissingValue(const std::string& argument)
{
  return argument + " needs a value (--help lists the options)";
}

std::string IndexCommandLine::Apply(const std::string& argument, const std::string& value)
{
  given.push_back(argument);
  if (argument == "--force") {
    options.force = true;
  }
  else if (argument == "--link") {
    options.link = true;
  }
  else if (argument == "--tissue-materials") {
    options.tissueMaterials = true;
  }
  else {
    return ApplyValue(argument, value);
  }
  return "";
}

std::string IndexCommandLine::ApplyValue(const std::string& argument, const std::string& value)
{
  if (argument == "--materials") {
    options.materialsPath = value;
    return "";
  }
  if (argument == "--density-tolerance") {
    const std::optional<double> tolerance = ParseDensityTolerance(value);
    options.densityTolerance = tolerance.value_or(0.);
    return tolerance ? ""
                     : "--density-tolerance needs a density in g/cm3 from 0 to " +
                           NumberText(kLargestDensityTolerance) + ", not '" + value + "'";
  }
  if (argument == "--calibration") {
    options.calibration = value;
    return value.empty() ? "--calibration needs a curve name or a file name" : "";
  }
  if (argument == "--series") {
    options.series = value;
    return value.empty() ? "--series needs a Series Instance UID" : "";
  }
  const std::optional<int> compression = ParseCompressionFactor(value);
  if (!compression) {
    return CompressionProblem(value);
  }
  options.compression = *compression;
  return "";
}

std::string IndexCommandLine::Problem() const
{
  const bool toleranceGiven =
      std::find(given.begin(), given.end(), "--density-tolerance") != given.end();
  return TissueOptionsProblem(options, toleranceGiven);
}
