// Many series folders converted at once: scripts/convert-many.sh (one
// dicom-convert run per folder under GNU parallel, the failed folders listed
// from the job log, a resumed run) and the Slurm job array script
// scripts/convert-array.sbatch, run as one of its tasks would be. Every
// folder must end up exactly as a dicom-convert run of its own leaves a copy
// of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ProgramRun.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
const std::string kBinDir = DICOM_BIN_DIR;
const std::string kScripts = std::string(DICOM_SOURCE_DIR) + "/scripts";

std::string Quoted(const std::string& text)
{
  return "'" + text + "'";
}

// The environment that makes the scripts run this build's dicom-convert.
std::string WithThisBuild(const std::string& commandLine)
{
  return "DICOM_CONVERT=" + Quoted(kBinDir + "/dicom-convert") + " " + commandLine;
}

// The names of the regular files in a folder.
std::set<std::string> FileNames(const fs::path& folder)
{
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      names.insert(entry.path().filename().string());
    }
  }
  return names;
}

// The folder holds the same files as the reference, byte for byte.
void ExpectSameFiles(const fs::path& folder, const fs::path& reference)
{
  const std::set<std::string> names = FileNames(reference);
  EXPECT_EQ(FileNames(folder), names) << folder;
  for (const std::string& name : names) {
    EXPECT_TRUE(ReadText(folder / name) == ReadText(reference / name))
        << (folder / name) << " differs from the single run's " << (reference / name);
  }
}

// A series folder as a scanner export gives it: slices and a calibration,
// but no "Data.dat" yet (the runs are given --index).
struct Series
{
  std::string folder;
  std::string sampleOptions;
};

const std::vector<Series> kSeries = {
    {"chest three", "--slices 3 --rows 48 --columns 40"},
    {"four-big", "--slices 4 --rows 40 --columns 48 --encoding big"},
    {"five-implicit", "--slices 5 --rows 32 --columns 32 --encoding implicit"},
    {"bare", "--slices 3 --rows 32 --columns 40 --encoding bare"},
};

class ConvertManyTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    fs::create_directory(work_);
    fs::create_directory(reference_);
  }

  // Writes a series into work/FOLDER and its copy into reference/FOLDER.
  void MakeSeries(const Series& series) const
  {
    const ProgramRun sample =
        RunCommandLine(work_, Quoted(kBinDir + "/dicom-sample") + " " + series.sampleOptions + " " +
                                  Quoted(series.folder));
    ASSERT_EQ(sample.status, 0) << sample.err;
    fs::remove(work_ / series.folder / "Data.dat");
    fs::copy(work_ / series.folder, reference_ / series.folder);
  }

  // dicom-convert on the reference copy alone, its output in the same log.
  void ConvertReference(const std::string& folder, const std::string& options) const
  {
    const ProgramRun run = RunCommandLine(
        reference_, "(" + Quoted(kBinDir + "/dicom-convert") + " " + options + " " +
                        Quoted(folder) + " >" + Quoted(folder + "/dicom-convert.log") + " 2>&1)");
    ASSERT_EQ(run.status, 0) << ReadText(reference_ / folder / "dicom-convert.log");
  }

  ProgramRun ConvertMany(const std::string& arguments) const
  {
    return RunCommandLine(work_,
                          WithThisBuild(Quoted(kScripts + "/convert-many.sh") + " " + arguments));
  }

  // The script needs GNU parallel (scripts/setup.sh installs it): without it
  // the test fails rather than passing unseen.
  static void RequireGnuParallel()
  {
    const ProgramRun version = RunCommandLine(fs::temp_directory_path(), "parallel --version");
    ASSERT_EQ(version.out.rfind("GNU parallel", 0), 0u)
        << "GNU parallel is not installed: scripts/setup.sh installs Debian's parallel";
  }

  const TempDir tempDir_{"convert_many_" + CurrentTestFolderName() + "_"};
  const fs::path work_ = tempDir_.Path() / "work";
  const fs::path reference_ = tempDir_.Path() / "reference";
};

TEST_F(ConvertManyTest, FourFoldersAtOnceMatchSingleRunsAndTheBrokenOneIsListed)
{
  RequireGnuParallel();
  std::string folders;
  for (const Series& series : kSeries) {
    MakeSeries(series);
    ConvertReference(series.folder, "--index");
    folders += Quoted(series.folder) + " ";
  }
  // No DICOM file at all: --index finds nothing to list (status 6).
  fs::create_directory(work_ / "no slices");

  const ProgramRun run =
      ConvertMany("--jobs 4 --joblog jobs.log " + folders + "'no slices' -- --index");

  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.err,
            "convert-many: failed: no slices: status 6 (log: no slices/dicom-convert.log)\n");
  EXPECT_EQ(run.out, "convert-many: 4 of 5 folders converted, 1 failed (job log: jobs.log)\n");
  for (const Series& series : kSeries) {
    ExpectSameFiles(work_ / series.folder, reference_ / series.folder);
  }
  EXPECT_NE(ReadText(work_ / "no slices/dicom-convert.log"), "");
  // Nothing but the job log is written outside the folders.
  std::set<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
    entries.insert(entry.path().filename().string());
  }
  EXPECT_EQ(entries, (std::set<std::string>{"bare", "chest three", "five-implicit", "four-big",
                                            "jobs.log", "no slices"}));
}

TEST_F(ConvertManyTest, ResumeFailedRunsOnlyTheFoldersThatFailed)
{
  RequireGnuParallel();
  MakeSeries(kSeries[0]);
  fs::create_directory(work_ / "later");
  const std::string folders = Quoted(kSeries[0].folder) + " later";
  const ProgramRun first = ConvertMany(folders + " -- --index");
  ASSERT_EQ(first.status, 1) << first.out << first.err;
  ASSERT_TRUE(fs::exists(work_ / "convert-many.joblog"));

  // The failed folder gets its slices; the converted one must not run again.
  fs::remove(work_ / kSeries[0].folder / "dicom-convert.log");
  ASSERT_EQ(RunCommandLine(work_, Quoted(kBinDir + "/dicom-sample") + " --slices 2 later").status,
            0);
  fs::remove(work_ / "later/Data.dat");
  const ProgramRun resumed = ConvertMany("--resume-failed " + folders + " -- --index");

  EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  EXPECT_EQ(resumed.err, "");
  EXPECT_EQ(resumed.out,
            "convert-many: 2 of 2 folders converted, 0 failed (job log: convert-many.joblog)\n");
  EXPECT_FALSE(fs::exists(work_ / kSeries[0].folder / "dicom-convert.log"));
  EXPECT_TRUE(fs::exists(work_ / "later/slice001.tvox"));
}

// The array script outside Slurm: SLURM_ARRAY_TASK_ID picks the line of the
// folder list, and the task ends with dicom-convert's status.
TEST_F(ConvertManyTest, ArrayTaskConvertsTheFolderOnItsLineAndKeepsItsStatus)
{
  MakeSeries(kSeries[1]);
  ConvertReference(kSeries[1].folder, "--index");
  fs::create_directory(work_ / "empty folder");
  // A folder whose name looks like an option is a folder all the same.
  ASSERT_EQ(RunCommandLine(work_, Quoted(kBinDir + "/dicom-sample") + " --slices 2 ./-x").status,
            0);
  fs::remove(work_ / "-x/Data.dat");
  WriteText(work_ / "folders.txt", kSeries[1].folder + "\nempty folder\n-x/\n");

  struct Task
  {
    int id;
    int status;
  };
  // 1 and 3: converted; 2: no slice to index (dicom-convert's status 6); 4:
  // past the end of the list.
  for (const Task& task : {Task{1, 0}, Task{2, 6}, Task{3, 0}, Task{4, 2}}) {
    const ProgramRun run = RunCommandLine(
        work_, WithThisBuild("SLURM_ARRAY_TASK_ID=" + std::to_string(task.id) + " bash " +
                             Quoted(kScripts + "/convert-array.sbatch") + " --index"));
    EXPECT_EQ(run.status, task.status) << "task " << task.id << ": " << run.err;
  }
  ExpectSameFiles(work_ / kSeries[1].folder, reference_ / kSeries[1].folder);
  EXPECT_TRUE(fs::exists(work_ / "empty folder/dicom-convert.log"));
  EXPECT_TRUE(fs::exists(work_ / "-x/slice002.tvox"));
}
}  // namespace
