// phantom-dose-sum and the job array that feeds it: batches written as RT
// Dose, summed by the tool and read back; the statuses of what it refuses;
// and a task of scripts/dose-array.sbatch, run as Slurm would.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "DicomRTDose.hh"
#include "ProgramRun.hh"
#include "RecordingExceptionHandler.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
const std::string kBin = DICOM_BIN_DIR;

// Twelve voxels, with a different count, size or direction per axis where it helps to tell a
// swapped or mirrored axis from a right one. The last voxel (2, 1, 1) has its centre at x = -10 -
// 2 * 2 = -14, y = 5 + 2 = 7 and z = -100 - 3 = -103, the position the first test expects in the
// tool's output.
DicomVolumeGeometry BatchGeometry()
{
  DicomVolumeGeometry geometry;
  geometry.voxels = {3, 2, 2};
  geometry.voxelSize = {2., 2., 3.};
  geometry.firstVoxelCentre = {-10., 5., -100.};
  geometry.rowDirection = {-1, 0, 0};
  geometry.sliceDirection = {0, 0, -1};  // feet first
  return geometry;
}

// Given to each batch and compared with the sum's reference after reading it back.
DicomDoseReference CtReference()
{
  DicomDoseReference reference;
  reference.studyInstanceUID = "1.2.826.0.1.3680043.9.7433.1.1.88.1";
  reference.frameOfReferenceUID = "1.2.826.0.1.3680043.9.7433.1.1.88.2";
  return reference;
}

// Batch k: a dose that grows with the voxel and differs between batches.
DicomDoseGrid Batch(int k, bool uncertainty)
{
  DicomDoseGrid grid(BatchGeometry(), CtReference());
  for (std::size_t voxel = 0; voxel < grid.VoxelCount(); ++voxel) {
    // The factors for k = 0, 1, 2 are 1, 1.1 and 1.2, adding up to 3.3. The last voxel thus gets
    // 1.2, 1.32 and 1.44, in all 3.96.
    grid.Dose()[voxel] = 0.1 * static_cast<double>(voxel + 1) * (1. + 0.1 * k);
  }
  if (uncertainty) {
    grid.EnableUncertainty();
    for (std::size_t voxel = 0; voxel < grid.VoxelCount(); ++voxel) {
      // Does not depend on k, so three batches added in quadrature give sqrt(3) times the value of
      // one.
      grid.Uncertainty()[voxel] = 0.01 * static_cast<double>(voxel + 1);
    }
  }
  return grid;
}

class DoseSumTool : public ::testing::Test
{
 protected:
  // The names written here are those the command lines of the tests spell out. A failed
  // ASSERT_TRUE leaves only this function; the calling test is marked failed but runs on.
  void WriteBatches(bool uncertainty, int count = 3)
  {
    for (int k = 0; k < count; ++k) {
      const std::string name = "batch-" + std::to_string(k) + ".dcm";
      ASSERT_TRUE(WriteDicomRTDose((dir.Path() / name).string(), Batch(k, uncertainty)));
    }
  }

  // Runs in the test's own folder, so the arguments can name files without a path.
  ProgramRun Sum(const std::string& arguments) const
  {
    return RunCommandLine(dir.Path(), kBin + "/phantom-dose-sum " + arguments);
  }

  TempDir dir{"dose-sum"};
  RecordingExceptionHandler handler;
};

// Within one pixel step of the 16-bit pixels of each file read.
double Step(const std::vector<double>& values)
{
  // Dividing by 65000 instead of 65535 makes the step slightly too large, never too small. The
  // vector must not be empty, as the result of max_element is dereferenced.
  return *std::max_element(values.begin(), values.end()) / 65000;
}

TEST_F(DoseSumTool, BatchesWithUncertaintiesAddInQuadrature)
{
  WriteBatches(true);
  const ProgramRun run = Sum("batch-0.dcm batch-1.dcm batch-2.dcm -o sum.dcm --mha sum.mha");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("3 batches on 3 x 2 x 2 voxels"), std::string::npos) << run.out;
  // The largest dose is the last voxel's (2, 1, 1): feet first, rows to -X.
  EXPECT_NE(run.out.find("at voxel 2,1,1, patient (-14, 7, -103) mm"), std::string::npos)
      << run.out;
  const std::optional<DicomDoseGrid> sum = ReadDicomRTDose((dir.Path() / "sum.dcm").string());
  ASSERT_TRUE(sum);
  ASSERT_TRUE(sum->HasUncertainty());
  // An empty text means that the two geometries agree.
  EXPECT_EQ(DicomDoseGridMismatch(sum->Geometry(), BatchGeometry()), "");
  EXPECT_EQ(sum->Reference().frameOfReferenceUID, CtReference().frameOfReferenceUID);
  for (std::size_t voxel = 0; voxel < sum->VoxelCount(); ++voxel) {
    const double expected = 0.1 * static_cast<double>(voxel + 1) * 3.3;
    // Four steps leave room for the rounding in three batch files and in the sum itself: for a
    // largest dose of 3.96 that is about 0.00024.
    EXPECT_NEAR(sum->Dose()[voxel], expected, 4 * Step(sum->Dose())) << voxel;
    EXPECT_NEAR(sum->Uncertainty()[voxel], std::sqrt(3.) * 0.01 * static_cast<double>(voxel + 1),
                4 * Step(sum->Uncertainty()))
        << voxel;
  }
  EXPECT_NE(ReadText(dir.Path() / "sum.mha").find("DimSize = 3 2 2\n"), std::string::npos);
}

TEST_F(DoseSumTool, BatchesWithoutUncertaintiesGiveTheirSpread)
{
  WriteBatches(false);
  WriteText(dir.Path() / "batches.txt", "batch-0.dcm\nbatch-1.dcm\nbatch-2.dcm\n");
  const ProgramRun run = Sum("--list batches.txt -o sum.dcm");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::optional<DicomDoseGrid> sum = ReadDicomRTDose((dir.Path() / "sum.dcm").string());
  // The batches carry no uncertainty, so the one found here can only come from how their doses
  // differ.
  ASSERT_TRUE(sum && sum->HasUncertainty());
  // Batch doses d(1, 1.1, 1.2): sqrt(3/2 * 2 * (0.1 d)^2) = 0.1 * sqrt(3) * d.
  for (std::size_t voxel = 0; voxel < sum->VoxelCount(); ++voxel) {
    const double d = 0.1 * static_cast<double>(voxel + 1);
    // The tolerance is relative to d: the first voxel, d = 0.1, expects 0.0173 within 0.0003.
    EXPECT_NEAR(sum->Uncertainty()[voxel], 0.1 * std::sqrt(3.) * d, 0.003 * d) << voxel;
  }
}

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// or underscores. The last field is a piece of text looked for in the error output.
struct RefusalCase
{
  const char* name;
  const char* arguments;
  int status;
  const char* says;
};

class DoseSumRefusal : public DoseSumTool, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(DoseSumRefusal, EndsWithItsStatus)
{
  WriteBatches(true, 2);
  DicomVolumeGeometry moved = BatchGeometry();
  // Half a voxel along X, with the voxel counts and sizes unchanged, so that only the position can
  // give the mismatch away.
  moved.firstVoxelCentre[0] += 1.;
  ASSERT_TRUE(
      WriteDicomRTDose((dir.Path() / "moved.dcm").string(), DicomDoseGrid(moved, CtReference())));
  WriteText(dir.Path() / "notes.dcm", "not DICOM");
  const ProgramRun run = Sum(GetParam().arguments);
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.Path() / "sum.dcm"));
}

// Status 2 stands for a command line refused, 3 for a file that is not an RT Dose, 4 for batches
// on different grids.
INSTANTIATE_TEST_SUITE_P(
    Runs, DoseSumRefusal,
    ::testing::Values(
        RefusalCase{"NoBatch", "-o sum.dcm", 2, "no batch"},
        RefusalCase{"NoOutput", "batch-0.dcm", 2, "-o SUM.dcm"},
        RefusalCase{"OutputIsABatch", "batch-0.dcm batch-1.dcm -o batch-1.dcm", 2, "would replace"},
        RefusalCase{"OutputIsABatchsUncertainty",
                    "batch-0.dcm batch-1.dcm -o batch-0-uncertainty.dcm", 2, "would replace"},
        RefusalCase{"NotAnRTDose", "batch-0.dcm notes.dcm -o sum.dcm", 3, "notes.dcm"},
        RefusalCase{"AnotherGrid", "batch-0.dcm moved.dcm -o sum.dcm", 4, "first voxel centre"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Task 7 of the array runs the dose program with seed 7 into its own batch.
TEST(DoseArray, EachTaskRunsItsOwnSeedIntoItsOwnBatch)
{
  TempDir dir("dose-array");
  // Prints its arguments instead of computing a dose, which turns the batch's log into a record of
  // the command line the script built.
  WriteText(dir.Path() / "fake-dose", "#!/bin/sh\necho \"$@\"\n");
  fs::permissions(dir.Path() / "fake-dose", fs::perms::owner_all);
  const ProgramRun run = RunCommandLine(dir.Path(),
                                        "SLURM_ARRAY_TASK_ID=7 PHANTOM_DOSE=./fake-dose "
                                        "bash " DICOM_SOURCE_DIR
                                        "/scripts/dose-array.sbatch ALL.tvox --events '10 0'");
  ASSERT_EQ(run.status, 0) << run.err;
  // The whole log is compared, so an extra or reordered argument fails too. The quotes around 10 0
  // are gone because echo joins its arguments with blanks.
  EXPECT_EQ(ReadText(dir.Path() / "batches" / "batch-7.log"),
            "ALL.tvox --events 10 0 --seed 7 -o batches/batch-7.dcm\n");
  // Without a task number and without arguments the script must fail.
  EXPECT_NE(
      RunCommandLine(dir.Path(), "bash " DICOM_SOURCE_DIR "/scripts/dose-array.sbatch").status, 0);
}
}  // namespace
