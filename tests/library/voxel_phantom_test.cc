// The public voxel reader (DicomVoxelPhantom.hh) against the converter's
// own outputs: every kind of phantom file, and a folder of per-slice files,
// read back holds the values the file holds (parsed here on their own) with
// the sidecar's full-precision extents, and each voxel lands in the patient
// frame where the DICOM attributes written put its pixel. Damaged files are
// refused naming where, and the voxels a geometry can't use are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ConverterTestSupport.hh"
#include "DicomVoxelPhantom.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

using namespace converter_test;

namespace
{
constexpr int kRows = 3;
constexpr int kColumns = 5;
// More digits than the text head's six, so that only the sidecar is exact.
constexpr double kRowSpacing = 0.9765625;
constexpr double kColumnSpacing = 1.171875;
constexpr double kThickness = 2.5;
const std::vector<double> kLocations = {1234.567, 1237.067, 1239.567};

// A phantom file's values, parsed here from the layout alone.
struct FileValues
{
  std::vector<std::string> names;
  std::array<long, 3> counts{};  // nx, ny, nz
  std::vector<std::uint32_t> indices;
  std::vector<float> densities;
};

FileValues ParseText(const std::string& path)
{
  std::istringstream in(ReadFileText(path));
  FileValues values;
  std::size_t materials = 0;
  in >> materials;
  for (std::size_t i = 0; i < materials; ++i) {
    std::string index, name;
    in >> index >> name;
    values.names.push_back(name);
  }
  in >> values.counts[0] >> values.counts[1] >> values.counts[2];
  double extent = 0.;
  for (int i = 0; i < 6; ++i) {
    in >> extent;
  }
  const long voxels = values.counts[0] * values.counts[1] * values.counts[2];
  values.indices.resize(static_cast<std::size_t>(voxels));
  values.densities.resize(static_cast<std::size_t>(voxels));
  for (auto& index : values.indices) {
    in >> index;
  }
  for (auto& density : values.densities) {
    in >> density;
  }
  EXPECT_FALSE(in.fail()) << path;
  return values;
}

FileValues ParseBinary(const std::string& path, bool rowsFirst)
{
  const std::string raw = ReadFileText(path);
  const auto at = [&raw](std::size_t offset, void* to, std::size_t size) {
    std::memcpy(to, raw.data() + offset, size);
  };
  FileValues values;
  std::int32_t materials = 0;
  at(0, &materials, 4);
  for (std::int32_t i = 0; i < materials; ++i) {
    std::string name = raw.substr(4 + 40 * static_cast<std::size_t>(i), 40);
    values.names.push_back(name.erase(name.find_last_not_of(' ') + 1));
  }
  const std::size_t head = 4 + 40 * static_cast<std::size_t>(materials);
  std::int32_t counts[3];
  at(head, counts, 12);
  values.counts = {rowsFirst ? counts[1] : counts[0], rowsFirst ? counts[0] : counts[1], counts[2]};
  const auto voxels = static_cast<std::size_t>(counts[0] * counts[1] * counts[2]);
  values.indices.resize(voxels);
  values.densities.resize(voxels);
  at(head + 36, values.indices.data(), 4 * voxels);
  at(head + 36 + 4 * voxels, values.densities.data(), 4 * voxels);
  return values;
}

FileValues Stacked(const std::vector<FileValues>& slices)
{
  FileValues stack = slices.front();
  stack.counts[2] = 0;
  stack.indices.clear();
  stack.densities.clear();
  for (const FileValues& slice : slices) {
    stack.counts[2] += slice.counts[2];
    stack.indices.insert(stack.indices.end(), slice.indices.begin(), slice.indices.end());
    stack.densities.insert(stack.densities.end(), slice.densities.begin(), slice.densities.end());
  }
  return stack;
}

void ExpectHolds(const DicomVoxelPhantom& phantom, const FileValues& file)
{
  ASSERT_EQ(phantom.materialNames.size(), file.names.size());
  for (std::size_t i = 0; i < file.names.size(); ++i) {
    EXPECT_EQ(phantom.materialNames[i], file.names[i]);
  }
  EXPECT_EQ(phantom.voxelsX, static_cast<std::size_t>(file.counts[0]));
  EXPECT_EQ(phantom.voxelsY, static_cast<std::size_t>(file.counts[1]));
  EXPECT_EQ(phantom.voxelsZ, static_cast<std::size_t>(file.counts[2]));
  ASSERT_EQ(phantom.materialIndices.size(), file.indices.size());
  for (std::size_t i = 0; i < file.indices.size(); ++i) {
    EXPECT_EQ(phantom.materialIndices[i], file.indices[i]) << "voxel " << i;
  }
  EXPECT_EQ(phantom.densities, file.densities);
}

// Every voxel a visitor is handed.
struct Collector : DicomVoxelVisitor
{
  void Head(const DicomVoxelPhantom& head) override { materials = head.MaterialCount(); }
  void Voxel(std::uint16_t index, float density) override
  {
    indices.push_back(index);
    densities.push_back(density);
  }
  std::size_t materials = 0;
  std::vector<std::uint16_t> indices;
  std::vector<float> densities;
};

class VoxelPhantomTest : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    WorkDirTest::SetUp();
    WriteIdentityCalibration();
  }

  // Three slices of distinct CT numbers (identity calibration: density =
  // CT number), listed from the top down, in the frame `orientation`.
  static void WriteSeries(const std::string& orientation)
  {
    std::string driver = "1\n" + std::to_string(kLocations.size()) + "\n";
    for (std::size_t k = kLocations.size(); k-- > 0;) {
      CtSlice slice = NumberedSlice(kRows, kColumns);
      for (auto& pixel : slice.pixels16) {
        pixel = static_cast<std::int16_t>(pixel + 20 * static_cast<int>(k));
      }
      std::ostringstream text;
      text.precision(17);
      text << kRowSpacing << "\\" << kColumnSpacing;
      slice.pixelSpacing = text.str();
      text.str("");
      text << kLocations[k];
      slice.sliceLocation = text.str();
      slice.sliceThickness = "2.5";
      slice.imageOrientation = orientation;
      slice.imagePosition = "100.25\\-50.5\\" + text.str();
      slice.sopInstanceUID = "1.2.3." + std::to_string(k);
      slice.seriesInstanceUID = "1.2.3.9";
      const std::string name = "s" + std::to_string(k);
      WriteCtSlice(name + ".dcm", slice, DicomEncoding::ExplicitLittle);
      driver += name + "\n";
    }
    // Densities 0 to 54: the last bound leaves the densest voxels past the list.
    WriteTextFile("Data.dat", driver + "3\nLow 10\nMid 30\nHigh 50\n");
  }

  static void Convert(bool merge)
  {
    DicomConversionOptions options;
    options.merge = merge;
    std::ostringstream log;
    options.log = &log;
    OutputCapture quiet;
    const DicomConversionReport report = DicomHandler::Convert(options);
    ASSERT_EQ(report.slicesConverted, static_cast<int>(kLocations.size()));
  }

  static std::optional<DicomVoxelPhantom> Read(const std::string& path)
  {
    OutputCapture quiet;
    return ReadDicomVoxelPhantom(path);
  }
};

void ExpectExtents(const DicomVoxelPhantom& phantom, double zMin, double zMax)
{
  EXPECT_EQ(phantom.xMin, -(kColumnSpacing * kColumns) / 2);
  EXPECT_EQ(phantom.xMax, (kColumnSpacing * kColumns) / 2);
  EXPECT_EQ(phantom.yMin, -(kRowSpacing * kRows) / 2);
  EXPECT_EQ(phantom.yMax, (kRowSpacing * kRows) / 2);
  EXPECT_EQ(phantom.zMin, zMin);
  EXPECT_EQ(phantom.zMax, zMax);
}

// Every input kind holds the file's values, stacked in ascending Z, with the
// sidecar's extents: real Z for the merged binary file too, whose head
// centres Z on 0, and all digits where the text head keeps six.
TEST_F(VoxelPhantomTest, EveryInputKindHoldsTheFilesValuesAtFullPrecision)
{
  WriteSeries("1\\0\\0\\0\\1\\0");
  Convert(true);
  Convert(false);
  const double zMin = kLocations.front() - kThickness / 2;
  const double zMax = kLocations.back() + kThickness / 2;
  std::vector<FileValues> textSlices, binarySlices;
  for (std::size_t k = 0; k < kLocations.size(); ++k) {
    textSlices.push_back(ParseText("s" + std::to_string(k) + ".tvox"));
    binarySlices.push_back(ParseBinary("s" + std::to_string(k) + ".tvoxb", true));
  }
  struct Case
  {
    std::string path;
    FileValues values;
    double zMin, zMax;
  };
  const std::vector<Case> cases = {
      {"ALL.tvox", ParseText("ALL.tvox"), zMin, zMax},
      {"ALL.tvoxb", ParseBinary("ALL.tvoxb", false), zMin, zMax},
      {"s1.tvox", textSlices[1], kLocations[1] - kThickness / 2, kLocations[1] + kThickness / 2},
      {"s1.tvoxb", binarySlices[1], kLocations[1] - kThickness / 2, kLocations[1] + kThickness / 2},
      {".", Stacked(textSlices), zMin, zMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingExceptionHandler reports;
    const std::optional<DicomVoxelPhantom> phantom = Read(c.path);
    ASSERT_TRUE(phantom);
    EXPECT_EQ(reports.Count(), 0u) << reports.Reports().front().description;
    ExpectHolds(*phantom, c.values);
    ExpectExtents(*phantom, c.zMin, c.zMax);
    ASSERT_TRUE(phantom->patientFrame);
    EXPECT_EQ(phantom->patientFrame->seriesInstanceUID, "1.2.3.9");

    // Visited, the same voxels in the same order, none held.
    Collector visited;
    const std::optional<DicomVoxelPhantom> head = VisitDicomVoxelPhantom(c.path, c.path, visited);
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->materialIndices.empty());
    EXPECT_EQ(visited.materials, c.values.names.size());
    EXPECT_EQ(visited.indices, phantom->materialIndices);
    EXPECT_EQ(visited.densities, phantom->densities);
  }
  // Without the binary files the folder stacks the binary slices.
  for (std::size_t k = 0; k < kLocations.size(); ++k) {
    fs::remove("s" + std::to_string(k) + ".tvox");
  }
  const std::optional<DicomVoxelPhantom> binaryStack = Read(".");
  ASSERT_TRUE(binaryStack);
  ExpectHolds(*binaryStack, Stacked(binarySlices));
}

// A voxel's centre mapped to the patient frame is where its pixel's centre
// lies by the attributes written: Image Position of its slice plus the
// column and row steps along the orientation's directions; and that point
// maps back to the voxel. Prone and feet-first frames turn the axes; layers
// follow one another along the image's normal.
TEST_F(VoxelPhantomTest, VoxelCentresLandWhereTheScannerPutTheirPixels)
{
  struct Frame
  {
    const char* name;
    const char* orientation;
    G4ThreeVector row, column;
  };
  for (const Frame& frame :
       {Frame{"head-first supine", "1\\0\\0\\0\\1\\0", {1, 0, 0}, {0, 1, 0}},
        Frame{"head-first prone", "-1\\0\\0\\0\\-1\\0", {-1, 0, 0}, {0, -1, 0}},
        Frame{"feet-first supine", "-1\\0\\0\\0\\1\\0", {-1, 0, 0}, {0, 1, 0}}}) {
    SCOPED_TRACE(frame.name);
    for (const auto& entry : fs::directory_iterator(".")) {
      fs::remove(entry.path());
    }
    WriteIdentityCalibration();
    WriteSeries(frame.orientation);
    Convert(true);
    Convert(false);
    for (const char* path : {"ALL.tvox", "."}) {
      SCOPED_TRACE(path);
      const std::optional<DicomVoxelPhantom> phantom = Read(path);
      ASSERT_TRUE(phantom && phantom->patientFrame);
      const G4ThreeVector normal = frame.row.cross(frame.column);
      EXPECT_NEAR((phantom->patientFrame->sliceDirection - normal).mag(), 0., 1e-12);
      std::vector<G4ThreeVector> positions;
      for (const double location : kLocations) {
        positions.emplace_back(100.25, -50.5, location);
      }
      std::sort(positions.begin(), positions.end(),
                [&normal](const G4ThreeVector& a, const G4ThreeVector& b) {
                  return a.dot(normal) < b.dot(normal);
                });
      for (std::size_t z = 0; z < phantom->voxelsZ; ++z) {
        for (std::size_t y = 0; y < phantom->voxelsY; ++y) {
          for (std::size_t x = 0; x < phantom->voxelsX; ++x) {
            const G4ThreeVector pixel = positions[z] +
                                        static_cast<double>(x) * kColumnSpacing * frame.row +
                                        static_cast<double>(y) * kRowSpacing * frame.column;
            const G4ThreeVector mapped = phantom->ToPatient(phantom->VoxelCentre(x, y, z));
            EXPECT_NEAR((mapped - pixel).mag(), 0., 1e-9) << x << " " << y << " " << z;
            const auto voxel = phantom->VoxelAtPatient(pixel);
            ASSERT_TRUE(voxel);
            EXPECT_EQ(*voxel, (std::array<std::size_t, 3>{x, y, z}));
          }
        }
      }
      EXPECT_FALSE(phantom->VoxelAtPatient(positions.front() - 2 * normal));
    }
  }
}

// The voxels a geometry can't use are found with where the first of each
// kind lies, in the file it came from, and Check reports them.
TEST_F(VoxelPhantomTest, UnusableVoxelsAreFoundWithWhereTheyLie)
{
  WriteSeries("1\\0\\0\\0\\1\\0");
  // CT numbers from 52 on are outside the calibration, 50 and 51 past High.
  WriteTextFile("CT2Density.dat", "2\n0 0\n52 52\n");
  Convert(false);
  const std::optional<DicomVoxelPhantom> phantom = Read(".");
  ASSERT_TRUE(phantom);
  const std::vector<DicomVoxelProblem> problems = phantom->Problems();
  ASSERT_EQ(problems.size(), 2u);
  // CT numbers 0 to 14 in s0, 20 to 34 in s1, 40 to 54 in s2 (5 columns).
  EXPECT_EQ(problems[0].kind, DicomVoxelProblem::Kind::IndexPastMaterials);
  EXPECT_EQ(problems[0].voxels, 2u);
  EXPECT_EQ(problems[0].file, "./s2.tvox");
  EXPECT_EQ(problems[0].layer, 2u);
  EXPECT_EQ(problems[0].row, 2u);
  EXPECT_EQ(problems[0].column, 0u);
  EXPECT_EQ(problems[0].materialIndex, 3u);
  EXPECT_EQ(problems[1].kind, DicomVoxelProblem::Kind::OutsideCalibration);
  EXPECT_EQ(problems[1].voxels, 3u);
  EXPECT_EQ(problems[1].column, 2u);

  RecordingExceptionHandler reports;
  EXPECT_FALSE(phantom->Check());
  ASSERT_EQ(reports.Count(), 2u);
  EXPECT_EQ(reports.Reports()[1].severity, FatalException);
  EXPECT_NE(reports.Reports()[1].description.find(
                "./s2.tvox: 3 voxels of density -1 (a CT number outside the calibration); the "
                "first at layer 2, row 2, column 2"),
            std::string::npos)
      << reports.Reports()[1].description;
}

// A head that differs from its sidecar by more than its six digits' rounding
// is warned about, and the sidecar's extents are used; one whose voxel counts
// differ from the head's is not used.
TEST_F(VoxelPhantomTest, SidecarThatDisagreesWithTheHeadIsWarnedAbout)
{
  WriteSeries("1\\0\\0\\0\\1\\0");
  Convert(true);
  const std::string text = ReadFileText("ALL.tvox");
  const std::string head = "-2.92969 2.92969\n";  // X: +-5 x 1.171875 / 2
  ASSERT_NE(text.find(head), std::string::npos);
  std::string moved = text;
  WriteTextFile("ALL.tvox", moved.replace(moved.find(head), head.size(), "-2.92971 2.92969\n"));
  {
    RecordingExceptionHandler reports;
    const std::optional<DicomVoxelPhantom> phantom = Read("ALL.tvox");
    ASSERT_TRUE(phantom);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].code, "Sidecar disagrees with head");
    EXPECT_EQ(reports.Reports()[0].severity, JustWarning);
    EXPECT_NE(reports.Reports()[0].description.find("X minimum -2.92971"), std::string::npos)
        << reports.Reports()[0].description;
    EXPECT_EQ(phantom->xMin, -(kColumnSpacing * kColumns) / 2);
  }
  {
    // Asked to keep to the head, the reader takes no sidecar and says nothing.
    DicomVoxelReadOptions headOnly;
    headOnly.useSidecar = false;
    RecordingExceptionHandler reports;
    const std::optional<DicomVoxelPhantom> phantom =
        ReadDicomVoxelPhantom("ALL.tvox", "ALL.tvox", headOnly);
    ASSERT_TRUE(phantom);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(phantom->xMin, -2.92971);
    EXPECT_FALSE(phantom->patientFrame);
  }
  std::string json = ReadFileText("ALL.json");
  const std::string voxels = "\"voxels\": [\n    5";
  ASSERT_NE(json.find(voxels), std::string::npos);
  json.replace(json.find(voxels), voxels.size(), "\"voxels\": [\n    4");
  WriteTextFile("ALL.json", json);
  WriteTextFile("ALL.tvox", text);
  RecordingExceptionHandler reports;
  const std::optional<DicomVoxelPhantom> phantom = Read("ALL.tvox");
  ASSERT_TRUE(phantom);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Reports()[0].code, "Sidecar not used");
  EXPECT_FALSE(phantom->patientFrame);
  EXPECT_EQ(phantom->xMin, -2.92969);
}

// A stack resampled along Z keeps its sidecar: the layers lie every
// resampled spacing from the lowest, not where the slices' positions would
// put them (with a slice missing, those make no stack at all).
TEST_F(VoxelPhantomTest, ResampledStackKeepsItsPatientFrame)
{
  WriteSeries("1\\0\\0\\0\\1\\0");
  DicomConversionOptions options;
  options.merge = true;
  options.zSpacing = 1.25;
  std::ostringstream log;
  options.log = &log;
  {
    OutputCapture quiet;
    ASSERT_EQ(DicomHandler::Convert(options).slicesConverted, 3);
  }
  RecordingExceptionHandler reports;
  const std::optional<DicomVoxelPhantom> phantom = Read("ALL.tvox");
  ASSERT_TRUE(phantom);
  EXPECT_EQ(reports.Count(), 0u);
  ASSERT_EQ(phantom->voxelsZ, 5u);
  EXPECT_DOUBLE_EQ(phantom->zMin, kLocations.front() - 0.625);
  EXPECT_DOUBLE_EQ(phantom->zMax, kLocations.front() - 0.625 + 5 * 1.25);
  ASSERT_TRUE(phantom->patientFrame);
  EXPECT_DOUBLE_EQ(phantom->patientFrame->firstVoxelCentre.z(), kLocations.front());
}

// A sidecar whose values give no grid (edited by hand, or damaged) is not
// used: a warning, and the head's extents without a patient frame.
TEST_F(VoxelPhantomTest, SidecarOfImpossibleValuesIsNotUsed)
{
  WriteSeries("1\\0\\0\\0\\1\\0");
  Convert(true);
  const std::string json = ReadFileText("ALL.json");
  struct Case
  {
    const char* label;
    const char* from;
    const char* to;
  };
  const std::vector<Case> cases = {
      {"no columns", "\"columns\": 5", "\"columns\": 0"},
      {"a row direction of no length", "\"rowDirection\": [\n    1.0",
       "\"rowDirection\": [\n    0.0"},
      {"a negative voxel size", "\"voxelSize\": [\n    ", "\"voxelSize\": [\n    -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string damaged = json;
    ASSERT_NE(damaged.find(c.from), std::string::npos);
    damaged.replace(damaged.find(c.from), std::string(c.from).size(), c.to);
    WriteTextFile("ALL.json", damaged);
    RecordingExceptionHandler reports;
    const std::optional<DicomVoxelPhantom> phantom = Read("ALL.tvox");
    ASSERT_TRUE(phantom);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].code, "Sidecar not used");
    EXPECT_FALSE(phantom->patientFrame);
    EXPECT_LT(phantom->xMin, phantom->xMax);
  }
}

// Damaged files are refused, each report naming the file and where in it.
TEST_F(VoxelPhantomTest, DamagedFilesAreRefusedNamingWhere)
{
  const std::string head = "2\n0 Air\n1 Water\n3 1 1\n-1.5 1.5\n-0.5 0.5\n0 2\n";
  const auto binary = [](int32_t materials, std::vector<int32_t> counts, std::size_t voxels,
                         uint32_t index) {
    BinaryImage image;
    image.Int(materials);
    for (int32_t i = 0; i < materials; ++i) {
      image.Name("M" + std::to_string(i));
    }
    for (const int32_t count : counts) {
      image.Int(count);
    }
    for (const float extent : {-1.f, 1.f, -1.f, 1.f, 0.f, 2.f}) {
      image.Float(extent);
    }
    for (std::size_t i = 0; i < voxels; ++i) {
      image.Int(static_cast<int32_t>(i == 1 ? index : 0));
    }
    for (std::size_t i = 0; i < voxels; ++i) {
      image.Float(1.f);
    }
    return image.Bytes();
  };
  struct Case
  {
    const char* name;
    std::string file;
    std::string content;
    const char* code;
    const char* where;
  };
  const std::vector<Case> cases = {
      {"text ends early", "a.tvox", head + "0 1 0\n1 1 \n", "Truncated phantom file",
       "a.tvox: the file ends before density 2 of 3"},
      {"text value not a number", "a.tvox", head + "0 1 0\n1 x 1\n", "Malformed phantom file",
       "a.tvox: density 1 of 3 at line 9 is 'x'"},
      {"text index the voxels can't hold", "a.tvox", head + "0 65535 0\n1 1 1\n",
       "Malformed phantom file", "a.tvox: material index 1 of 3 is 65535"},
      {"too many materials", "a.tvox", "65536\n0 A\n", "Malformed phantom file",
       "a.tvox: the material count 65536 is more than the 65535"},
      {"binary shorter than its head says", "a.tvoxb",
       binary(1, {1, 3, 1}, 3, 0).substr(0, 4 + 40 + 36 + 20), "Truncated phantom file",
       "a.tvoxb: the head promises 3 x 1 x 1 voxels"},
      {"binary index the voxels can't hold", "ALL.tvoxb", binary(1, {3, 1, 1}, 3, 70000),
       "Malformed phantom file",
       "ALL.tvoxb: the material index of voxel 1 (layer 0, row 0, column 1) is 70000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTextFile(c.file, c.content);
    RecordingExceptionHandler reports;
    EXPECT_FALSE(Read(c.file));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].origin, "ReadDicomVoxelPhantom");
    EXPECT_EQ(reports.Reports()[0].code, c.code);
    EXPECT_EQ(reports.Reports()[0].severity, FatalException);
    EXPECT_NE(reports.Reports()[0].description.find(c.where), std::string::npos)
        << reports.Reports()[0].description;
    fs::remove(c.file);
  }
}

// A folder whose slices don't stack is refused naming the slice: one of
// another grid, one that leaves a gap in Z.
TEST_F(VoxelPhantomTest, FolderOfSlicesThatDoNotStackIsRefused)
{
  const auto slice = [](int nx, double zMin) {
    std::ostringstream text;
    text << "1\n0 Water\n" << nx << " 1 1 \n-1 1\n-1 1\n" << zMin << " " << zMin + 2 << "\n";
    for (int i = 0; i < 2 * nx; ++i) {
      text << "0 ";
    }
    return text.str();
  };
  WriteTextFile("Data.dat", "1\n3\na\nb\nc\n1\nWater 2\n");
  WriteTextFile("a.tvox", slice(2, 0));
  WriteTextFile("b.tvox", slice(2, 4));
  WriteTextFile("c.tvox", slice(2, 2));
  const std::optional<DicomVoxelPhantom> stacked = Read(".");
  ASSERT_TRUE(stacked);  // listed out of order: stacked in ascending Z
  EXPECT_EQ(stacked->voxelsZ, 3u);
  EXPECT_EQ(stacked->layerFiles, (std::vector<std::string>{"./a.tvox", "./c.tvox", "./b.tvox"}));

  for (const auto& [file, content, expected] :
       {std::tuple{"c.tvox", slice(3, 2), "./c.tvox has 3 x 1 voxels in X and Y"},
        std::tuple{"c.tvox", slice(2, 2.5),
                   "slice ./c.tvox spans Z 2.5 to 4.5 and touches neither end"}}) {
    SCOPED_TRACE(expected);
    WriteTextFile(file, content);
    RecordingExceptionHandler reports;
    EXPECT_FALSE(Read("."));
    ASSERT_GE(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].severity, FatalException);
    EXPECT_NE(reports.Reports()[0].description.find(expected), std::string::npos)
        << reports.Reports()[0].description;
  }
}

// The worked example of the sub-phantom format: the voxels it lists get their
// values, the others kOutsideSolid; extents as the file gives them.
TEST_F(VoxelPhantomTest, SubPhantomFillsTheGridItLists)
{
  WriteTextFile("phantom.tvoxp",
                "2\n0 Bone\n1 Water\n3 2 1\n-1.5 1.5\n-1 1\n-1 1\n1 2\n-1 -1\n1 0 \n1 1.85 \n");
  const std::optional<DicomVoxelPhantom> phantom = Read("phantom.tvoxp");
  ASSERT_TRUE(phantom);
  EXPECT_TRUE(phantom->subPhantom);
  constexpr std::uint16_t out = DicomVoxelPhantom::kOutsideSolid;
  EXPECT_EQ(phantom->materialIndices, (std::vector<std::uint16_t>{out, 1, 0, out, out, out}));
  EXPECT_EQ(phantom->densities, (std::vector<float>{0, 1, 1.85f, 0, 0, 0}));
  EXPECT_TRUE(phantom->Problems().empty());
}
}  // namespace
