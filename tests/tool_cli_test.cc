// The report lines that every command-line tool of the project writes for a
// G4Exception: one line however the description is laid out.
#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(FormatReport("phantom-info", "ReadTextPhantom", "Bad head", FatalException,
                         "the voxel counts\nare missing"),
            "phantom-info: FatalException: ReadTextPhantom: Bad head: the voxel counts; are "
            "missing");
  EXPECT_EQ(FormatReport("dicom-index", nullptr, nullptr, JustWarning, nullptr),
            "dicom-index: JustWarning: : : ");
  // 7 is within the values the enumeration can hold, past its last enumerator.
  EXPECT_EQ(SeverityName(static_cast<G4ExceptionSeverity>(7)), "UnknownSeverity(7)");
}
}  // namespace
