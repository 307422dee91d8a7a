// Helpers for the converter's tests: a fresh working directory per test (the
// converter reads and writes in the current directory), small file helpers,
// and the binary layout of the phantom files.
#ifndef ConverterTestSupport_hh
#define ConverterTestSupport_hh 1

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DicomHandler.hh"
#include "DicomWriter.hh"
#include "TempDir.hh"

namespace converter_test
{
namespace fs = std::filesystem;

inline void WriteTextFile(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

inline void WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFileText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text after the first n lines.
inline std::string AfterLines(const std::string& text, int n)
{
  std::size_t position = 0;
  for (int i = 0; i < n && position != std::string::npos; ++i) {
    position = text.find('\n', position);
    position = position == std::string::npos ? position : position + 1;
  }
  return position == std::string::npos ? std::string() : text.substr(position);
}

// Escapes a literal text for the regular expressions of death tests.
inline std::string LiteralRegex(const std::string& text)
{
  std::string escaped;
  for (const char ch : text) {
    if (std::strchr("\\^$.|?*+()[]{}", ch) != nullptr) {
      escaped.push_back('\\');
    }
    escaped.push_back(ch);
  }
  return escaped;
}

// Little-endian packing of the binary phantom layout (the test host is x86-64).
class BinaryImage
{
 public:
  BinaryImage& Int(int32_t value) { return Raw(&value, 4); }
  BinaryImage& Float(float value) { return Raw(&value, 4); }
  BinaryImage& Name(const std::string& name)
  {
    std::string padded = name.substr(0, 40);
    padded.resize(40, ' ');
    return Raw(padded.data(), 40);
  }
  std::string Bytes() const { return bytes_; }

 private:
  BinaryImage& Raw(const void* data, std::size_t size)
  {
    bytes_.append(static_cast<const char*>(data), size);
    return *this;
  }
  std::string bytes_;
};

// A test run in a directory of its own, removed afterwards.
class WorkDirTest : public ::testing::Test
{
 protected:
  // Density equals the CT number over +-10000: voxel values show in the files.
  static void WriteIdentityCalibration()
  {
    WriteTextFile("CT2Density.dat", "2\n-10000 -10000\n10000 10000\n");
  }

 private:
  const TempDir dir_{"dicomphantom-test-"};
  const CurrentDirectory inDir_{dir_.Path()};
};

struct FileCloser
{
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Writes the bytes to a file and reads it with ReadFile.
inline bool ReadSliceBytes(DicomHandler& handler, const std::vector<uint8_t>& bytes,
                           const std::string& name = "slice.dcm")
{
  WriteBytesFile(name, bytes);
  FilePtr file(std::fopen(name.c_str(), "rb"));
  return file && handler.ReadFile(file.get(), name);
}

// A small CT slice: rows x columns 16-bit pixels 0, 1, 2, ...
inline CtSlice NumberedSlice(int16_t rows, int16_t columns)
{
  CtSlice slice;
  slice.rows = rows;
  slice.columns = columns;
  slice.rescaleIntercept = "0";
  for (int i = 0; i < rows * columns; ++i) {
    slice.pixels16.push_back(static_cast<int16_t>(i));
  }
  return slice;
}
}  // namespace converter_test

#endif
