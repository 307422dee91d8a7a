#include "BenchDirectory.hh"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "G4ios.hh"

namespace
{
// A chest CT calibration, HU to g/cm3, and the materials of such a series.
const char* const kCalibration =
    "11\n-5000 0\n-1000 0.00121\n-700 0.3\n-100 0.93\n0 1\n40 1.04\n100 1.09\n300 1.19\n"
    "1400 1.85\n3000 2.9\n3072 2.95\n";
const char* const kMaterials =
    "7\nG4_AIR 0.207\nG4_LUNG_ICRP 0.85\nG4_ADIPOSE_TISSUE_ICRP 0.97\nG4_WATER 1.02\n"
    "G4_MUSCLE_SKELETAL_ICRP 1.1\nG4_B-100_BONE 1.5\nG4_BONE_CORTICAL_ICRP 3\n";

// Silences G4cout while alive: the run logs every material it loads.
class QuietOutput
{
 public:
  QuietOutput() : saved(G4cout.rdbuf(nullptr)) {}
  ~QuietOutput() { G4cout.rdbuf(saved); }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  std::streambuf* saved;
};

bool InEllipse(double x, double y, double cx, double cy, double ax, double ay)
{
  const double u = (x - cx) / ax;
  const double v = (y - cy) / ay;
  return u * u + v * v <= 1.;
}

int TissueHU(double x, double y)
{
  if (!InEllipse(x, y, 0., 0.05, 0.85, 0.62))
    return -1000;
  if (InEllipse(x, y, 0., 0.36, 0.1, 0.1))
    return 1400;
  if (InEllipse(x, y, -0.4, -0.02, 0.24, 0.34) || InEllipse(x, y, 0.4, -0.02, 0.24, 0.34)) {
    return -750;
  }
  return InEllipse(x, y, 0., 0.05, 0.78, 0.57) ? 45 : -100;
}

int NoiseHU(G4int row, G4int column)
{
  std::uint32_t h =
      static_cast<std::uint32_t>(row) * 19349663u ^ static_cast<std::uint32_t>(column) * 83492791u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  return static_cast<int>(h % 31u) - 15;
}
}  // namespace

BenchDirectory::BenchDirectory() : previous(std::filesystem::current_path())
{
  std::string pattern = (std::filesystem::temp_directory_path() / "dicom-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("can't make a scratch directory from " + pattern);
  }
  path = pattern;
  std::filesystem::current_path(path);
}

BenchDirectory::~BenchDirectory()
{
  std::error_code ignored;
  std::filesystem::current_path(previous, ignored);
  std::filesystem::remove_all(path, ignored);
}

void BenchDirectory::WriteFile(const std::string& name, const std::string& text) const
{
  std::ofstream(path / name, std::ios::binary) << text;
}

BenchConverter::BenchConverter(G4int compression, G4int rows, G4int columns)
{
  directory.WriteFile("CT2Density.dat", kCalibration);
  directory.WriteFile("Data.dat", std::to_string(compression) + "\n0\n" + kMaterials);
  const QuietOutput quiet;
  handler = std::make_unique<DicomHandler>();
  handler->CheckFileFormat();
  handler->GetInformation(kRowsTag, Binary16(rows, true).c_str());
  handler->GetInformation(kColumnsTag, Binary16(columns, true).c_str());
}

const G4int* const* BenchConverter::ReadSlice(const std::vector<G4int>& ctNumbers)
{
  handler->GetInformation(kBitsAllocatedTag, Binary16(16, true).c_str());
  handler->GetInformation(kRescaleSlopeTag, "1");
  handler->GetInformation(kRescaleInterceptTag, "-1024");
  std::string bytes;
  for (const G4int ct : ctNumbers) {
    bytes += Binary16(ct + 1024, true);
  }
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  std::rewind(file.get());
  handler->ReadData(file.get());
  return handler->GetPixelTable()->RowPointers();
}

std::vector<G4int> SyntheticSlice(G4int rows, G4int columns)
{
  std::vector<G4int> table;
  table.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  for (G4int r = 0; r < rows; ++r) {
    for (G4int c = 0; c < columns; ++c) {
      const double x = (2. * c + 1. - columns) / columns;
      const double y = (2. * r + 1. - rows) / rows;
      table.push_back(TissueHU(x, y) + NoiseHU(r, c));
    }
  }
  return table;
}

std::vector<const G4int*> RowPointers(const std::vector<G4int>& table, G4int columns)
{
  std::vector<const G4int*> rowPointers;
  for (std::size_t start = 0; start < table.size(); start += static_cast<std::size_t>(columns)) {
    rowPointers.push_back(table.data() + start);
  }
  return rowPointers;
}

std::string Binary16(G4int value, G4bool littleEndian)
{
  const auto low = static_cast<char>(value & 0xFF);
  const auto high = static_cast<char>((value >> 8) & 0xFF);
  // A zero byte ends the two bytes, as the reader leaves one after a value.
  return littleEndian ? std::string{low, high} : std::string{high, low};
}
