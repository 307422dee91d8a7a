// The README's example sessions, run as a reader types them: every
// "$ COMMAND" line of its indented blocks (a line ending in "\" goes on on
// the next), with the output shown below it up to the next blank or "$" line
// ("..." stands for lines left out). Each command runs after the set-up that
// the README's text gives it, in a folder where build/bin holds this build's
// tools, and must print what the README shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ProgramRun.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
struct Example
{
  std::string command;
  std::vector<std::string> output;
};

std::string Trimmed(const std::string& text)
{
  const std::size_t begin = text.find_first_not_of(' ');
  return begin == std::string::npos ? "" : text.substr(begin);
}

// The examples of the README's indented blocks, in order.
std::vector<Example> ReadmeExamples()
{
  const std::vector<std::string> lines = Lines(ReadText(fs::path(DICOM_SOURCE_DIR) / "README.md"));
  std::vector<Example> examples;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trimmed(lines[i]);
    if (lines[i].rfind("    ", 0) != 0 || line.rfind("$ ", 0) != 0) {
      continue;
    }
    Example example{line.substr(2), {}};
    while (!example.command.empty() && example.command.back() == '\\' && i + 1 < lines.size()) {
      example.command.pop_back();
      example.command = example.command.substr(0, example.command.find_last_not_of(' ') + 1) + " " +
                        Trimmed(lines[++i]);
    }
    for (; i + 1 < lines.size() && !Trimmed(lines[i + 1]).empty() &&
           Trimmed(lines[i + 1]).rfind("$ ", 0) != 0;
         ++i) {
      example.output.push_back(Trimmed(lines[i + 1]));
    }
    examples.push_back(example);
  }
  return examples;
}

// Whether the lines are the expected ones, each "..." standing for any lines.
bool Matches(const std::vector<std::string>& expected, std::size_t e,
             const std::vector<std::string>& actual, std::size_t a)
{
  if (e == expected.size()) {
    return a == actual.size();
  }
  if (expected[e] == "...") {
    for (std::size_t skip = a; skip <= actual.size(); ++skip) {
      if (Matches(expected, e + 1, actual, skip)) {
        return true;
      }
    }
    return false;
  }
  return a < actual.size() && expected[e] == actual[a] && Matches(expected, e + 1, actual, a + 1);
}

// What the README's text has done before a command: shell lines run in the
// reader's folder before it (empty: nothing more).
struct Preparation
{
  std::string command;
  std::string before;
};

// run-sample.sh without its build: the sample written and converted in place.
const char* const kRunSample =
    "build/bin/dicom-sample sample >/dev/null && build/bin/dicom-convert sample >/dev/null";
const std::vector<Preparation> kPreparations = {
    {"build/bin/dicom-index scan --tissue-materials",
     "build/bin/dicom-sample scan >/dev/null && rm scan/Data.dat scan/CT2Density.dat"},
    {"build/bin/dicom-convert --merge --quiet --preview scan", ""},
    {"cd scan", ""},
    {"../build/bin/dicom-intersect ALL.tvox --output ball.tvoxp "
     "\"/dicom/intersectWithUserVolume 0 0 0 0 0 0 ORB 30\"",
     ""},
    {"../build/bin/dicom-convert --merge --quiet --preview --structures auto --outside "
     "BODY=G4_AIR .",
     ""},
    {"build/bin/dicom-index sample --force", kRunSample},
    {"build/bin/dicom-index sample --tissue-materials --force", ""},
    {"build/bin/phantom-info sample/ALL.tvox",
     "rm -r sample && build/bin/dicom-sample sample >/dev/null && "
     "build/bin/dicom-convert --merge sample >/dev/null"},
};
// Examples of a folder the tests can't make (several series of a PACS export).
const std::vector<std::string> kIllustrations = {"build/bin/dicom-index export"};

std::string Joined(const std::vector<std::string>& lines)
{
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

TEST(ReadmeTest, EveryExampleSessionPrintsWhatTheReadmeShows)
{
  const TempDir tempDir("readme_test_");
  const fs::path root = tempDir.Path();
  fs::create_directory(root / "build");
  fs::create_directory_symlink(DICOM_BIN_DIR, root / "build/bin");
  std::map<std::string, std::string> before;
  for (const Preparation& preparation : kPreparations) {
    before[preparation.command] = preparation.before;
  }
  fs::path folder = root;
  std::size_t run = 0;
  for (const Example& example : ReadmeExamples()) {
    SCOPED_TRACE(example.command);
    if (std::find(kIllustrations.begin(), kIllustrations.end(), example.command) !=
        kIllustrations.end()) {
      continue;
    }
    const auto preparation = before.find(example.command);
    ASSERT_TRUE(preparation != before.end()) << "a README example the test has no preparation for";
    ++run;
    if (!preparation->second.empty()) {
      folder = root;
      const ProgramRun prepared = RunCommandLine(folder, preparation->second);
      ASSERT_EQ(prepared.status, 0) << prepared.err;
    }
    if (example.command.rfind("cd ", 0) == 0) {
      folder /= example.command.substr(3);
      continue;
    }
    const ProgramRun result = RunCommandLine(folder, example.command + " 2>&1");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Matches(example.output, 0, Lines(result.out), 0))
        << "the README shows:\n"
        << Joined(example.output) << "the command prints:\n"
        << result.out;
  }
  EXPECT_EQ(run, kPreparations.size()) << "a preparation whose example the README no longer has";
}

// The synopsis under "## dicom-convert" holds the options of the tool's
// --help usage, word for word.
TEST(ReadmeTest, DicomConvertSynopsisIsTheToolsUsage)
{
  const std::vector<std::string> lines = Lines(ReadText(fs::path(DICOM_SOURCE_DIR) / "README.md"));
  auto line = std::find(lines.begin(), lines.end(), "## dicom-convert");
  ASSERT_NE(line, lines.end());
  line = std::find_if(line, lines.end(), [](const std::string& text) {
    return text.rfind("    build/bin/dicom-convert ", 0) == 0;
  });
  std::string synopsis;
  for (; line != lines.end() && !Trimmed(*line).empty(); ++line) {
    synopsis += *line + " ";
  }
  const ProgramRun help = RunCommandLine(
      fs::temp_directory_path(), std::string("'") + DICOM_BIN_DIR + "/dicom-convert' --help");
  ASSERT_EQ(help.status, 0);
  const std::string usage = help.out.substr(0, help.out.find("Converts "));
  // Every help line starts "dicom-convert: ", the first goes on "usage:
  // dicom-convert"; the README's starts "build/bin/dicom-convert".
  std::vector<std::string> helpWords;
  for (const std::string& word : Words(usage)) {
    if (word != "dicom-convert:" && word != "usage:") {
      helpWords.push_back(word);
    }
  }
  std::vector<std::string> readmeWords = Words(synopsis);
  ASSERT_FALSE(helpWords.empty());
  ASSERT_FALSE(readmeWords.empty());
  helpWords.erase(helpWords.begin());
  readmeWords.erase(readmeWords.begin());
  EXPECT_EQ(readmeWords, helpWords) << synopsis << "\n" << usage;
}
}  // namespace
