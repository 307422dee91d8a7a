// What the stand-in's UI does where Geant4's crashes, hangs or records
// macros: it refuses, reports and goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "G4StateManager.hh"
#include "G4UIcmdWithAString.hh"
#include "G4UIcommandStatus.hh"
#include "G4UImanager.hh"
#include "G4UImessenger.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
// Counts the commands that reach the messenger, so a test can tell a command carried out from one
// refused.
struct CountingMessenger : G4UImessenger
{
  void SetNewValue(G4UIcommand*, G4String) override { ++calls; }
  int calls = 0;
};
}  // namespace

// EXPECT_EXIT runs the block in a child process, so deleting the shared manager does not reach the
// other tests. The exit code is 0 only if GetUIpointer() is still null once a command has been
// made, and std::exit ends the child without running the destructors of the local command and
// messenger.
TEST(StandinUIRefusalsDeathTest, CommandMadeAfterTheManagerIsDeletedStaysOut)
{
  EXPECT_EXIT(
      {
        CountingMessenger messenger;
        delete G4UImanager::GetUIpointer();
        G4UIcmdWithAString after("/h4s/after", &messenger);
        std::exit(G4UImanager::GetUIpointer() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StandinUIRefusals, CommandWithoutMessengerIsNotCarriedOut)
{
  RecordingExceptionHandler handler;
  G4UIcmdWithAString orphan("/h4s/orphan", nullptr);
  // Drops whatever was reported while the command was made, so that the count below is that of
  // ApplyCommand alone.
  handler.Clear();
  EXPECT_EQ(G4UImanager::GetUIpointer()->ApplyCommand("/h4s/orphan x"), fCommandNotFound);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4UIcommand::DoIt");
  EXPECT_EQ(handler.Reports()[0].code, "UI2031");
}

TEST(StandinUIRefusals, AliasThatHoldsItselfIsStopped)
{
  CountingMessenger messenger;
  G4UIcmdWithAString command("/h4s/alias", &messenger);
  G4UImanager* ui = G4UImanager::GetUIpointer();
  // The value of loop is {loop} again, so replacing it brings back the same text each time.
  ui->SetAlias("loop {loop}");
  OutputCapture capture;
  EXPECT_EQ(ui->ApplyCommand("/h4s/alias {loop}"), fAliasNotFound);
  // The manager is shared by the tests, so the alias must not outlive this one.
  ui->RemoveAlias("loop");
  EXPECT_EQ(messenger.calls, 0);
  EXPECT_NE(capture.Err().find("does not end"), std::string::npos);
}

TEST(StandinUIRefusals, MacroRecordingIsNotProvided)
{
  CountingMessenger messenger;
  G4UIcmdWithAString command("/h4s/rec", &messenger);
  RecordingExceptionHandler handler;
  G4UImanager* ui = G4UImanager::GetUIpointer();
  EXPECT_EQ(ui->ApplyCommand("@@/h4s/rec x"), fCommandNotFound);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "UIMAN0201");
  // Nothing is being recorded: the next command is carried out.
  EXPECT_EQ(ui->ApplyCommand("/h4s/rec x"), fCommandSucceeded);
  // One call in all: the line with the @@ prefix did not reach the messenger, the plain one did.
  EXPECT_EQ(messenger.calls, 1);
}
