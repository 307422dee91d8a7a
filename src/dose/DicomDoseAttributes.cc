/*
 * Converts dose attribute values to element bytes and back. The Put functions encode a value, low
 * byte first for binary ones, and store it in a GDCM data set; the Of functions look a tag up in
 * an item node through Key and return nothing where it is absent. NumbersOf works on the text
 * TextOf has stripped, so padding added by PutText does not reach the number parser.
 */
#include "dose/DicomDoseAttributes.hh"

#include <gdcmByteValue.h>
#include <gdcmDataElement.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace DicomDoseAttributes
{
namespace
{
constexpr std::size_t kDecimalStringLength = 16;

gdcm::DataElement Element(const gdcm::Tag& tag, gdcm::VR vr, const std::string& bytes)
{
  gdcm::DataElement element(tag);
  element.SetVR(vr);
  element.SetByteValue(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return element;
}

}  // namespace

std::string DecimalString(double value)
{
  char text[40];
  // Digits are dropped until the text fits: 1/3 takes 18 characters at 16 digits and fits at 14,
  // as 0.33333333333333.
  for (int digits = 16; digits > 1; --digits) {
    const int length = std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (length > 0 && static_cast<std::size_t>(length) <= kDecimalStringLength) {
      return text;
    }
  }
  std::snprintf(text, sizeof text, "%.1g", value);
  return text;
}

std::string DecimalStrings(const std::vector<double>& values)
{
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i == 0 ? "" : "\\") + DecimalString(values[i]);
  }
  return text;
}

void PutText(gdcm::DataSet& dataSet, const gdcm::Tag& tag, gdcm::VR vr, const std::string& text)
{
  std::string bytes = text;
  if (bytes.size() % 2 != 0) {
    // The RT Dose Storage UID has 29 characters, so it gets one zero byte; TextOf strips it again.
    bytes += vr == gdcm::VR::UI ? '\0' : ' ';
  }
  dataSet.Replace(Element(tag, vr, bytes));
}

void PutUS(gdcm::DataSet& dataSet, const gdcm::Tag& tag, std::uint16_t value)
{
  // 512 becomes the bytes 00 02. The string is built with its length, as a zero byte would
  // otherwise end it.
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  dataSet.Replace(Element(tag, gdcm::VR::US, std::string(bytes, 2)));
}

void PutAT(gdcm::DataSet& dataSet, const gdcm::Tag& tag, const gdcm::Tag& value)
{
  const std::uint16_t group = value.GetGroup(), element = value.GetElement();
  const char bytes[4] = {static_cast<char>(group & 0xFF), static_cast<char>(group >> 8),
                         static_cast<char>(element & 0xFF), static_cast<char>(element >> 8)};
  dataSet.Replace(Element(tag, gdcm::VR::AT, std::string(bytes, 4)));
}

unsigned int Key(const gdcm::Tag& tag)
{
  return static_cast<unsigned int>(tag.GetGroup()) << 16 | tag.GetElement();
}

std::optional<std::string> TextOf(const DicomItemNode& node, const gdcm::Tag& tag)
{
  const std::string* value = node.Value(Key(tag));
  if (value == nullptr) {
    return std::nullopt;
  }
  // The length 2 makes the zero byte part of the set. A value of padding alone gives an empty
  // string, unlike an absent element.
  const std::size_t first = value->find_first_not_of(" \0", 0, 2);
  if (first == std::string::npos) {
    return std::string();
  }
  const std::size_t last = value->find_last_not_of(" \0", std::string::npos, 2);
  return value->substr(first, last - first + 1);
}

std::optional<std::vector<double>> NumbersOf(const DicomItemNode& node, const gdcm::Tag& tag)
{
  const std::optional<std::string> text = TextOf(node, tag);
  if (!text || text->empty()) {
    return std::nullopt;
  }
  std::vector<double> numbers;
  std::size_t start = 0;
  // With <=, a trailing backslash still yields a last, empty word, which is refused below.
  while (start <= text->size()) {
    const std::size_t end = std::min(text->find('\\', start), text->size());
    const std::string word = text->substr(start, end - start);
    char* stop = nullptr;
    const double value = std::strtod(word.c_str(), &stop);
    while (stop != nullptr && *stop == ' ') {
      ++stop;
    }
    if (word.empty() || stop == word.c_str() || *stop != '\0' || !std::isfinite(value)) {
      return std::nullopt;
    }
    numbers.push_back(value);
    start = end + 1;
  }
  return numbers;
}

std::optional<std::uint16_t> USOf(const DicomItemNode& node, const gdcm::Tag& tag, bool bigEndian)
{
  const std::string* bytes = node.Value(Key(tag));
  if (bytes == nullptr || bytes->size() != 2) {
    return std::nullopt;
  }
  // Without the unsigned cast a byte above 0x7F would be sign-extended and spoil the other one.
  const unsigned int first = static_cast<unsigned char>((*bytes)[0]);
  const unsigned int second = static_cast<unsigned char>((*bytes)[1]);
  return static_cast<std::uint16_t>(bigEndian ? first << 8 | second : second << 8 | first);
}
}  // namespace DicomDoseAttributes
