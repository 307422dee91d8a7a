// End-to-end runs of dicom-intersect: a text phantom file in a fresh folder,
// commands from the command line and from a macro, and the sub-phantom file,
// exit status and lines that come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ProgramRun.hh"
#include "SmallFileSystem.hh"
#include "SubPhantomFigures.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
const std::string kBinDir = DICOM_BIN_DIR;
const std::string kUserCommand = "/dicom/intersectWithUserVolume";

// A per-slice text phantom of 3 x 2 x 1 voxels (1 x 1 x 2 mm): Bone, then
// Water; voxels 0 and 2 are bone of 1.85 g/cm3, the others water of 1 g/cm3.
const char* const kSmallPhantom =
    "2\n0 Bone\n1 Water\n3 2 1 \n-1.5 1.5\n-1 1\n9 11\n"
    "0 1 0 \n1 1 1 \n"
    "1.85 1 1.85 1 1 1 ";

// A box holding voxels 1 and 2 of the first row.
const char* const kBoxParameters = "0.5 -0.5 0 0 0 0 BOX 1 0.5 1";
const char* const kBoxResult =
    "2\n0 Bone\n1 Water\n3 2 1\n-1.5 1.5\n-1 1\n-1 1\n1 2\n-1 -1\n1 0 \n1 1.85 \n";

class IntersectHostTest : public ::testing::Test
{
 protected:
  void SetUp() override { WriteText(root / "small.tvox", kSmallPhantom); }

  // Runs a shell command line in the test's folder.
  ProgramRun Run(const std::string& commandLine) const { return RunCommandLine(root, commandLine); }

  ProgramRun Intersect(const std::string& arguments) const
  {
    return Run(kBinDir + "/dicom-intersect " + arguments);
  }

  bool OutputExists() const { return fs::exists(root / "phantom.tvoxp"); }
  std::string Output() const { return ReadText(root / "phantom.tvoxp"); }

  const TempDir tempDir{"dicom_intersect_test_" + CurrentTestFolderName() + "_"};
  const fs::path& root = tempDir.Path();
};

TEST_F(IntersectHostTest, UserSolidCommandWritesTheSubPhantom)
{
  const ProgramRun result = Intersect("small.tvox '" + kUserCommand + " " + kBoxParameters + "'");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Output(), kBoxResult);
}

TEST_F(IntersectHostTest, PlacedVolumeIntersectsLikeTheSameUserSolid)
{
  const ProgramRun result = Intersect(
      "small.tvox --place 'Slab BOX 0.5 -0.5 0 0 0 0 1 0.5 1' "
      "'/dicom/intersectWithVolume Slab'");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Output(), kBoxResult);
}

TEST_F(IntersectHostTest, MacroCommandsRunBeforeCommandLineCommands)
{
  WriteText(root / "run.mac",
            "# everything first\n\n  " + kUserCommand + " 0 0 0 0 0 0 BOX 10 10 10  \n");

  const ProgramRun result =
      Intersect("small.tvox -m run.mac '" + kUserCommand + " " + kBoxParameters + "'");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Output(), kBoxResult);
}

// --time reports each command's duration, in order, and changes nothing else.
TEST_F(IntersectHostTest, TimeOptionReportsEveryCommandInOrder)
{
  const std::string first = kUserCommand + " 0 0 0 0 0 0 BOX 10 10 10";
  const std::string second = kUserCommand + " " + kBoxParameters;
  const ProgramRun result = Intersect("--time small.tvox '" + first + "' '" + second + "'");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Output(), kBoxResult);
  std::vector<std::string> reports;
  for (const std::string& line : Lines(result.out)) {
    if (line.find(" took ") != std::string::npos)
      reports.push_back(line);
  }
  ASSERT_EQ(reports.size(), 2u);
  const std::string prefixes[] = {"dicom-intersect: command \"" + first + "\" took ",
                                  "dicom-intersect: command \"" + second + "\" took "};
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(reports[i].rfind(prefixes[i], 0), 0u) << reports[i];
    const std::string seconds = reports[i].substr(prefixes[i].size());
    EXPECT_GE(std::stod(seconds), 0.) << reports[i];
    EXPECT_EQ(seconds.substr(seconds.size() - 2), " s") << reports[i];
  }
}

TEST_F(IntersectHostTest, FailuresAreOneLineWithTheirStatusAndWriteNothing)
{
  WriteText(root / "short.tvox",
            "2\n0 Bone\n1 Water\n3 2 1 \n-1.5 1.5\n-1 1\n9 11\n0 1 0 \n1 1 1 \n1.85 1 ");
  WriteText(root / "badindex.tvox", "1\n0 Water\n1 1 1 \n-1 1\n-1 1\n-1 1\n3 \n1 ");
  struct Case
  {
    const char* label;
    std::string arguments;
    int status;
    std::string lineStart;
  };
  const Case cases[] = {
      {"no arguments", "", 2, "dicom-intersect: no phantom file given"},
      {"unknown option", "small.tvox --bogus", 2, "dicom-intersect: unknown option '--bogus'"},
      {"missing phantom", "nothere.tvox", 3, "dicom-intersect: reading nothere.tvox failed: "},
      {"voxel blocks shorter than the head", "short.tvox", 3,
       "dicom-intersect: reading short.tvox failed: FatalException: ReadDicomVoxelPhantom: "},
      {"index beyond the materials", "badindex.tvox", 3,
       "dicom-intersect: badindex.tvox: 1 voxels have a material index beyond the material list"},
      {"bad placement number", "small.tvox --place 'Ball ORB 0 zero 0 0 0 0 1'", 4,
       "dicom-intersect: --place \"Ball ORB 0 zero 0 0 0 0 1\": POS_Y 'zero' is not a number"},
      {"unknown placement type", "small.tvox --place 'Ball BALL 0 0 0 0 0 0 1'", 4,
       "dicom-intersect: --place \"Ball BALL 0 0 0 0 0 0 1\" failed: FatalException: "
       "G4tgbVolume::FindOrConstructG4Solid(): "},
      {"two solids of one name",
       "small.tvox --place 'A ORB 0 0 0 0 0 0 1' --place 'A BOX 0 0 0 0 0 0 1 1 1'", 2,
       "dicom-intersect: two --place solids are named 'A': give each a name of its own"},
      {"placement parameter count", "small.tvox --place 'Slab BOX 0 0 0 0 0 0 1 1'", 4,
       "dicom-intersect: --place \"Slab BOX 0 0 0 0 0 0 1 1\": Solid type BOX needs 3 "
       "parameters, 2 given"},
      {"unreadable macro", "small.tvox -m nothere.mac", 5,
       "dicom-intersect: can't read macro file 'nothere.mac'"},
      {"unknown command", "small.tvox '/dicom/nosuch 1'", 6,
       "dicom-intersect: command \"/dicom/nosuch 1\" failed: command not found (status 100)"},
      {"macro-recording mark", "small.tvox ' @/dicom/intersectWithVolume Slab'", 6,
       "dicom-intersect: command \"@/dicom/intersectWithVolume Slab\" refused: a command "
       "can't start with '@'"},
      {"fatal report", "small.tvox '/dicom/intersectWithVolume Nothing'", 6,
       "dicom-intersect: command \"/dicom/intersectWithVolume Nothing\" failed: "
       "FatalErrorInArgument: DicomIntersectVolume::GetLogicalVolumes:: ERROR: "
       "no logical volume found with name Nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProgramRun result = Intersect(c.arguments);

    EXPECT_EQ(result.status, c.status);
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0].substr(0, c.lineStart.size()), c.lineStart);
    EXPECT_FALSE(OutputExists());
  }
}

TEST_F(IntersectHostTest, BlanksAroundACommandAreTrimmed)
{
  const ProgramRun result =
      Intersect("small.tvox '  " + kUserCommand + " " + kBoxParameters + " \t'");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Output(), kBoxResult);
}

TEST_F(IntersectHostTest, AFailingCommandStopsTheOnesAfterIt)
{
  const ProgramRun result =
      Intersect("small.tvox '/dicom/nosuch' '" + kUserCommand + " " + kBoxParameters + "'");

  EXPECT_EQ(result.status, 6);
  EXPECT_FALSE(OutputExists());
}

// A sub-phantom file that can't be written ends the run with its own status,
// after the report naming the file and the system's reason; the commands
// after it do not run.
TEST_F(IntersectHostTest, UnwritableSubPhantomEndsWithItsStatus)
{
  fs::create_directory(root / "phantom.tvoxp");
  const ProgramRun result =
      Intersect("small.tvox '" + kUserCommand + " " + kBoxParameters + "' '/dicom/nosuch'");

  EXPECT_EQ(result.status, 7);
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 2u) << result.err;
  EXPECT_NE(lines[0].find("Cannot open phantom.tvoxp for writing (Is a directory)"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1], "dicom-intersect: command \"" + kUserCommand + " " + kBoxParameters +
                          "\": phantom.tvoxp was not written");
  EXPECT_TRUE(fs::is_directory(root / "phantom.tvoxp"));
}

// A phantom.tvoxp that is a symbolic link is replaced by the new file; the
// file it led to is left alone.
TEST_F(IntersectHostTest, SubPhantomReplacesALinkNotItsTarget)
{
  WriteText(root / "elsewhere.txt", "not a sub-phantom");
  fs::create_symlink(root / "elsewhere.txt", root / "phantom.tvoxp");
  const ProgramRun result = Intersect("small.tvox '" + kUserCommand + " " + kBoxParameters + "'");

  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(fs::is_symlink(root / "phantom.tvoxp"));
  EXPECT_EQ(Output(), kBoxResult);
  EXPECT_EQ(ReadText(root / "elsewhere.txt"), "not a sub-phantom");
}

// A sub-phantom never replaces a file the run reads: the phantom (by any
// name: a path through its folder, a hard or a symbolic link), its series'
// Data.dat, CT2Density.dat, a slice Data.dat lists or a phantom file made
// from one, even when that file does not exist yet, or when only a numbered
// name hits it. The run stops before any command, and writes nothing.
TEST_F(IntersectHostTest, SubPhantomThatWouldReplaceAnInputIsAUsageError)
{
  fs::create_directory(root / "series");
  WriteText(root / "series/Data.dat", "1\n2\ns1\nring-2\n0\n");
  for (const char* name : {"CT2Density.dat", "s1.dcm", "ring-2.dcm", "small.json"})
    WriteText(root / "series" / name, name);
  WriteText(root / "series/small.tvox", kSmallPhantom);
  WriteText(root / "phantom.tvoxp", kSmallPhantom);
  fs::create_hard_link(root / "series/small.tvox", root / "hard.tvoxp");
  fs::create_symlink("series/small.tvox", root / "link.tvoxp");
  WriteText(root / "run.mac", "# nothing\n");
  const std::string box = " '" + kUserCommand + " " + kBoxParameters + "'";
  struct Case
  {
    std::string arguments;
    std::string output;
    std::string input;
  };
  const Case cases[] = {
      {"series/small.tvox --output series/small.tvox", "series/small.tvox", "the phantom read"},
      {"series/small.tvox --output ./series/../series/small.tvox", "./series/../series/small.tvox",
       "the phantom read"},
      {"series/small.tvox --output hard.tvoxp", "hard.tvoxp", "the phantom read"},
      {"series/small.tvox --output link.tvoxp", "link.tvoxp", "the phantom read"},
      {"phantom.tvoxp", "phantom.tvoxp", "the phantom read"},
      {"series/small.tvox -o series/small.json", "series/small.json", "a file of the phantom read"},
      {"series/small.tvox -o series/Data.dat", "series/Data.dat", "the driver file of its series"},
      {"series/small.tvox -o series/CT2Density.dat", "series/CT2Density.dat",
       "the calibration of its series"},
      {"series/small.tvox -o series/s1.dcm", "series/s1.dcm", "a slice of its series"},
      {"series/small.tvox -o series/s1.tvoxb", "series/s1.tvoxb", "a phantom file of its series"},
      {"series/small.tvox -o series/ALL.tvox", "series/ALL.tvox", "a phantom file of its series"},
      {"series/small.tvox -o series/ring.tvox" + box, "series/ring-2.tvox",
       "a phantom file of its series"},
      {"series/small.tvox -m run.mac -o ./run.mac", "./run.mac", "the macro read"},
  };
  const std::map<std::string, std::string> before = FolderContents(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun result = Intersect(c.arguments + box);

    EXPECT_EQ(result.status, 2);
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0].rfind("dicom-intersect: the sub-phantom " + c.output + " would replace ", 0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find(", " + c.input + "; nothing was written"), std::string::npos)
        << lines[0];
    EXPECT_EQ(FolderContents(root), before);
  }
}

// The lines each command adds: the file, the voxels inside, their volume
// and mass, in total and per material (voxels 1 x 1 x 2 mm: 0.002 cm3).
TEST_F(IntersectHostTest, EachCommandTellsTheVoxelsVolumeAndMassInside)
{
  const ProgramRun result =
      Intersect("small.tvox --output cut.tvoxp '" + kUserCommand + " " + kBoxParameters + "'");

  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(OutputExists());
  EXPECT_EQ(ReadText(root / "cut.tvoxp"), kBoxResult);
  std::vector<std::string> figures;
  for (const std::string& line : Lines(result.out)) {
    if (line.rfind("dicom-intersect: ", 0) == 0)
      figures.push_back(line);
  }
  const std::vector<std::string> expected = {
      "dicom-intersect: cut.tvoxp: inside the solid 2 voxels, 0.004 cm3, 0.0057 g",
      "dicom-intersect: cut.tvoxp: Bone 1 voxels, 0.002 cm3, 0.0037 g",
      "dicom-intersect: cut.tvoxp: Water 1 voxels, 0.002 cm3, 0.002 g"};
  EXPECT_EQ(figures, expected) << result.out;
}

// A name on another file system is written there under a temporary name and
// renamed when complete, so a disk that fills up leaves no part of the new
// file, and the earlier one keeps its content.
TEST_F(IntersectHostTest, OutputOnAnotherFileSystemIsWholeOrNothing)
{
  fs::create_directory(root / "other");
  const SmallFileSystem other(root / "other", 64 << 10);
  if (!other.Mounted())
    GTEST_SKIP() << "mounting a small file system needs root";
  const std::string command = " '" + kUserCommand + " " + kBoxParameters + "'";

  const ProgramRun written = Intersect("small.tvox -o other/cut.tvoxp" + command);
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(ReadText(root / "other/cut.tvoxp"), kBoxResult);
  EXPECT_FALSE(OutputExists());

  other.FillLeaving(16);
  const ProgramRun full = Intersect("small.tvox -o other/cut.tvoxp" + command);
  EXPECT_EQ(full.status, 7);
  EXPECT_NE(full.err.find("Cannot write other/cut.tvoxp (No space left on device): the earlier "
                          "other/cut.tvoxp is left as it was"),
            std::string::npos)
      << full.err;
  EXPECT_EQ(ReadText(root / "other/cut.tvoxp"), kBoxResult);
  EXPECT_FALSE(OutputExists());
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "other")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "cut.tvoxp" || name.find("cut") == std::string::npos) << entry.path();
  }
}

// From ten commands on the numbers are padded, so that the files sort in
// command order.
TEST_F(IntersectHostTest, ManyCommandsNumberTheirFilesInOrder)
{
  std::string commands;
  for (int i = 0; i < 10; ++i)
    commands += " '" + kUserCommand + " " + kBoxParameters + "'";
  const ProgramRun result = Intersect("small.tvox --output box" + commands);

  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    if (entry.path().filename().string().rfind("box", 0) == 0)
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names.front(), "box-01");
  EXPECT_EQ(names.back(), "box-10");
  EXPECT_EQ(ReadText(root / "box-07"), kBoxResult);
  EXPECT_FALSE(OutputExists());
}

// Figures as "NAME: WHAT N voxels, V cm3, M g", by NAME and WHAT.
std::map<std::string, std::map<std::string, std::vector<double>>> ParseFigures(
    const std::string& out)
{
  std::map<std::string, std::map<std::string, std::vector<double>>> figures;
  const std::string prefix = "dicom-intersect: ";
  for (const std::string& line : Lines(out)) {
    const std::size_t colon = line.find(": ", prefix.size());
    const std::size_t voxels = line.find(" voxels, ");
    if (line.rfind(prefix, 0) != 0 || colon == std::string::npos || voxels == std::string::npos)
      continue;
    const std::string name = line.substr(prefix.size(), colon - prefix.size());
    const std::string head = line.substr(colon + 2, voxels - colon - 2);
    const std::size_t blank = head.rfind(' ');
    const std::vector<std::string> rest = Words(line.substr(voxels + 9));
    figures[name][head.substr(0, blank)] = {std::stod(head.substr(blank + 1)),
                                            std::stod(rest.at(0)), std::stod(rest.at(2))};
  }
  return figures;
}

// Several commands on the converted sample, a ball and a ring (concave):
// each file gets its number, and the lines about it agree with its content.
TEST_F(IntersectHostTest, NumberedSubPhantomsAndTheirFiguresAgreeWithEachFile)
{
  ASSERT_EQ(Run(kBinDir + "/dicom-sample --slices 3 --rows 32 --columns 32 series").status, 0);
  ASSERT_EQ(Run(kBinDir + "/dicom-convert --merge series").status, 0);
  const ProgramRun result =
      Intersect("series/ALL.tvox -o parts/cut.tvoxp '" + kUserCommand + " 0 0 0 0 0 0 ORB 8' '" +
                kUserCommand + " 0 0 0 0 0 0 TUBS 4 10 6 0 360'");
  // Without the folder of the name the first file can't be created: the run
  // stops there, and nothing is written in its place.
  EXPECT_EQ(result.status, 7);
  const std::string first = "dicom-intersect: command \"" + kUserCommand + " 0 0 0 0 0 0 ORB 8\": ";
  EXPECT_EQ(Lines(result.err),
            (std::vector<std::string>{
                first + "JustWarning: DicomIntersectVolume::IntersectPhantom: Error: Cannot open "
                        "parts/cut-1.tvoxp for writing (No such file or directory): no "
                        "sub-phantom file is written",
                first + "parts/cut-1.tvoxp was not written"}));
  EXPECT_FALSE(OutputExists());

  fs::create_directory(root / "parts");
  const ProgramRun moved =
      Intersect("series/ALL.tvox -o parts/cut.tvoxp '" + kUserCommand + " 0 0 0 0 0 0 ORB 8' '" +
                kUserCommand + " 0 0 0 0 0 0 TUBS 4 10 6 0 360'");
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_FALSE(fs::exists(root / "phantom.tvoxp"));
  const auto said = ParseFigures(moved.out);
  ASSERT_EQ(said.size(), 2u) << moved.out;
  for (const char* name : {"parts/cut-1.tvoxp", "parts/cut-2.tvoxp"}) {
    SCOPED_TRACE(name);
    const SubPhantomFigures figures = FiguresOf(ReadText(root / name));
    ASSERT_EQ(said.count(name), 1u) << moved.out;
    const auto& lines = said.at(name);
    double totalMass = 0;
    for (std::size_t index = 0; index < figures.names.size(); ++index) {
      const std::size_t count = figures.VoxelsOf(index);
      totalMass += figures.MassOf(index);
      ASSERT_EQ(lines.count(figures.names[index]), count > 0 ? 1u : 0u) << figures.names[index];
      if (count > 0) {
        const std::vector<double>& line = lines.at(figures.names[index]);
        EXPECT_EQ(line[0], count);
        EXPECT_NEAR(line[1], count * figures.voxelVolumeCm3, 1e-5 * line[1]);
        EXPECT_NEAR(line[2], figures.MassOf(index), 1e-5 * line[2]);
      }
    }
    const std::vector<double>& total = lines.at("inside the solid");
    EXPECT_EQ(total[0], figures.inside);
    EXPECT_NEAR(total[2], totalMass, 1e-5 * totalMass);
  }
  EXPECT_GT(FiguresOf(ReadText(root / "parts/cut-2.tvoxp")).concaveRows, 0u);
}

// The converter's own output, per slice and merged, read back and cut by a
// ball and by a placed box.
TEST_F(IntersectHostTest, BothCommandsWorkOnTheConvertedSample)
{
  struct Case
  {
    const char* label;
    const char* convertOptions;
    const char* phantomFile;
    std::size_t nz;
  };
  const Case cases[] = {
      {"merged", "--merge", "series/ALL.tvox", 3},
      {"per slice", "", nullptr, 1},
  };
  ASSERT_EQ(Run(kBinDir + "/dicom-sample --slices 3 --rows 32 --columns 32 series").status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(Run(kBinDir + "/dicom-convert " + c.convertOptions + " series").status, 0);
    std::string phantomFile = c.phantomFile != nullptr ? c.phantomFile : "";
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "series")) {
      if (phantomFile.empty() && entry.path().extension() == ".tvox" &&
          entry.path().filename() != "ALL.tvox") {
        phantomFile = "series/" + entry.path().filename().string();
      }
    }
    ASSERT_FALSE(phantomFile.empty());

    for (const std::string& command :
         {kUserCommand + " 0 0 0 0 0 0 ORB 8", std::string("/dicom/intersectWithVolume Core")}) {
      SCOPED_TRACE(command);
      fs::remove(root / "phantom.tvoxp");
      const ProgramRun result =
          Intersect(phantomFile + " --place 'Core BOX 0 0 0 0 0 0.3 6 6 50' '" + command + "'");
      ASSERT_EQ(result.status, 0) << result.err;

      // Head: the sample's seven materials, the voxel counts, three extents.
      const std::vector<std::string> lines = Lines(Output());
      ASSERT_GT(lines.size(), 12u);
      EXPECT_EQ(lines[0], "7");
      EXPECT_EQ(lines[8], "32 32 " + std::to_string(c.nz));
      // Rows: the middle of every slice holds inside voxels; each such row has
      // one index line and one density line of equal length.
      const std::size_t rows = 32 * c.nz;
      std::size_t rowsWithVoxels = 0;
      std::vector<std::size_t> rowLengths;
      for (std::size_t i = 0; i < rows; ++i) {
        const std::vector<std::string> range = Words(lines[12 + i]);
        ASSERT_EQ(range.size(), 2u);
        if (range[0] == "-1")
          continue;
        ++rowsWithVoxels;
        rowLengths.push_back(std::stoul(range[1]) - std::stoul(range[0]) + 1);
      }
      EXPECT_GT(rowsWithVoxels, 0u);
      ASSERT_EQ(lines.size(), 12 + rows + 2 * rowsWithVoxels);
      for (std::size_t i = 0; i < rowsWithVoxels; ++i) {
        const std::vector<std::string> indices = Words(lines[12 + rows + i]);
        EXPECT_EQ(indices.size(), rowLengths[i]);  // both solids are convex
        EXPECT_EQ(Words(lines[12 + rows + rowsWithVoxels + i]).size(), indices.size());
        for (const std::string& index : indices)
          EXPECT_LT(std::stoul(index), 7u);
      }
    }
  }
}
}  // namespace
