// Dose grids out to planning systems: RT Dose files read back by pydicom (as a
// planning system computes them: values, UIDs, voxel centres) and checked by
// dicom3tools' dciodvfy, the refusals of grids that can't be written, the sum
// of batches and the dose of deposited energy.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "DicomRTDose.hh"
#include "ProgramRun.hh"
#include "RecordingExceptionHandler.hh"
#include "TempDir.hh"

namespace fs = std::filesystem;

namespace
{
const char* const kStudy = "1.2.826.0.1.3680043.9.7433.1.1.77.1";
const char* const kFrame = "1.2.826.0.1.3680043.9.7433.1.1.77.2";
const char* const kPython = "/usr/bin/python3";
const char* const kDciodvfy = "/usr/bin/dciodvfy";

DicomDoseReference CtReference(const std::string& study, const std::string& frame)
{
  DicomDoseReference reference;
  reference.studyInstanceUID = study;
  reference.frameOfReferenceUID = frame;
  return reference;
}

struct Orientation
{
  const char* name;
  std::array<double, 3> row, column, slice;
};

DicomVolumeGeometry GeometryFacing(const Orientation& orientation)
{
  DicomVolumeGeometry geometry;
  geometry.voxels = {4, 3, 2};
  geometry.voxelSize = {0.75, 1.25, 2.5};  // non-square pixels
  geometry.firstVoxelCentre = {-120.375, 33.5, -481.25};
  geometry.rowDirection = orientation.row;
  geometry.columnDirection = orientation.column;
  geometry.sliceDirection = orientation.slice;
  return geometry;
}

// A dose that differs in every voxel and spans several decades.
DicomDoseGrid PatternGrid(const DicomVolumeGeometry& geometry, bool uncertainty)
{
  DicomDoseReference reference = CtReference(kStudy, kFrame);
  reference.patientName = "Doe^Jane";
  reference.patientID = "P-17";
  DicomDoseGrid grid(geometry, reference);
  for (std::size_t voxel = 0; voxel < grid.VoxelCount(); ++voxel) {
    grid.Dose()[voxel] = 1e-4 * std::pow(1.5, static_cast<double>(voxel));
  }
  if (uncertainty) {
    grid.EnableUncertainty();
    for (std::size_t voxel = 0; voxel < grid.VoxelCount(); ++voxel) {
      grid.Uncertainty()[voxel] = 0.05 * grid.Dose()[voxel] + 1e-6;
    }
  }
  return grid;
}

nlohmann::json ReadBack(const fs::path& file)
{
  const ProgramRun run = RunCommandLine(file.parent_path(), std::string(kPython) + " " +
                                                                DICOM_SOURCE_DIR
                                                                "/tests/scripts/rtdose_readback.py " +
                                                                file.string());
  EXPECT_EQ(run.status, 0) << run.err;
  return nlohmann::json::parse(run.out);
}

bool HavePeers()
{
  return fs::exists(kPython) &&
         RunCommandLine(fs::temp_directory_path(), std::string(kPython) + " -c 'import pydicom'")
                 .status == 0;
}

void ExpectReadsBack(const nlohmann::json& read, const DicomDoseGrid& grid,
                     const std::vector<double>& values, const char* doseType)
{
  EXPECT_EQ(read["sopClass"], "1.2.840.10008.5.1.4.1.1.481.2");
  EXPECT_EQ(read["modality"], "RTDOSE");
  EXPECT_EQ(read["study"], kStudy);
  EXPECT_EQ(read["frame"], kFrame);
  EXPECT_EQ(read["units"], "GY");
  EXPECT_EQ(read["doseType"], doseType);
  const double scaling = read["scaling"];
  ASSERT_EQ(read["dose"].size(), values.size());
  for (std::size_t voxel = 0; voxel < values.size(); ++voxel) {
    EXPECT_NEAR(read["dose"][voxel].get<double>(), values[voxel], scaling / 2 + 1e-300)
        << "voxel " << voxel;
    const std::array<double, 3> centre = grid.VoxelCentre(voxel);
    for (std::size_t axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(read["centres"][voxel][axis].get<double>(), centre[axis], 1e-3)
          << "voxel " << voxel << " axis " << axis;
    }
  }
}

// dciodvfy's lines that say the file breaks the RT Dose IOD (or that it
// could not check the file at all).
std::string IodErrors(const fs::path& file)
{
  const ProgramRun run =
      RunCommandLine(file.parent_path(), std::string(kDciodvfy) + " " + file.string());
  if (!run.exited || run.status > 1 || run.err.find("RTDose") == std::string::npos) {
    return "dciodvfy did not check the file: status " + std::to_string(run.status) + "\n" +
           run.err;
  }
  std::string errors;
  for (const std::string& stream : {run.out, run.err}) {
    std::size_t start = 0;
    while (start < stream.size()) {
      const std::size_t end = std::min(stream.find('\n', start), stream.size());
      const std::string line = stream.substr(start, end - start);
      if (line.rfind("Error", 0) == 0) {
        errors += line + "\n";
      }
      start = end + 1;
    }
  }
  return errors;
}

class RTDoseReadBack : public ::testing::TestWithParam<Orientation>
{
};

// Head first supine, feet first supine (slices ascend against the patient's
// Z), head first prone, and an image turned about Z: the positions pydicom
// computes are the voxel centres, the values those written.
TEST_P(RTDoseReadBack, PydicomSeesTheValuesUidsAndVoxelCentres)
{
  if (!HavePeers()) {
    GTEST_SKIP() << "python3-pydicom missing: scripts/setup.sh installs it";
  }
  TempDir dir("rtdose");
  const DicomDoseGrid grid = PatternGrid(GeometryFacing(GetParam()), true);
  const fs::path file = dir.Path() / "dose.dcm";
  RecordingExceptionHandler handler;
  ASSERT_TRUE(WriteDicomRTDose(file.string(), grid));
  EXPECT_EQ(handler.Count(), 0u);
  ExpectReadsBack(ReadBack(file), grid, grid.Dose(), "PHYSICAL");
  const fs::path uncertainty = dir.Path() / "dose-uncertainty.dcm";
  ASSERT_TRUE(fs::exists(uncertainty));
  const nlohmann::json readUncertainty = ReadBack(uncertainty);
  ExpectReadsBack(readUncertainty, grid, grid.Uncertainty(), "ERROR");
  EXPECT_EQ(readUncertainty["series"], ReadBack(file)["series"]);

  if (fs::exists(kDciodvfy)) {
    EXPECT_EQ(IodErrors(file), "");
    EXPECT_EQ(IodErrors(uncertainty), "");
  }

  // The library's own reader gives the grid back, for the sum of batches.
  const std::optional<DicomDoseGrid> read = ReadDicomRTDose(file.string());
  ASSERT_TRUE(read);
  EXPECT_EQ(DicomDoseGridMismatch(read->Geometry(), grid.Geometry()), "");
  EXPECT_EQ(read->Reference().frameOfReferenceUID, kFrame);
  EXPECT_EQ(read->Reference().patientID, "P-17");
  ASSERT_TRUE(read->HasUncertainty());
  for (std::size_t voxel = 0; voxel < grid.VoxelCount(); ++voxel) {
    EXPECT_NEAR(read->Dose()[voxel], grid.Dose()[voxel], grid.Dose().back() / 130000);
    EXPECT_NEAR(read->Uncertainty()[voxel], grid.Uncertainty()[voxel],
                grid.Uncertainty().back() / 130000);
  }
}

const double kCos30 = std::sqrt(3.) / 2;
INSTANTIATE_TEST_SUITE_P(
    Orientations, RTDoseReadBack,
    ::testing::Values(Orientation{"HeadFirstSupine", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      Orientation{"FeetFirstSupine", {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                      Orientation{"HeadFirstProne", {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
                      Orientation{"TurnedAboutZ", {kCos30, 0.5, 0}, {-0.5, kCos30, 0}, {0, 0, 1}}),
    [](const ::testing::TestParamInfo<Orientation>& info) { return info.param.name; });

struct RefusalCase
{
  const char* name;
  void (*spoil)(DicomDoseGrid& grid);
  const char* code;
};

class RTDoseRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(RTDoseRefusal, NothingIsWrittenAndTheReportSaysWhy)
{
  TempDir dir("rtdose");
  DicomDoseGrid grid =
      PatternGrid(GeometryFacing({"", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), false);
  GetParam().spoil(grid);
  RecordingExceptionHandler handler;
  EXPECT_FALSE(WriteDicomRTDose((dir.Path() / "dose.dcm").string(), grid));
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "WriteDicomRTDose");
  EXPECT_EQ(handler.Reports()[0].code, GetParam().code);
  EXPECT_NE(handler.Reports()[0].description.find("dose.dcm"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Grids, RTDoseRefusal,
    ::testing::Values(
        RefusalCase{"NoStudy", [](DicomDoseGrid& g) { g.SetReference(CtReference("", kFrame)); },
                    "Missing UID"},
        RefusalCase{"NoFrameOfReference", [](DicomDoseGrid& g) { g.SetReference(CtReference(kStudy, "")); },
                    "Missing UID"},
        RefusalCase{"NegativeDose", [](DicomDoseGrid& g) { g.Dose()[5] = -1e-3; },
                    "Bad dose grid"},
        RefusalCase{"NotANumber", [](DicomDoseGrid& g) { g.Dose()[0] = std::nan(""); },
                    "Bad dose grid"},
        RefusalCase{"SlicesOffTheNormal",
                    [](DicomDoseGrid& g) {
                      DicomVolumeGeometry tilted = g.Geometry();
                      tilted.sliceDirection = {0, 0.5, kCos30};
                      DicomDoseGrid copy(tilted, g.Reference());
                      g = copy;
                    },
                    "Bad dose grid"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Asked for, a dose without the CT's UIDs gets new ones of its own.
TEST(RTDoseUids, NewOnesWhenAskedFor)
{
  TempDir dir("rtdose");
  DicomDoseGrid grid = PatternGrid(GeometryFacing({"", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), false);
  grid.SetReference({});
  DicomRTDoseOptions options;
  options.newUIDsWhenMissing = true;
  const fs::path file = dir.Path() / "dose.dcm";
  ASSERT_TRUE(WriteDicomRTDose(file.string(), grid, options));
  const std::optional<DicomDoseGrid> read = ReadDicomRTDose(file.string());
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->Reference().studyInstanceUID.empty());
  EXPECT_FALSE(read->Reference().frameOfReferenceUID.empty());
  EXPECT_NE(read->Reference().studyInstanceUID, read->Reference().frameOfReferenceUID);
}

// The reader takes an RT Dose as another writer encodes it: pydicom's
// implicit VR little-endian and explicit VR big-endian copies of one.
TEST(RTDoseRead, ReadsTheEncodingsOfAnotherWriter)
{
  if (!HavePeers()) {
    GTEST_SKIP() << "python3-pydicom missing: scripts/setup.sh installs it";
  }
  TempDir dir("rtdose");
  const DicomDoseGrid grid = PatternGrid(GeometryFacing({"", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), false);
  ASSERT_TRUE(WriteDicomRTDose((dir.Path() / "dose.dcm").string(), grid));
  const ProgramRun run = RunCommandLine(
      dir.Path(), std::string(kPython) +
                      " -c 'import pydicom; from pydicom.uid import ImplicitVRLittleEndian as I, "
                      "ExplicitVRBigEndian as B\n"
                      "for name, uid, implicit, little in ((\"implicit\", I, True, True), "
                      "(\"big\", B, False, False)):\n"
                      " d = pydicom.dcmread(\"dose.dcm\"); a = d.pixel_array\n"
                      " d.file_meta.TransferSyntaxUID = uid; d.is_implicit_VR = implicit; "
                      "d.is_little_endian = little\n"
                      " d.PixelData = a.astype(a.dtype.newbyteorder(\"<\" if little else "
                      "\">\")).tobytes()\n"
                      " d.save_as(name + \".dcm\")'");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"implicit.dcm", "big.dcm"}) {
    const std::optional<DicomDoseGrid> read = ReadDicomRTDose((dir.Path() / name).string());
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(DicomDoseGridMismatch(read->Geometry(), grid.Geometry()), "") << name;
    for (std::size_t voxel = 0; voxel < grid.VoxelCount(); ++voxel) {
      EXPECT_NEAR(read->Dose()[voxel], grid.Dose()[voxel], grid.Dose().back() / 130000)
          << name << " voxel " << voxel;
    }
  }
}

TEST(RTDoseRead, RefusesWhatIsNoRTDose)
{
  TempDir dir("rtdose");
  RecordingExceptionHandler handler;
  const fs::path text = dir.Path() / "notes.dcm";
  std::FILE* file = std::fopen(text.c_str(), "w");
  std::fputs("not DICOM", file);
  std::fclose(file);
  for (const fs::path& path : {dir.Path() / "absent.dcm", text}) {
    handler.Clear();
    EXPECT_FALSE(ReadDicomRTDose(path.string()));
    ASSERT_EQ(handler.Count(), 1u) << path;
    EXPECT_EQ(handler.Reports()[0].code, "Not an RT Dose");
    EXPECT_NE(handler.Reports()[0].description.find(path.filename().string()), std::string::npos);
  }
}

DicomDoseGrid OneVoxelBatch(double dose, std::optional<double> uncertainty)
{
  DicomVolumeGeometry geometry;
  geometry.voxels = {2, 1, 1};
  DicomDoseGrid grid(geometry, CtReference(kStudy, kFrame));
  grid.Dose() = {dose, 2 * dose};
  if (uncertainty) {
    grid.Uncertainty() = {*uncertainty, *uncertainty};
  }
  return grid;
}

TEST(DoseSum, DosesAddAndUncertaintiesCombine)
{
  // Each batch's own uncertainty: added in quadrature.
  const std::optional<DicomDoseGrid> propagated = SumDicomDoseGrids(
      {OneVoxelBatch(1., 0.3), OneVoxelBatch(2., 0.4), OneVoxelBatch(3., 1.2)});
  ASSERT_TRUE(propagated);
  EXPECT_DOUBLE_EQ(propagated->Dose()[0], 6.);
  EXPECT_DOUBLE_EQ(propagated->Dose()[1], 12.);
  EXPECT_DOUBLE_EQ(propagated->Uncertainty()[0], 1.3);

  // None: from the spread of the batches, sqrt(3 / 2 * ((1-2)^2 + 0 + (3-2)^2)).
  const std::optional<DicomDoseGrid> spread = SumDicomDoseGrids(
      {OneVoxelBatch(1., std::nullopt), OneVoxelBatch(2., std::nullopt),
       OneVoxelBatch(3., std::nullopt)});
  ASSERT_TRUE(spread);
  EXPECT_DOUBLE_EQ(spread->Uncertainty()[0], std::sqrt(3.));
  EXPECT_DOUBLE_EQ(spread->Uncertainty()[1], 2 * std::sqrt(3.));

  const std::optional<DicomDoseGrid> single = SumDicomDoseGrids({OneVoxelBatch(1., std::nullopt)});
  ASSERT_TRUE(single);
  EXPECT_FALSE(single->HasUncertainty());
}

TEST(DoseSum, RefusesBatchesOfAnotherGrid)
{
  DicomDoseGrid moved = OneVoxelBatch(1., std::nullopt);
  DicomVolumeGeometry geometry = moved.Geometry();
  geometry.firstVoxelCentre[2] += 0.01;
  DicomDoseGrid other(geometry, moved.Reference());
  DicomDoseGrid elsewhere = OneVoxelBatch(1., std::nullopt);
  elsewhere.SetReference(CtReference(kStudy, "1.2.3.4"));
  for (const DicomDoseGrid& second : {other, elsewhere}) {
    RecordingExceptionHandler handler;
    EXPECT_FALSE(SumDicomDoseGrids({moved, second}));
    ASSERT_EQ(handler.Count(), 1u);
    EXPECT_EQ(handler.Reports()[0].code, "Dose grids differ");
    EXPECT_NE(handler.Reports()[0].description.find("grid 2"), std::string::npos);
  }
}

TEST(DoseOfEnergy, JoulesPerKilogram)
{
  // 1 MeV in 1 mm3 of water (1 mg): 1.602176634e-13 J / 1e-6 kg.
  EXPECT_DOUBLE_EQ(DicomDoseGrid::DoseOfEnergy(1., 1., 1.), 1.602176634e-7);
  EXPECT_DOUBLE_EQ(DicomDoseGrid::DoseOfEnergy(10., 2., 8.), 1.602176634e-7 * 10 / 16);
  EXPECT_EQ(DicomDoseGrid::DoseOfEnergy(1., 0., 1.), 0.);
}
}  // namespace
