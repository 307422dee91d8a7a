// Dose grids out to planning systems: RT Dose files read back by pydicom (as a
// planning system computes them: values, UIDs, voxel centres) and checked by
// dicom3tools' dciodvfy, the refusals of grids that can't be written, the sum
// of batches, the dose of deposited energy, and the scorer's statistics and
// dose of a known deposit pattern written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "DicomDoseScorer.hh"
#include "DicomRTDose.hh"
#include "DicomVoxelPhantom.hh"
#include "ProgramRun.hh"
#include "RecordingExceptionHandler.hh"
#include "TempDir.hh"

namespace fs = std::filesystem;

namespace
{
// The two UIDs differ only in their last component, so the separate checks of study and frame in
// ExpectReadsBack catch a file that has them swapped.
const char* const kStudy = "1.2.826.0.1.3680043.9.7433.1.1.77.1";
const char* const kFrame = "1.2.826.0.1.3680043.9.7433.1.1.77.2";
// Both tools are named by absolute path because the tests look for them with fs::exists, which
// checks one path and does not search PATH.
const char* const kPython = "/usr/bin/python3";
const char* const kDciodvfy = "/usr/bin/dciodvfy";

DicomDoseReference CtReference(const std::string& study, const std::string& frame)
{
  DicomDoseReference reference;
  reference.studyInstanceUID = study;
  reference.frameOfReferenceUID = frame;
  return reference;
}

// The directions are unit vectors along the patient's axes. In each orientation used here the
// slice direction is row x column, for example (-1,0,0) x (0,1,0) = (0,0,-1). The name becomes
// part of the test's name, so it may hold only letters, digits and underscores.
struct Orientation
{
  const char* name;
  std::array<double, 3> row, column, slice;
};

DicomVolumeGeometry GeometryFacing(const Orientation& orientation)
{
  DicomVolumeGeometry geometry;
  // The three counts and the three sizes all differ, so axes swapped anywhere between writing and
  // reading move the voxel centres or change the shape. The grid has 4 x 3 x 2 = 24 voxels.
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
    // The dose grows with the index, from 1e-4 to 1e-4 x 1.5^23, about 1.12 Gy. The last voxel
    // therefore holds the maximum, and the tests rely on this when they take Dose().back() as the
    // scale of their tolerance. Reordering the pattern would break those tolerances.
    grid.Dose()[voxel] = 1e-4 * std::pow(1.5, static_cast<double>(voxel));
  }
  if (uncertainty) {
    // This must come before the loop, which writes by index and so needs an array that already has
    // an entry for each voxel.
    grid.EnableUncertainty();
    for (std::size_t voxel = 0; voxel < grid.VoxelCount(); ++voxel) {
      // This also rises with the index, so Uncertainty().back() is the largest uncertainty, about
      // 0.056 Gy. The added constant keeps it from being a plain multiple of the dose.
      grid.Uncertainty()[voxel] = 0.05 * grid.Dose()[voxel] + 1e-6;
    }
  }
  return grid;
}

nlohmann::json ReadBack(const fs::path& file)
{
  const ProgramRun run =
      RunCommandLine(file.parent_path(), std::string(kPython) + " " +
                                             DICOM_SOURCE_DIR "/tests/scripts/rtdose_readback.py " +
                                             file.string());
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns one. After a failed run the parse still follows; if the output is then not JSON it
  // throws, which also fails the test, and the script's stderr has been reported by then.
  EXPECT_EQ(run.status, 0) << run.err;
  return nlohmann::json::parse(run.out);
}

bool HavePeers()
{
  // The path check comes first, so no command is run when the interpreter is missing. Importing
  // pydicom is the real condition, since Python may be installed without it. dciodvfy is not
  // covered here; the test that uses it looks for it separately.
  return fs::exists(kPython) &&
         RunCommandLine(fs::temp_directory_path(), std::string(kPython) + " -c 'import pydicom'")
                 .status == 0;
}

// The expected values are passed apart from the grid, which supplies only the voxel centres. One
// function can thus check a dose file, an uncertainty file, and doses worked out independently of
// the grid. An ASSERT in here leaves this function only, and the calling test goes on.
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
  // The loop below indexes both lists by voxel, so a difference in length has to stop the check
  // here.
  ASSERT_EQ(read["dose"].size(), values.size());
  for (std::size_t voxel = 0; voxel < values.size(); ++voxel) {
    // The file holds integers that are multiplied by the scaling, so a value rounded to the
    // nearest integer is off by at most half a step. The 1e-300 is lost beside an ordinary scaling
    // and only keeps the tolerance above zero when the scaling is zero.
    EXPECT_NEAR(read["dose"][voxel].get<double>(), values[voxel], scaling / 2 + 1e-300)
        << "voxel " << voxel;
    const std::array<double, 3> centre = grid.VoxelCentre(voxel);
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // Positions and directions are stored as decimal strings of at most 16 characters, so a
      // direction such as cos 30 degrees comes back rounded. A thousandth of a millimetre leaves
      // room for that.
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
  // A run that crashed or did not recognise the file might print no error lines, which would look
  // the same as a file without errors. Such a run returns a text of its own instead, so the
  // comparison with an empty string fails and shows why.
  if (!run.exited || run.status > 1 || run.err.find("RTDose") == std::string::npos) {
    return "dciodvfy did not check the file: status " + std::to_string(run.status) + "\n" + run.err;
  }
  std::string errors;
  for (const std::string& stream : {run.out, run.err}) {
    std::size_t start = 0;
    while (start < stream.size()) {
      // find gives npos when the last line has no newline; the minimum turns that into the end of
      // the text. start then becomes size + 1 and the loop ends.
      const std::size_t end = std::min(stream.find('\n', start), stream.size());
      const std::string line = stream.substr(start, end - start);
      // rfind with position 0 can match only at the start of the line, so warnings and lines that
      // mention an error further on are not collected.
      if (line.rfind("Error", 0) == 0) {
        errors += line + "\n";
      }
      start = end + 1;
    }
  }
  return errors;
}

// The class is empty because it only ties the tests to their parameter type; each test gets its
// orientation from GetParam().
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
  // The handler has to exist before the write so that a report made during it is counted. A
  // successful write must make none.
  RecordingExceptionHandler handler;
  ASSERT_TRUE(WriteDicomRTDose(file.string(), grid));
  EXPECT_EQ(handler.Count(), 0u);
  ExpectReadsBack(ReadBack(file), grid, grid.Dose(), "PHYSICAL");
  // The name is spelled out rather than taken from DicomRTDoseUncertaintyPath, so the test also
  // pins how the second file is named beside the first.
  const fs::path uncertainty = dir.Path() / "dose-uncertainty.dcm";
  ASSERT_TRUE(fs::exists(uncertainty));
  const nlohmann::json readUncertainty = ReadBack(uncertainty);
  ExpectReadsBack(readUncertainty, grid, grid.Uncertainty(), "ERROR");
  // The dose and its uncertainty are two files of one series.
  EXPECT_EQ(readUncertainty["series"], ReadBack(file)["series"]);

  // Without dciodvfy only these two checks are left out; the rest of the test still runs.
  if (fs::exists(kDciodvfy)) {
    EXPECT_EQ(IodErrors(file), "");
    EXPECT_EQ(IodErrors(uncertainty), "");
  }

  // The library's own reader gives the grid back, for the sum of batches.
  const std::optional<DicomDoseGrid> read = ReadDicomRTDose(file.string());
  // Only the dose file's path was given to the reader, so the HasUncertainty check below also
  // shows that it finds the uncertainty file by itself.
  ASSERT_TRUE(read);
  EXPECT_EQ(DicomDoseGridMismatch(read->Geometry(), grid.Geometry()), "");
  EXPECT_EQ(read->Reference().frameOfReferenceUID, kFrame);
  EXPECT_EQ(read->Reference().patientID, "P-17");
  ASSERT_TRUE(read->HasUncertainty());
  for (std::size_t voxel = 0; voxel < grid.VoxelCount(); ++voxel) {
    // The tolerance is a fixed fraction of the largest dose, 1.12 / 130000 or about 8.6e-6 Gy, for
    // all voxels alike. It is tight for the last voxel but nearly 9% of the first one's 1e-4 Gy,
    // because one scaling serves the whole grid.
    EXPECT_NEAR(read->Dose()[voxel], grid.Dose()[voxel], grid.Dose().back() / 130000);
    EXPECT_NEAR(read->Uncertainty()[voxel], grid.Uncertainty()[voxel],
                grid.Uncertainty().back() / 130000);
  }
}

// With 0.5 it makes a vector of length 1, as 3/4 + 1/4 = 1. The turned orientation and the tilted
// slices of the refusal cases both use it.
const double kCos30 = std::sqrt(3.) / 2;
INSTANTIATE_TEST_SUITE_P(
    Orientations, RTDoseReadBack,
    ::testing::Values(Orientation{"HeadFirstSupine", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      Orientation{"FeetFirstSupine", {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                      Orientation{"HeadFirstProne", {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
                      Orientation{"TurnedAboutZ", {kCos30, 0.5, 0}, {-0.5, kCos30, 0}, {0, 0, 1}}),
    [](const ::testing::TestParamInfo<Orientation>& info) { return info.param.name; });

// Each case starts from a grid that can be written and changes one thing through spoil. spoil is a
// plain function pointer, so the lambdas given for it cannot capture anything. code is the report
// code that the change must lead to.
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
  // The geometry is the head-first supine one that the read-back test writes successfully, so a
  // refusal here comes from the spoiling alone.
  DicomDoseGrid grid = PatternGrid(GeometryFacing({"", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), false);
  GetParam().spoil(grid);
  RecordingExceptionHandler handler;
  EXPECT_FALSE(WriteDicomRTDose((dir.Path() / "dose.dcm").string(), grid));
  // Exactly one report is required, which also keeps the accesses to Reports()[0] within range.
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "WriteDicomRTDose");
  EXPECT_EQ(handler.Reports()[0].code, GetParam().code);
  EXPECT_NE(handler.Reports()[0].description.find("dose.dcm"), std::string::npos);
  // An empty directory shows that the refusal leaves no partly written file behind, under this
  // name or another.
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// The bad values sit at different places: the negative dose inside the grid, the NaN in its first
// voxel. NaN needs a case of its own because each ordered comparison with it is false, so a test
// for dose < 0 does not notice it.
INSTANTIATE_TEST_SUITE_P(
    Grids, RTDoseRefusal,
    ::testing::Values(
        RefusalCase{"NoStudy", [](DicomDoseGrid& g) { g.SetReference(CtReference("", kFrame)); },
                    "Missing UID"},
        RefusalCase{"NoFrameOfReference",
                    [](DicomDoseGrid& g) { g.SetReference(CtReference(kStudy, "")); },
                    "Missing UID"},
        RefusalCase{"NegativeDose", [](DicomDoseGrid& g) { g.Dose()[5] = -1e-3; }, "Bad dose grid"},
        RefusalCase{"NotANumber", [](DicomDoseGrid& g) { g.Dose()[0] = std::nan(""); },
                    "Bad dose grid"},
        RefusalCase{"SlicesOffTheNormal",
                    [](DicomDoseGrid& g) {
                      // The new slice direction still has length 1 but leans 30 degrees from the
                      // normal (0, 0, 1), so only the angle is wrong. The grid is built anew from
                      // the changed geometry, and the pattern's doses are not copied into it.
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
  // This clears the whole reference, including the patient's name and ID, not just the two UIDs.
  grid.SetReference({});
  DicomRTDoseOptions options;
  // The NoStudy and NoFrameOfReference cases show the default: without this option a missing UID
  // is refused.
  options.newUIDsWhenMissing = true;
  const fs::path file = dir.Path() / "dose.dcm";
  ASSERT_TRUE(WriteDicomRTDose(file.string(), grid, options));
  const std::optional<DicomDoseGrid> read = ReadDicomRTDose(file.string());
  ASSERT_TRUE(read);
  // The UIDs are checked as read from the file, and they must differ from each other because they
  // identify different things.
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
  const DicomDoseGrid grid =
      PatternGrid(GeometryFacing({"", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), false);
  ASSERT_TRUE(WriteDicomRTDose((dir.Path() / "dose.dcm").string(), grid));
  // The script is inside single quotes, so its Python strings use double quotes. The real newlines
  // are needed because a for statement cannot follow an import on the same line. Setting the
  // transfer syntax does not reorder the pixel bytes, so the script converts them itself to match;
  // otherwise the big-endian copy would hold little-endian pixels. The relative file names work
  // because the command runs in the temporary directory.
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
  // Closing the file flushes it, so the reader meets the nine characters and not an empty file.
  std::fclose(file);
  for (const fs::path& path : {dir.Path() / "absent.dcm", text}) {
    // The handler serves both paths, so it is cleared to make the count of one hold for each path
    // separately.
    handler.Clear();
    EXPECT_FALSE(ReadDicomRTDose(path.string()));
    ASSERT_EQ(handler.Count(), 1u) << path;
    EXPECT_EQ(handler.Reports()[0].code, "Not an RT Dose");
    EXPECT_NE(handler.Reports()[0].description.find(path.filename().string()), std::string::npos);
  }
}

// The grid has two voxels, the second with twice the dose of the first, so a sum that mixes voxels
// up is noticed. Without an uncertainty the array is left untouched, which is how a batch says
// that it has none.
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
  const std::optional<DicomDoseGrid> propagated =
      SumDicomDoseGrids({OneVoxelBatch(1., 0.3), OneVoxelBatch(2., 0.4), OneVoxelBatch(3., 1.2)});
  // For the first voxel, sqrt(0.3^2 + 0.4^2 + 1.2^2) = sqrt(1.69) = 1.3.
  ASSERT_TRUE(propagated);
  EXPECT_DOUBLE_EQ(propagated->Dose()[0], 6.);
  EXPECT_DOUBLE_EQ(propagated->Dose()[1], 12.);
  EXPECT_DOUBLE_EQ(propagated->Uncertainty()[0], 1.3);

  // None: from the spread of the batches, sqrt(3 / 2 * ((1-2)^2 + 0 + (3-2)^2)).
  const std::optional<DicomDoseGrid> spread =
      SumDicomDoseGrids({OneVoxelBatch(1., std::nullopt), OneVoxelBatch(2., std::nullopt),
                         OneVoxelBatch(3., std::nullopt)});
  ASSERT_TRUE(spread);
  // The factor n / (n - 1) gives the variance of the sum of n batches, not of their mean. The
  // second voxel's doses are 2, 4 and 6, twice the first's, so its spread doubles as well.
  EXPECT_DOUBLE_EQ(spread->Uncertainty()[0], std::sqrt(3.));
  EXPECT_DOUBLE_EQ(spread->Uncertainty()[1], 2 * std::sqrt(3.));

  const std::optional<DicomDoseGrid> single = SumDicomDoseGrids({OneVoxelBatch(1., std::nullopt)});
  ASSERT_TRUE(single);
  // One batch has no spread, since n - 1 is zero, so the sum must have no uncertainty rather than
  // one of zero.
  EXPECT_FALSE(single->HasUncertainty());
}

TEST(DoseSum, RefusesBatchesOfAnotherGrid)
{
  // This grid is the first of each pair. The other two each differ from it in one way: one lies
  // 0.01 mm further along Z, the other has the same voxels in another frame of reference, where
  // equal coordinates need not mean the same place.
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
    // The report counts grids from 1, so the second of the pair is the one named.
    EXPECT_NE(handler.Reports()[0].description.find("grid 2"), std::string::npos);
  }
}

TEST(DoseOfEnergy, JoulesPerKilogram)
{
  // 1 MeV in 1 mm3 of water (1 mg): 1.602176634e-13 J / 1e-6 kg.
  EXPECT_DOUBLE_EQ(DicomDoseGrid::DoseOfEnergy(1., 1., 1.), 1.602176634e-7);
  // The arguments are MeV, g/cm3 and mm3. Here the mass is 2 x 8 = 16 mg, so the result is 10/16
  // of the one above.
  EXPECT_DOUBLE_EQ(DicomDoseGrid::DoseOfEnergy(10., 2., 8.), 1.602176634e-7 * 10 / 16);
  // A voxel without mass gets no dose, where the plain division would give infinity.
  EXPECT_EQ(DicomDoseGrid::DoseOfEnergy(1., 0., 1.), 0.);
}

// One history: the deposits (voxel, MeV) it made, in order.
using History = std::vector<std::pair<std::size_t, double>>;

// Voxel 1 is hit twice in one history: its square is of the history's sum.
// Voxel 2 is hit in one history only; voxel 3 never.
const std::vector<History> kThreadOneHistories = {
    {{0, 1.0}, {1, 0.25}, {1, 0.75}},
    {{0, 2.0}, {2, 5.0}},
    {},
};
// In the second history voxel 1 is hit, then voxel 0, then voxel 1 again, so repeated hits must be
// joined even when they do not follow each other. Voxel 1 gets 2 MeV there and adds 4 to its
// squares, not 1 + 1.
const std::vector<History> kThreadTwoHistories = {
    {{0, 0.5}, {1, 3.0}},
    {{1, 1.0}, {0, 1.5}, {1, 1.0}},
};

// Sums over whole histories of E and E^2, voxel by voxel.
std::map<std::size_t, std::pair<double, double>> HistorySums(
    const std::vector<std::vector<History>>& threads)
{
  std::map<std::size_t, std::pair<double, double>> sums;
  for (const std::vector<History>& histories : threads) {
    for (const History& history : histories) {
      // The map is new for each history, so a voxel's energy is summed before it is squared. Voxel
      // 1 in thread one's first history adds (0.25 + 0.75)^2 = 1, where squaring each deposit
      // would give 0.625. Voxels that are never hit get no entry in the result.
      std::map<std::size_t, double> perVoxel;
      for (const auto& deposit : history) {
        perVoxel[deposit.first] += deposit.second;
      }
      for (const auto& voxel : perVoxel) {
        sums[voxel.first].first += voxel.second;
        sums[voxel.first].second += voxel.second * voxel.second;
      }
    }
  }
  return sums;
}

void Score(DicomDoseTally& tally, const std::vector<History>& histories)
{
  for (const History& history : histories) {
    for (const auto& deposit : history) {
      tally.Deposit(deposit.first, deposit.second);
    }
    // A history is closed even if it made no deposits, because it still counts in the number of
    // histories that the uncertainty divides by.
    tally.EndHistory();
  }
}

TEST(DoseScorer, ThreadsMergeHistoryByHistorySums)
{
  DicomDoseScorer scorer(4);
  DicomDoseTally one(4);
  DicomDoseTally two(4);
  Score(one, kThreadOneHistories);
  Score(two, kThreadTwoHistories);
  // Ignored: past the grid, no energy; a history still open is not merged.
  two.Deposit(4, 9.);
  two.Deposit(3, 0.);
  two.Deposit(3, -1.);
  // EndHistory is not called after this deposit. If it were merged, voxel 0 would hold 105 MeV
  // instead of 5.
  two.Deposit(0, 100.);
  // The two merges may overlap or run in either order and must give the same sums. The lambdas
  // refer to the local tallies and scorer, so both threads are joined before anything is read or
  // goes out of scope.
  std::thread first([&] { scorer.Merge(one); });
  std::thread second([&] { scorer.Merge(two); });
  first.join();
  second.join();

  // Three histories from the first thread, the empty one included, and two from the second.
  ASSERT_EQ(scorer.Histories(), 5u);
  const auto sums = HistorySums({kThreadOneHistories, kThreadTwoHistories});
  const double n = 5.;
  double total = 0.;
  for (std::size_t voxel = 0; voxel < 4; ++voxel) {
    const auto found = sums.find(voxel);
    const double sum = found == sums.end() ? 0. : found->second.first;
    const double squares = found == sums.end() ? 0. : found->second.second;
    total += sum;
    EXPECT_DOUBLE_EQ(scorer.EnergySum()[voxel], sum) << "voxel " << voxel;
    EXPECT_DOUBLE_EQ(scorer.EnergySquareSum()[voxel], squares) << "voxel " << voxel;
    // Voxel 2 has sum 5 and squares 25 over 5 histories, so sqrt(5/4 x (25 - 25/5)) = 5. Histories
    // that missed the voxel count as zeros. Voxel 3 was never hit and gives 0.
    EXPECT_NEAR(scorer.EnergyUncertainty(voxel),
                std::sqrt(n / (n - 1.) * (squares - sum * sum / n)), 1e-12)
        << "voxel " << voxel;
  }
  // The four voxels hold 5, 6, 5 and 0 MeV, 16 in all.
  EXPECT_DOUBLE_EQ(scorer.TotalEnergy(), total);

  scorer.Reset();
  EXPECT_EQ(scorer.Histories(), 0u);
  EXPECT_EQ(scorer.TotalEnergy(), 0.);
}

// A feet-first phantom of 3 x 2 x 2 voxels of non-square pixels, every
// voxel of its own density (one of none), with the CT's UIDs.
DicomVoxelPhantom ScoredPhantom()
{
  DicomVoxelPhantom phantom;
  phantom.materialNames = {"G4_WATER"};
  phantom.voxelsX = 3;
  phantom.voxelsY = 2;
  phantom.voxelsZ = 2;
  // The bounds are centred on zero in the phantom's own coordinates, and their extent over the
  // voxel count must equal the frame's voxelSize below: 2.4 / 3 = 0.8, 2.4 / 2 = 1.2 and 6 / 2 =
  // 3.
  phantom.xMin = -1.5 * 0.8;
  phantom.xMax = 1.5 * 0.8;
  phantom.yMin = -1.2;
  phantom.yMax = 1.2;
  phantom.zMin = -3.;
  phantom.zMax = 3.;
  phantom.materialIndices.assign(12, 0);
  // One density for each of the 12 voxels. Index 3 has none and must end with zero dose. Index 10
  // is so thin that in the deposit test its dose is several hundred times that of any other voxel.
  phantom.densities = {1.0, 0.3, 1.9, 0.0, 1.05, 0.26, 1.2, 1.0, 0.9, 1.4, 0.001, 2.1};
  DicomPatientFrame frame;
  frame.firstVoxelCentre = G4ThreeVector(-100.4, 55.6, -720.5);
  frame.rowDirection = G4ThreeVector(1., 0., 0.);
  frame.columnDirection = G4ThreeVector(0., 1., 0.);
  // The layers run towards lower Z while rows and columns keep the patient's axes, so the slice
  // direction is opposite to row x column.
  frame.sliceDirection = G4ThreeVector(0., 0., -1.);
  frame.voxelSize = G4ThreeVector(0.8, 1.2, 3.);
  frame.studyInstanceUID = kStudy;
  frame.frameOfReferenceUID = kFrame;
  phantom.patientFrame = frame;
  return phantom;
}

TEST(DoseScorer, KnownDepositsReadBackAsDose)
{
  if (!HavePeers()) {
    GTEST_SKIP() << "python3-pydicom missing: scripts/setup.sh installs it";
  }
  const DicomVoxelPhantom phantom = ScoredPhantom();
  DicomDoseScorer scorer(phantom.VoxelCount());
  DicomDoseTally tally(phantom.VoxelCount());
  // Three histories; voxel v receives (v + 1) * (1, 2, 3) MeV in them.
  for (int history = 1; history <= 3; ++history) {
    for (std::size_t voxel = 0; voxel < phantom.VoxelCount(); ++voxel) {
      tally.Deposit(voxel, static_cast<double>((voxel + 1) * history));
    }
    tally.EndHistory();
  }
  scorer.Merge(tally);
  const std::optional<DicomDoseGrid> grid = scorer.Dose(phantom);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(grid->HasUncertainty());

  // Gy = MeV x 1.602176634e-13 J / (g/cm3 x mm3 x 1e-6 kg); the energy
  // sums 6 (v + 1), spread sqrt(3 / 2 x ((1-2)^2 + 0 + (3-2)^2)) (v + 1).
  const double voxelVolume = 0.8 * 1.2 * 3.;
  std::vector<double> dose;
  std::vector<double> uncertainty;
  for (std::size_t voxel = 0; voxel < phantom.VoxelCount(); ++voxel) {
    const double density = phantom.densities[voxel];
    // The expected doses are worked out here rather than taken from the scorer's grid. For voxel
    // 0, 6 MeV in 1 g/cm3 x 2.88 mm3 gives about 3.34e-7 Gy. Zero density gives zero, as in
    // DoseOfEnergy.
    const double perEnergy = density > 0. ? 1.602176634e-13 / (density * voxelVolume * 1e-6) : 0.;
    dose.push_back(6. * static_cast<double>(voxel + 1) * perEnergy);
    uncertainty.push_back(std::sqrt(3.) * static_cast<double>(voxel + 1) * perEnergy);
  }
  const TempDir dir("dose-scorer");
  const fs::path file = dir.Path() / "dose.dcm";
  ASSERT_TRUE(WriteDicomRTDose(file.string(), *grid));
  // The voxel centres are the phantom's: the first at its first voxel
  // centre, the layers going down Z.
  const std::array<double, 3> last = grid->VoxelCentre(11);
  // Index 11 is the far corner: with X running fastest, 2 + 1 x 3 + 1 x 6 = 11, so it lies two
  // voxels along X, one along Y and one layer down.
  EXPECT_NEAR(last[0], -100.4 + 2 * 0.8, 1e-9);
  EXPECT_NEAR(last[1], 55.6 + 1.2, 1e-9);
  EXPECT_NEAR(last[2], -720.5 - 3., 1e-9);
  ExpectReadsBack(ReadBack(file), *grid, dose, "PHYSICAL");
  ExpectReadsBack(ReadBack(DicomRTDoseUncertaintyPath(file.string())), *grid, uncertainty, "ERROR");
}

TEST(DoseScorer, RefusesAPhantomOfOtherVoxels)
{
  const DicomVoxelPhantom phantom = ScoredPhantom();
  // One voxel more than the phantom's 12, so the scorer's energies cannot be matched to the
  // phantom's densities and no dose is returned.
  const DicomDoseScorer scorer(phantom.VoxelCount() + 1);
  RecordingExceptionHandler handler;
  EXPECT_FALSE(scorer.Dose(phantom));
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "DicomDoseScorer");
  EXPECT_EQ(handler.Reports()[0].code, "Dose grids differ");
  EXPECT_NE(handler.Reports()[0].description.find("12 voxels"), std::string::npos);
}
}  // namespace
