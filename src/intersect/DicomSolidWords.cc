#include "intersect/DicomSolidWords.hh"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <system_error>

namespace
{
// Parameter counts of the solid types that take a fixed number of words.
struct FixedCount
{
  const char* type;
  std::initializer_list<std::size_t> counts;
};

const FixedCount kFixedCounts[] = {
    {"BOX", {3}},        {"TUBE", {3}},           {"TUBS", {5}},
    {"CONE", {5}},       {"CONS", {7}},           {"PARA", {6}},
    {"TRD", {5}},        {"TRAP", {4, 11}},       {"SPHERE", {6}},
    {"ORB", {1}},        {"TORUS", {5}},          {"ELLIPTICALTUBE", {3}},
    {"ELLIPSOID", {5}},  {"ELLIPTICALCONE", {4}}, {"HYPE", {5}},
    {"TET", {12}},       {"TWISTEDBOX", {4}},     {"TWISTEDTRAP", {11}},
    {"TWISTEDTRD", {6}}, {"TWISTEDTUBS", {5}},
};

// Solids given by a header that ends in a count n, then n planes of
// (z, rmin, rmax) or n corners of (r, z).
struct SectionedType
{
  const char* type;
  std::size_t headerWords;
};

const SectionedType kSectionedTypes[] = {
    {"POLYCONE", 3},
    {"GENERICPOLYCONE", 3},
    {"POLYHEDRA", 4},
};

std::string CountText(std::size_t count)
{
  return std::to_string(count);
}

std::string WrongCount(const G4String& type, const std::string& expected, std::size_t given)
{
  return "Solid type " + type + " needs " + expected + " parameters, " + CountText(given) +
         " given";
}

bool IsNumberOrExpression(const G4String& word)
{
  const bool expression = word.find_first_of("*/") != G4String::npos;
  return expression || DicomSolidWords::ParseNumber(word).has_value();
}

std::optional<std::string> CheckFixedCount(const FixedCount& fixed,
                                           const std::vector<G4String>& parameters)
{
  std::string expected;
  for (const std::size_t count : fixed.counts) {
    if (count == parameters.size())
      return std::nullopt;
    expected += (expected.empty() ? "" : " or ") + CountText(count);
  }
  return WrongCount(fixed.type, expected, parameters.size());
}

std::optional<std::string> CheckSectionedCount(const SectionedType& sectioned,
                                               const std::vector<G4String>& parameters)
{
  const std::size_t header = sectioned.headerWords;
  if (parameters.size() < header) {
    return WrongCount(sectioned.type, "at least " + CountText(header), parameters.size());
  }
  const G4String& countWord = parameters[header - 1];
  const std::optional<G4int> sections = DicomSolidWords::ParseInteger(countWord);
  if (!sections || *sections < 1) {
    return std::string("Solid type ") + sectioned.type + ": parameter " + CountText(header) +
           " must be a positive count of planes or corners, not '" + countWord + "'";
  }
  const auto n = static_cast<std::size_t>(*sections);
  const std::size_t planes = header + 3 * n;
  const std::size_t corners = header + 2 * n;
  if (parameters.size() == planes || parameters.size() == corners)
    return std::nullopt;
  return WrongCount(sectioned.type,
                    CountText(planes) + " (" + CountText(n) + " z planes) or " +
                        CountText(corners) + " (" + CountText(n) + " r,z corners)",
                    parameters.size());
}
}  // namespace

namespace
{
// The value of a word that from_chars reads whole; a leading '+', which
// from_chars takes not but a user may well write, is allowed.
template <typename Number>
std::optional<Number> ParseWhole(std::string_view word)
{
  if (word.size() > 1 && word.front() == '+' && word[1] != '-')
    word.remove_prefix(1);
  Number value{};
  const char* const end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value);
  if (error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}
}  // namespace

std::optional<G4double> DicomSolidWords::ParseNumber(std::string_view word)
{
  const std::optional<G4double> value = ParseWhole<G4double>(word);
  if (value && !std::isfinite(*value))
    return std::nullopt;
  return value;
}

std::optional<G4int> DicomSolidWords::ParseInteger(std::string_view word)
{
  return ParseWhole<G4int>(word);
}

std::optional<std::string> DicomSolidWords::CheckSolidParameters(
    const G4String& type, const std::vector<G4String>& parameters)
{
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (!IsNumberOrExpression(parameters[i])) {
      return "SOLID_PARAM_" + CountText(i + 1) + " is not a number: \"" + parameters[i] + "\"";
    }
  }
  for (const FixedCount& fixed : kFixedCounts) {
    if (type == fixed.type)
      return CheckFixedCount(fixed, parameters);
  }
  for (const SectionedType& sectioned : kSectionedTypes) {
    if (type == sectioned.type)
      return CheckSectionedCount(sectioned, parameters);
  }
  return std::nullopt;
}

G4String DicomSolidWords::SolidName(const G4String& type, const std::vector<G4String>& parameters)
{
  G4String name = ":SOLID " + type;
  for (const G4String& parameter : parameters)
    name += " " + parameter;
  return name;
}
