#include "BenchDirectory.hh"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <unistd.h>

#include "G4ios.hh"
#include "driver/DicomCalibrationFile.hh"
#include "driver/DicomDriverFile.hh"
#include "report/DicomScopedExceptionHandler.hh"

namespace
{
// A chest CT calibration, HU to g/cm3, and the materials of such a series.
const std::vector<std::pair<G4double, G4double>> kCalibration = {
    {-5000, 0},  {-1000, 0.00121}, {-700, 0.3},  {-100, 0.93}, {0, 1},      {40, 1.04},
    {100, 1.09}, {300, 1.19},      {1400, 1.85}, {3000, 2.9},  {3072, 2.95}};
const std::vector<std::pair<G4String, G4double>> kMaterials = {{"G4_AIR", 0.05},
                                                               {"G4_LUNG_ICRP", 0.85},
                                                               {"G4_ADIPOSE_TISSUE_ICRP", 0.97},
                                                               {"G4_WATER", 1.02},
                                                               {"G4_MUSCLE_SKELETAL_ICRP", 1.1},
                                                               {"G4_B-100_BONE", 1.5},
                                                               {"G4_BONE_CORTICAL_ICRP", 3}};

// The calibration file, as the library writes it.
std::string CalibrationText()
{
  std::ostringstream text;
  DicomCalibrationFile::Write(text, kCalibration);
  return text.str();
}

// A driver file that lists no slice: the run only loads the materials.
std::string DriverText(G4int compression)
{
  std::ostringstream text;
  DicomDriverFile::Write(text, {static_cast<short>(compression), 0}, {}, kMaterials);
  return text.str();
}

// Silences G4cout and G4cerr while alive: the run logs every material it
// loads, and reports the driver file's empty slice list.
class QuietOutput
{
 public:
  QuietOutput() : savedOut(G4cout.rdbuf(nullptr)), savedErr(G4cerr.rdbuf(nullptr)) {}
  ~QuietOutput()
  {
    G4cout.rdbuf(savedOut);
    G4cerr.rdbuf(savedErr);
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  std::streambuf* savedOut;
  std::streambuf* savedErr;
};

// Lets the setup run go on past its reports while alive, then puts the
// earlier handler back. A driver file that lists no slice is refused once
// its material section is loaded, which is all the setup needs from it.
class SetupExceptionHandler : public DicomScopedExceptionHandler
{
 public:
  G4bool Notify(const char*, const char*, G4ExceptionSeverity, const char*) override
  {
    return false;
  }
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
  directory.WriteFile(DicomCalibrationFile::kFileName, CalibrationText());
  directory.WriteFile(DicomDriverFile::kFileName, DriverText(compression));
  const QuietOutput quiet;
  const SetupExceptionHandler continuing;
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
