// What the command-line tools of the project share: the report line written
// for a G4Exception (one line however the description is laid out), and the
// handling of operands, usage errors and --help.
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "OutputCapture.hh"
#include "ToolCommandLine.hh"
#include "ToolExceptionHandler.hh"

namespace
{
struct FoldCase
{
  const char* label;
  const char* text;
  const char* folded;
};

TEST(ToolReport, FoldsEveryDescriptionToOneLine)
{
  const FoldCase cases[] = {
      {"line ends and the blanks around them", "first line  \n   second\n\nthird",
       "first line; second; third"},
      {"Windows line ends", "one\r\ntwo", "one; two"},
      {"tabs become one blank", "name\t\tvalue", "name value"},
      {"blanks inside stay", "a  b   c", "a  b   c"},
      {"white space at the edges goes", "\n \tmessage\t \n", "message"},
      {"nothing but white space", " \n\t ", ""},
  };
  for (const FoldCase& c : cases) {
    EXPECT_EQ(FoldToOneLine(c.text), c.folded) << c.label;
  }
}

TEST(ToolReport, FormatsToolSeverityOriginCodeAndDescription)
{
  EXPECT_EQ(FormatReport("phantom-info", "ReadDicomVoxelPhantom", "Bad head", FatalException,
                         "the voxel counts\nare missing"),
            "phantom-info: FatalException: ReadDicomVoxelPhantom: Bad head: the voxel counts; are "
            "missing");
  EXPECT_EQ(FormatReport("dicom-index", nullptr, nullptr, JustWarning, nullptr),
            "dicom-index: JustWarning: : : ");
  // 7 is within the values the enumeration can hold, past its last enumerator.
  EXPECT_EQ(SeverityName(static_cast<G4ExceptionSeverity>(7)), "UnknownSeverity(7)");
}

TEST(ToolReport, OnlyWarningsAndIgnoredIssuesLetTheToolGoOn)
{
  const std::pair<G4ExceptionSeverity, bool> cases[] = {
      {FatalException, true},     {FatalErrorInArgument, true}, {RunMustBeAborted, true},
      {EventMustBeAborted, true}, {JustWarning, false},         {IgnoreTheIssue, false},
  };
  for (const auto& [severity, fatal] : cases) {
    EXPECT_EQ(IsFatalSeverity(severity), fatal) << SeverityName(severity);
  }
  EXPECT_EQ(SeverityName(IgnoreTheIssue), "IgnoreTheIssue");
}

TEST(ToolCommandLine, TakesOneOperandAndReportsWhatItCannotTake)
{
  OutputCapture capture;
  std::string operand;
  EXPECT_TRUE(TakeOperand("dicom-index", "series", operand, "folder"));
  EXPECT_EQ(operand, "series");
  EXPECT_EQ(capture.Err(), "");

  EXPECT_FALSE(TakeOperand("dicom-index", "other", operand, "folder"));
  EXPECT_FALSE(TakeOperand("dicom-index", "--bogus", operand, "folder"));
  EXPECT_EQ(operand, "series");
  EXPECT_EQ(capture.Err(),
            "dicom-index: usage error: more than one folder given (other)\n"
            "dicom-index: usage error: unknown option --bogus\n");
}

// The stream that the usage went to, as the tool's usage printer saw it.
std::ostream* usageStream = nullptr;
void RecordUsageStream(std::ostream& out)
{
  usageStream = &out;
}

TEST(ToolCommandLine, HelpAndUsageErrorsEndTheRunWithTheUsageOnTheirStream)
{
  struct Case
  {
    const char* label;
    bool commandLineGood;
    bool help;
    std::optional<int> status;
    std::ostream* usage;
  };
  const Case cases[] = {
      {"usage error", false, false, kUsageErrorStatus, &std::cerr},
      {"usage error with --help", false, true, kUsageErrorStatus, &std::cerr},
      {"--help", true, true, 0, &std::cout},
      {"work to do", true, false, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    usageStream = nullptr;
    EXPECT_EQ(StatusWithoutWork(c.commandLineGood, c.help, RecordUsageStream), c.status) << c.label;
    EXPECT_EQ(usageStream, c.usage) << c.label;
  }
}
}  // namespace
