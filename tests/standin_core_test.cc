// The stand-in's exception and conversion behaviour that the library relies on.
#include <gtest/gtest.h>

#include "G4Exception.hh"
#include "G4StateManager.hh"
#include "G4UIcommand.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

// Constructing the handler is enough to install it; no registration call follows. The fatal report
// is therefore recorded and control returns, instead of the process aborting.
TEST(StandinException, HandlerRecordsAndReturns)
{
  RecordingExceptionHandler handler;
  G4Exception("A::B", "Code", FatalException, "text");
  // An assertion, because the lines below index the first report and would read past an empty
  // list.
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "A::B");
  EXPECT_EQ(handler.Reports()[0].code, "Code");
  EXPECT_EQ(handler.Reports()[0].severity, FatalException);
  EXPECT_EQ(handler.Reports()[0].description, "text");
}

TEST(StandinException, HandlerIsRestoredOnDestruction)
{
  auto* before = G4StateManager::GetStateManager()->GetExceptionHandler();
  {
    RecordingExceptionHandler handler;
    EXPECT_EQ(G4StateManager::GetStateManager()->GetExceptionHandler(), &handler);
  }
  EXPECT_EQ(G4StateManager::GetStateManager()->GetExceptionHandler(), before);
}

TEST(StandinException, WarningWithoutHandlerGoesToCoutAndReturns)
{
  // A handler left behind by another test would take the warning, and neither stream check would
  // mean anything.
  ASSERT_EQ(G4StateManager::GetStateManager()->GetExceptionHandler(), nullptr);
  OutputCapture capture;
  G4Exception("Origin", "Code", JustWarning, "desc");
  EXPECT_NE(capture.Out().find("*** This is just a warning message. ***"), std::string::npos);
  EXPECT_NE(capture.Out().find("issued by : Origin"), std::string::npos);
  EXPECT_TRUE(capture.Err().empty());
}

TEST(StandinExceptionDeathTest, FatalWithoutHandlerAborts)
{
  // The call runs in a child process, and the text is matched against what that child writes to
  // stderr.
  EXPECT_DEATH(G4Exception("Origin", "Code", FatalException, "desc"), "Aborting execution");
  EXPECT_DEATH(G4Exception("Origin", "Code", EventMustBeAborted, "desc"), "Event Must Be Aborted");
}

TEST(StandinConversions, FollowStreamSemantics)
{
  EXPECT_EQ(G4UIcommand::ConvertToString(1.3), "1.3");
  // Default stream precision keeps six significant digits, so 1234567 loses its last one.
  EXPECT_EQ(G4UIcommand::ConvertToString(1234567.0), "1.23457e+06");
  EXPECT_EQ(G4UIcommand::ConvertToString(2), "2");
  // Reading stops at the first character that does not fit; with no leading digits the result is
  // 0.
  EXPECT_EQ(G4UIcommand::ConvertToInt("42abc"), 42);
  EXPECT_EQ(G4UIcommand::ConvertToInt("abc"), 0);
  EXPECT_DOUBLE_EQ(G4UIcommand::ConvertToDouble("-2.5e1"), -25.0);
  EXPECT_EQ(G4UIcommand::ConvertToDouble("x"), 0.0);
}
