// Configuring the project against a real Geant4 again in the same build
// folder, as a second CI run or a user with a moved Geant4 does: the
// geant4-config script whose flags go into dicomphantom.pc is looked up
// afresh beside each Geant4_DIR, and a missing or failing one stops the
// configuration with a message naming it instead of leaving the flags empty.
// Each case configures a fresh build folder against a copy of this build's
// Geant4 made of symbolic links (the script itself copied, as it finds its
// prefix from where it lies), so that the script can be moved, taken away or
// replaced without touching the real one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProgramRun.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
const fs::path kGeant4Dir = DICOM_GEANT4_DIR;

std::string Quoted(const fs::path& path)
{
  return "'" + path.string() + "'";
}

class Geant4PackageTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    // An installation: Geant4_DIR is PREFIX/lib/cmake/Geant4 (or lib64),
    // the script PREFIX/bin/geant4-config.
    prefix_ = fs::canonical(kGeant4Dir / "../../..");
    configDir_ = fs::relative(fs::canonical(kGeant4Dir), prefix_);
    if (!fs::exists(Script(prefix_))) {
      GTEST_SKIP() << "no geant4-config in " << prefix_ << "/bin (not an installed Geant4)";
    }
  }

  // A copy of the Geant4 at `tree`, with its own geant4-config.
  void CopyGeant4(const fs::path& tree) const
  {
    const ProgramRun copy = RunCommandLine(root_, "cp -as " + Quoted(prefix_) + " " + Quoted(tree));
    ASSERT_EQ(copy.status, 0) << copy.err;
    fs::remove(Script(tree));
    fs::copy_file(Script(prefix_), Script(tree));
  }

  static fs::path Script(const fs::path& tree) { return tree / "bin/geant4-config"; }

  ProgramRun Configure(const fs::path& tree) const
  {
    return RunCommandLine(root_,
                          "cmake -S " + Quoted(DICOM_SOURCE_DIR) + " -B " + Quoted(build_) +
                              " -DDICOM_USE_STANDIN=OFF -DGeant4_DIR=" + Quoted(tree / configDir_));
  }

  fs::path prefix_;
  fs::path configDir_;  // Geant4_DIR below the prefix
  const TempDir tempDir_{"geant4_package_test_" + CurrentTestFolderName() + "_"};
  const fs::path root_ = tempDir_.Path();
  const fs::path build_ = root_ / "build";
};

TEST_F(Geant4PackageTest, ConfiguredAgainstAMovedGeant4ThePackageTakesTheNewFlags)
{
  CopyGeant4(root_ / "first");
  const ProgramRun first = Configure(root_ / "first");
  ASSERT_EQ(first.status, 0) << first.err;
  fs::rename(root_ / "first", root_ / "second");

  const ProgramRun again = Configure(root_ / "second");

  ASSERT_EQ(again.status, 0) << again.err;
  const std::string pc = ReadText(build_ / "dicomphantom.pc");
  EXPECT_NE(pc.find("-I" + (root_ / "second/include/Geant4").string()), std::string::npos) << pc;
  EXPECT_EQ(pc.find((root_ / "first").string()), std::string::npos) << pc;
}

TEST_F(Geant4PackageTest, MissingOrFailingGeant4ConfigStopsTheConfiguration)
{
  struct Case
  {
    const char* label;
    const char* script;  // nullptr: none
    std::string message;
  };
  const Case cases[] = {
      {"missing", nullptr, "geant4-config not found beside Geant4_DIR="},
      {"failing", "#!/bin/sh\necho broken >&2\nexit 3\n",
       "geant4-config --cflags failed (status 3, printed \"\" and \"broken\")"},
      {"silent", "#!/bin/sh\nexit 0\n", "geant4-config --cflags failed (status 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path tree = root_ / c.label;
    CopyGeant4(tree);
    fs::remove(Script(tree));
    if (c.script != nullptr) {
      WriteText(Script(tree), c.script);
      fs::permissions(Script(tree), fs::perms::owner_all);
    }
    fs::remove_all(build_);

    const ProgramRun run = Configure(tree);

    EXPECT_NE(run.status, 0);
    // CMake wraps its messages: the words are compared, not the lines.
    std::string words;
    for (const std::string& word : Words(run.err)) {
      words += word + " ";
    }
    EXPECT_NE(words.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(build_ / "dicomphantom.pc"));
  }
}
}  // namespace
