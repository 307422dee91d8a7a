// The stand-in's exceptions, application states and conversions, as Geant4 has them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "G4Exception.hh"
#include "G4StateManager.hh"
#include "G4UIcommand.hh"
#include "G4VStateDependent.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

// Constructing the handler is enough to install it, so G4Exception passes the report to it and
// comes back. Even a FatalException returns here, which is what lets the checks after the call
// run.
TEST(StandinException, HandlerRecordsAndReturns)
{
  RecordingExceptionHandler handler;
  G4Exception("A::B", "Code", FatalException, "text");
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "A::B");
  EXPECT_EQ(handler.Reports()[0].code, "Code");
  EXPECT_EQ(handler.Reports()[0].severity, FatalException);
  EXPECT_EQ(handler.Reports()[0].description, "text");
}

// The pointer seen before the scope must come back after it. Tests that expect no handler depend
// on this, since the state manager is one object shared by the whole process.
TEST(StandinException, HandlerIsRestoredOnDestruction)
{
  auto* before = G4StateManager::GetStateManager()->GetExceptionHandler();
  {
    RecordingExceptionHandler handler;
    EXPECT_EQ(G4StateManager::GetStateManager()->GetExceptionHandler(), &handler);
  }
  EXPECT_EQ(G4StateManager::GetStateManager()->GetExceptionHandler(), before);
}

// Geant4's banners, blank lines included: a report starts after an empty
// line and is followed by one.
TEST(StandinException, WarningWithoutHandlerGoesToCoutAndReturns)
{
  // This is a precondition, not a result: a handler left behind by another test would take the
  // report, and the banner would never be printed.
  ASSERT_EQ(G4StateManager::GetStateManager()->GetExceptionHandler(), nullptr);
  OutputCapture capture;
  G4Exception("Origin", "Code", JustWarning, "desc");
  EXPECT_EQ(capture.Out(),
            "\n-------- WWWW ------- G4Exception-START -------- WWWW -------\n"
            "\n*** ExceptionHandler is not defined ***\n"
            "*** G4Exception : Code\n"
            "      issued by : Origin\n"
            "desc\n"
            "*** This is just a warning message. ***\n"
            "-------- WWWW ------- G4Exception-END -------- WWWW -------\n\n");
  EXPECT_EQ(capture.Err(), "");
}

TEST(StandinException, IgnoredIssueWithoutHandlerPrintsNothingAndReturns)
{
  ASSERT_EQ(G4StateManager::GetStateManager()->GetExceptionHandler(), nullptr);
  OutputCapture capture;
  G4Exception("Origin", "Code", IgnoreTheIssue, "desc");
  // Joining the two streams lets one comparison show that neither of them received text.
  EXPECT_EQ(capture.Out() + capture.Err(), "");
}

TEST(StandinException, SuppressedFatalWithoutHandlerGoesToCerrAndReturns)
{
  G4StateManager* manager = G4StateManager::GetStateManager();
  ASSERT_EQ(manager->GetExceptionHandler(), nullptr);
  // With level 2 the report is printed but the process goes on. Without it this severity would end
  // the test program, as the death test shows for two others.
  manager->SetSuppressAbortion(2);
  OutputCapture capture;
  G4ExceptionDescription ed;
  ed << "two" << G4endl << "lines";
  G4Exception("Origin", "Code", RunMustBeAborted, ed, " and a comment");
  // The level lives in the shared manager, so it is put back before any check and cannot leak into
  // other tests.
  manager->SetSuppressAbortion(0);
  EXPECT_EQ(capture.Err(),
            "\n-------- EEEE ------- G4Exception-START -------- EEEE -------\n"
            "\n*** ExceptionHandler is not defined ***\n"
            "*** G4Exception : Code\n"
            "      issued by : Origin\n"
            "two\nlines and a comment\n\n"
            "*** Run Must Be Aborted ***\n"
            "-------- EEEE ------- G4Exception-END -------- EEEE -------\n\n"
            "\n*** G4Exception: Abortion suppressed ***\n"
            "*** No guarantee for further execution ***\n");
  EXPECT_EQ(capture.Out(), "");
  EXPECT_EQ(manager->GetCurrentState(), G4State_PreInit);
}

// Each statement runs in a child process, so the abort does not end the test run. The second
// argument is a pattern searched for in what the child wrote to its standard error.
TEST(StandinExceptionDeathTest, FatalWithoutHandlerAborts)
{
  EXPECT_DEATH(G4Exception("Origin", "Code", FatalException, "desc"), "Aborting execution");
  EXPECT_DEATH(G4Exception("Origin", "Code", EventMustBeAborted, "desc"), "Event Must Be Aborted");
}

// ---------------------------------------------------------------------------
// Application states

namespace
{
// Records the order in which dependents are asked; each answers as told.
class RecordingDependent : public G4VStateDependent
{
 public:
  // The base constructor registers the object with the state manager, so the order of construction
  // is the order of asking. The vector is kept by reference and must outlive the dependent.
  RecordingDependent(std::string name, std::vector<std::string>& asked, G4bool bottom = false)
      : G4VStateDependent(bottom), name_(std::move(name)), asked_(asked)
  {
  }
  // The name is noted before the answer is given, so a dependent that refuses still shows up in
  // the record.
  G4bool Notify(G4ApplicationState) override
  {
    asked_.push_back(name_);
    return accept;
  }
  G4bool accept = true;

 private:
  std::string name_;
  std::vector<std::string>& asked_;
};

// Puts the state back to PreInit, whatever the dependents said.
struct StateRestorer
{
  ~StateRestorer() { G4StateManager::GetStateManager()->SetNewState(G4State_PreInit); }
};
}  // namespace

TEST(StandinStateManager, DependentsAreAskedInTurnAndTheBottomOneDecides)
{
  G4StateManager* manager = G4StateManager::GetStateManager();
  // Declared before the local dependents, so it is destroyed after them: by then they have left
  // the manager, and the static bottom dependent, accepting again by the end of the test, lets the
  // state return to PreInit.
  StateRestorer restorer;
  // Geant4 goes on asking a bottom dependent after it is destroyed: this
  // one, and what it writes to, live as long as the process.
  static std::vector<std::string> asked;
  RecordingDependent firstBottom("first bottom", asked, true);
  RecordingDependent a("a", asked);
  RecordingDependent b("b", asked);
  // The new bottom dependent pushes the first one to the end of the list.
  static auto* const lastBottom = new RecordingDependent("bottom", asked, true);
  RecordingDependent& bottom = *lastBottom;
  asked.clear();

  EXPECT_TRUE(manager->SetNewState(G4State_Idle));
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "first bottom", "bottom"}));

  // A refusal stops the round, but the bottom dependent is still asked and
  // its yes carries the change through.
  a.accept = false;
  asked.clear();
  EXPECT_TRUE(manager->SetNewState(G4State_GeomClosed));
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "bottom"}));
  EXPECT_EQ(manager->GetCurrentState(), G4State_GeomClosed);
  EXPECT_EQ(manager->GetPreviousState(), G4State_Idle);

  a.accept = true;
  bottom.accept = false;
  // The list accepts but the bottom dependent refuses, and its no is final: both the current and
  // the previous state stay as the last successful change left them.
  EXPECT_FALSE(manager->SetNewState(G4State_Idle));
  EXPECT_EQ(manager->GetCurrentState(), G4State_GeomClosed);
  EXPECT_EQ(manager->GetPreviousState(), G4State_Idle);

  // Only the list is searched: the bottom dependent stays.
  EXPECT_FALSE(manager->DeregisterDependent(&bottom));
  // Removal hands back the pointer it was given, then null once the dependent is no longer listed.
  // The object itself lives on and is simply not asked in the next round.
  EXPECT_EQ(manager->RemoveDependent(&a), &a);
  EXPECT_EQ(manager->RemoveDependent(&a), nullptr);
  bottom.accept = true;
  asked.clear();
  EXPECT_TRUE(manager->SetNewState(G4State_Idle));
  EXPECT_EQ(asked, (std::vector<std::string>{"b", "first bottom", "bottom"}));

  // The level is static, so it is lowered again right after the one change under test. Otherwise
  // the restorer's change would print as well.
  G4StateManager::SetVerboseLevel(1);
  OutputCapture capture;
  EXPECT_TRUE(manager->SetNewState(G4State_Init));
  G4StateManager::SetVerboseLevel(0);
  EXPECT_EQ(capture.Out(), "#### G4StateManager::SetNewState from Idle to Init\n");
}

// Numbers are written with the default six significant digits, so 1234567 becomes 1.23457e+06.
// Reading stops at the first character that does not fit, giving 42 for "42abc", and yields zero
// when nothing can be read.
TEST(StandinConversions, FollowStreamSemantics)
{
  EXPECT_EQ(G4UIcommand::ConvertToString(1.3), "1.3");
  EXPECT_EQ(G4UIcommand::ConvertToString(1234567.0), "1.23457e+06");
  EXPECT_EQ(G4UIcommand::ConvertToString(2), "2");
  EXPECT_EQ(G4UIcommand::ConvertToInt("42abc"), 42);
  EXPECT_EQ(G4UIcommand::ConvertToInt("abc"), 0);
  EXPECT_DOUBLE_EQ(G4UIcommand::ConvertToDouble("-2.5e1"), -25.0);
  EXPECT_EQ(G4UIcommand::ConvertToDouble("x"), 0.0);
}
