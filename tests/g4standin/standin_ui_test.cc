// The stand-in's UI: command registration, application states, the way
// ApplyCommand and DoIt hand parameter text to a messenger, directories,
// messenger helpers, conversions and the units table.
#include <gtest/gtest.h>

#include <CLHEP/Units/PhysicalConstants.h>
#include <CLHEP/Units/SystemOfUnits.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "G4StateManager.hh"
#include "G4UIcmdWithAString.hh"
#include "G4UIcommand.hh"
#include "G4UIcommandStatus.hh"
#include "G4UIcommandTree.hh"
#include "G4UIdirectory.hh"
#include "G4UImanager.hh"
#include "G4UImessenger.hh"
#include "G4UIparameter.hh"
#include "G4UnitsTable.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

// Neither hook may be pure: a messenger that overrides only one must be
// constructible.
static_assert(!std::is_abstract_v<G4UImessenger>);

namespace
{
struct Call
{
  G4UIcommand* command;
  std::string value;
};

// Records every SetNewValue; its current value is whatever the test sets.
// The overrides spell out Geant4's exact signatures (string by value,
// non-const GetCurrentValue), so a mismatch fails to compile.
class RecordingMessenger : public G4UImessenger
{
 public:
  RecordingMessenger() = default;
  RecordingMessenger(const G4String& dir, const G4String& dsc) : G4UImessenger(dir, dsc) {}

  void SetNewValue(G4UIcommand* command, G4String newValue) override
  {
    calls.push_back({command, newValue});
  }
  G4String GetCurrentValue(G4UIcommand*) override { return current; }

  // The protected helpers, made reachable for the tests.
  using G4UImessenger::BtoS;
  using G4UImessenger::CreateCommand;
  using G4UImessenger::DtoS;
  using G4UImessenger::ItoS;
  using G4UImessenger::StoB;
  using G4UImessenger::StoD;
  using G4UImessenger::StoI;
  using G4UImessenger::StoL;
  G4UIdirectory* BaseDir() const { return baseDir; }

  std::vector<Call> calls;
  G4String current;
};

G4UImanager* UI()
{
  return G4UImanager::GetUIpointer();
}

// Sets the application state for one test and puts PreInit back after it.
class UITest : public ::testing::Test
{
 protected:
  void SetUp() override { SetState(G4State_Idle); }
  void TearDown() override { SetState(G4State_PreInit); }
  static void SetState(G4ApplicationState state)
  {
    ASSERT_TRUE(G4StateManager::GetStateManager()->SetNewState(state));
  }
};

// A messenger with one string command, configured as DicomIntersectVolume
// configures its commands: omittable "choice", no current-as-default.
class StringCommandTest : public UITest
{
 protected:
  StringCommandTest() : command(std::make_unique<G4UIcmdWithAString>("/h4a/str", &messenger))
  {
    command->SetParameterName("choice", true);
  }

  RecordingMessenger messenger;
  std::unique_ptr<G4UIcmdWithAString> command;
};
}  // namespace

// ---------------------------------------------------------------------------
// Registration and states

TEST_F(UITest, CommandIsFoundWhileItLivesAndGoneAfter)
{
  // Repeated construction and destruction in one process must leave no
  // stale entries behind (the intersection messenger is made many times).
  for (int round = 0; round < 3; ++round) {
    RecordingMessenger messenger;
    auto first = std::make_unique<G4UIcmdWithAString>("/h4a/life/first", &messenger);
    auto second = std::make_unique<G4UIcmdWithAString>("/h4a/life/second", &messenger);
    EXPECT_EQ(UI()->FindCommand("/h4a/life/first"), first.get());
    EXPECT_EQ(UI()->ApplyCommand("/h4a/life/second x"), fCommandSucceeded);
    ASSERT_EQ(messenger.calls.size(), 1u);
    EXPECT_EQ(messenger.calls[0].command, second.get());
    first.reset();
    EXPECT_EQ(UI()->FindCommand("/h4a/life/first"), nullptr);
    EXPECT_EQ(UI()->ApplyCommand("/h4a/life/first x"), fCommandNotFound);
    EXPECT_EQ(UI()->FindCommand("/h4a/life/second"), second.get());
  }
  // With the last command gone, the directories it implied are gone too.
  EXPECT_EQ(UI()->GetTree()->FindCommandTree("/h4a/life/"), nullptr);
}

TEST_F(UITest, DefaultStatesAreAllButQuitAndAvailableForStatesReplacesThem)
{
  RecordingMessenger messenger;
  G4UIcmdWithAString command("/h4a/states", &messenger);
  const std::vector<G4ApplicationState> expected = {G4State_PreInit,   G4State_Init,
                                                    G4State_Idle,      G4State_GeomClosed,
                                                    G4State_EventProc, G4State_Abort};
  EXPECT_EQ(*command.GetStateList(), expected);

  command.AvailableForStates(G4State_Init, G4State_GeomClosed);
  const std::vector<G4ApplicationState> replaced = {G4State_Init, G4State_GeomClosed};
  EXPECT_EQ(*command.GetStateList(), replaced);
  command.AvailableForStates(G4State_Idle);
  EXPECT_TRUE(command.IsAvailable());
  SetState(G4State_GeomClosed);
  EXPECT_FALSE(command.IsAvailable());
}

TEST_F(UITest, ApplyCommandReturnCodes)
{
  RecordingMessenger messenger;
  G4UIcmdWithAString optional("/h4a/codes/optional", &messenger);
  optional.SetParameterName("choice", true);
  optional.AvailableForStates(G4State_Idle);
  G4UIcmdWithAString required("/h4a/codes/required", &messenger);
  G4UIdirectory directory("/h4a/codes/");

  struct Case
  {
    const char* line;
    G4int code;
    std::size_t callsAfter;
  };
  const Case cases[] = {
      {"/h4a/codes/optional a", fCommandSucceeded, 1},
      {"//h4a//codes///optional b", fCommandSucceeded, 2},  // doubled '/' collapsed
      {"/h4a/codes/unknown a", fCommandNotFound, 2},
      {"/h4a/codes/", fCommandNotFound, 2},  // a directory is not a command
      {"/h4a/codes/optional/ a", fCommandNotFound, 2},
      {"h4a/codes/optional a", fCommandNotFound, 2},  // relative paths are the session's job
      {"/h4a/codes/required", fParameterUnreadable, 2},
      {"/h4a/codes/required  ", fParameterUnreadable, 2},
      {"/h4a/codes/required word", fCommandSucceeded, 3},
      {"\t/h4a/codes/optional a", fCommandNotFound, 3},  // only a blank ends the path
      // '@' is the macro-recording character: anywhere in a line it stops it.
      {"/h4a/codes/optional a@b", fAliasNotFound, 3},
      {"@/h4a/codes/optional a", fAliasNotFound, 3},
      {"/h4a/codes/optional # @", fAliasNotFound, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UI()->ApplyCommand(c.line), c.code) << c.line;
    EXPECT_EQ(messenger.calls.size(), c.callsAfter) << c.line;
  }

  // A line that starts with a blank has an empty command path, on which
  // Geant4's manager throws.
  EXPECT_THROW(UI()->ApplyCommand(" /h4a/codes/optional a"), std::out_of_range);

  SetState(G4State_PreInit);
  EXPECT_EQ(UI()->ApplyCommand("/h4a/codes/optional a"), fIllegalApplicationState);
  EXPECT_EQ(UI()->ApplyCommand(G4String("/h4a/codes/required a")), fCommandSucceeded);
  EXPECT_EQ(messenger.calls.size(), 4u);
}

TEST_F(UITest, DuplicatePathIsDroppedSilentlyAndItsRemovalTakesTheNameOut)
{
  RecordingExceptionHandler handler;
  OutputCapture capture;
  RecordingMessenger messenger;
  G4UIcmdWithAString first("/h4a/dup", &messenger);
  {
    G4UIcmdWithAString second("/h4a/dup", &messenger);
    EXPECT_EQ(UI()->FindCommand("/h4a/dup"), &first);
  }
  // The tree takes commands out by name: the duplicate's removal took out
  // the first, which lives on outside the tree.
  EXPECT_EQ(UI()->FindCommand("/h4a/dup"), nullptr);
  EXPECT_EQ(UI()->ApplyCommand("/h4a/dup x"), fCommandNotFound);
  EXPECT_TRUE(messenger.calls.empty());
  EXPECT_EQ(handler.Count(), 0u);
  EXPECT_EQ(capture.Out() + capture.Err(), "");
}

TEST(StandinUIManagerDeathTest, CommandsOutliveADeletedManager)
{
  // Hosts may delete the manager before their messengers (and static
  // messengers die after it at exit): the commands must then go quietly.
  EXPECT_EXIT(
      {
        RecordingMessenger messenger;
        auto command = std::make_unique<G4UIcmdWithAString>("/h4a/late", &messenger);
        delete G4UImanager::GetUIpointer();
        EXPECT_EQ(G4UImanager::GetUIpointer(), nullptr);
        command.reset();
        std::exit(G4UImanager::GetUIpointer() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// What a string command hands to SetNewValue

TEST_F(StringCommandTest, ParameterTextAsTheMessengerReceivesIt)
{
  struct Case
  {
    const char* line;
    const char* value;
  };
  const Case cases[] = {
      {"/h4a/str 0 0 0 0 0 0 ORB 40", "0 0 0 0 0 0 ORB 40"},
      {"/h4a/str    a \t b\t\tc   ", "a b c"},  // runs of white space collapse
      {"/h4a/str a b #comment words", "a b"},
      {"/h4a/str a b#c d", "a b"},            // a '#' inside a word keeps what precedes it
      {"/h4a/str #a b", "#a b"},              // but not in the first word
      {"/h4a/str \"a   b\" c d", "\"a b\""},  // quotes kept, words after them dropped
      {"/h4a/str \"single\"", "\"single\""},
      {"/h4a/str \" a\"", "\" a\""},  // a lone quote opens a quoted text
      {"/h4a/str", ""},               // omitted, omittable, no default
      {"/h4a/str   ", ""},
      {"/h4a/str !", ""},
      {"/h4a/str ! x", "! x"},
  };
  for (const Case& c : cases) {
    messenger.calls.clear();
    ASSERT_EQ(UI()->ApplyCommand(c.line), fCommandSucceeded) << c.line;
    ASSERT_EQ(messenger.calls.size(), 1u) << c.line;
    EXPECT_EQ(messenger.calls[0].command, command.get());
    EXPECT_EQ(messenger.calls[0].value, c.value) << c.line;
  }
}

TEST_F(StringCommandTest, UnclosedQuoteIsUnreadable)
{
  EXPECT_EQ(UI()->ApplyCommand("/h4a/str \"a b"), fParameterUnreadable);
  EXPECT_EQ(UI()->ApplyCommand("/h4a/str \""), fParameterUnreadable);
  EXPECT_TRUE(messenger.calls.empty());
}

TEST_F(StringCommandTest, OmittedValueComesFromDefaultOrCurrentValue)
{
  command->SetDefaultValue("fallback");
  ASSERT_EQ(UI()->ApplyCommand("/h4a/str"), fCommandSucceeded);
  command->SetParameterName("choice", true, true);
  messenger.current = "\"from messenger\" ignored";
  ASSERT_EQ(UI()->ApplyCommand("/h4a/str"), fCommandSucceeded);
  ASSERT_EQ(messenger.calls.size(), 2u);
  EXPECT_EQ(messenger.calls[0].value, "fallback");
  EXPECT_EQ(messenger.calls[1].value, "\"from messenger\"");
}

TEST_F(StringCommandTest, CandidatesCompareTheWholeText)
{
  command->SetCandidates("alpha beta");
  OutputCapture capture;
  EXPECT_EQ(UI()->ApplyCommand("/h4a/str beta"), fCommandSucceeded);
  EXPECT_EQ(UI()->ApplyCommand("/h4a/str alpha beta"), fParameterOutOfCandidates);
  EXPECT_EQ(UI()->ApplyCommand("/h4a/str gamma"), fParameterOutOfCandidates);
  ASSERT_EQ(messenger.calls.size(), 1u);
  EXPECT_NE(capture.Err().find("gamma"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Several typed parameters: checks, indices in the codes, ranges

TEST_F(UITest, TypedParametersAreCheckedAndIndexedInTheCode)
{
  RecordingMessenger messenger;
  G4UIcommand command("/h4a/typed", &messenger);
  command.SetParameter(new G4UIparameter("n", 'i', false));
  command.SetParameter(new G4UIparameter("x", 'd', false));
  command.SetParameter(new G4UIparameter("flag", 'b', true));
  command.SetParameter(new G4UIparameter("word", 's', true));
  command.GetParameter(0)->SetParameterRange("n >= 0");
  command.GetParameter(2)->SetDefaultValue("1");
  command.GetParameter(3)->SetDefaultValue("none");
  command.SetRange("n < x");

  struct Case
  {
    const char* parameters;
    G4int code;
    const char* value;  // handed to SetNewValue when the code is 0
  };
  const Case cases[] = {
      {"3 4.5 false two words", fCommandSucceeded, "3 4.5 false two words"},
      {"3 4.5", fCommandSucceeded, "3 4.5 1 none"},
      {"3 4.5 ! x", fCommandSucceeded, "3 4.5 1 x"},
      {"3 1e1 T", fCommandSucceeded, "3 1e1 T none"},
      {"3 -.5e+2", fParameterOutOfRange + 99, ""},  // command range: n < x fails
      {"x 4.5", fParameterUnreadable, ""},
      {"3.5 4.5", fParameterUnreadable, ""},
      {"99999999999 4.5", fParameterUnreadable, ""},  // does not fit an int
      {"-1 4.5", fParameterOutOfRange, ""},
      {"3 abc", fParameterUnreadable + 1, ""},
      {"3 inf", fParameterUnreadable + 1, ""},
      {"3 1e", fParameterUnreadable + 1, ""},
      {"3", fParameterUnreadable + 1, ""},
      {"3 4.5 maybe", fParameterUnreadable + 2, ""},
  };
  OutputCapture capture;  // the checks explain their refusals on G4cerr
  for (const Case& c : cases) {
    messenger.calls.clear();
    const G4String line = G4String("/h4a/typed ") + c.parameters;
    EXPECT_EQ(UI()->ApplyCommand(line), c.code) << line;
    if (c.code == fCommandSucceeded) {
      ASSERT_EQ(messenger.calls.size(), 1u) << line;
      EXPECT_EQ(messenger.calls[0].value, c.value) << line;
    }
    else {
      EXPECT_TRUE(messenger.calls.empty()) << line;
    }
  }
}

TEST_F(UITest, MessengerReportedFailureIsWarnedAndReturned)
{
  struct FailingMessenger : G4UImessenger
  {
    void SetNewValue(G4UIcommand* command, G4String) override
    {
      G4ExceptionDescription ed;
      ed << "cannot do it";
      command->CommandFailed(7, ed);
    }
  } messenger;
  G4UIcmdWithAString command("/h4a/failing", &messenger);
  RecordingExceptionHandler handler;
  EXPECT_EQ(UI()->ApplyCommand("/h4a/failing x"), 7);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "UIMAN0123");
  EXPECT_NE(handler.Reports()[0].description.find("cannot do it"), std::string::npos);
}

TEST_F(UITest, AliasesAreSubstitutedBeforeTheCommandIsFound)
{
  RecordingMessenger messenger;
  G4UIcmdWithAString command("/h4a/alias/cmd", &messenger);
  UI()->SetAlias("dir /h4a/alias");
  UI()->SetAlias("arg \"two words\"");
  OutputCapture capture;
  EXPECT_EQ(UI()->ApplyCommand("{dir}/cmd {arg} # not {solved}"), fCommandSucceeded);
  EXPECT_EQ(UI()->ApplyCommand("{dir}/cmd {unknown}"), fAliasNotFound);
  EXPECT_EQ(UI()->ApplyCommand("{dir/cmd x"), fAliasNotFound);
  ASSERT_EQ(messenger.calls.size(), 1u);
  EXPECT_EQ(messenger.calls[0].value, "two words");
  EXPECT_NE(capture.Err().find("Alias <unknown> not found -- command ignored\n"),
            std::string::npos);
  EXPECT_NE(capture.Err().find("{dir/cmd x\n^\nUnmatched alias parenthesis -- command ignored\n"),
            std::string::npos);
  for (const char* name : {"dir", "arg"}) {
    UI()->RemoveAlias(name);
  }
}

TEST(StandinUIAliases, ValuesNestingAndRemoval)
{
  G4UImanager* ui = UI();
  ui->SetAlias("in X");
  ui->SetAlias("outX value");
  ui->SetAlias("nest {in}{in}");
  ui->SetAlias("empty ");
  ui->SetAlias("unclosed \"open");
  ui->SetAlias("bare");  // a line without a blank names itself
  struct Case
  {
    const char* command;
    const char* solved;
  };
  const Case cases[] = {
      {"{out{in}}", "value"},  // the innermost first
      {"{nest}", "XX"},
      {"a{empty}b", "ab"},
      {"{unclosed}", "open"},
      {"{bare}", "bare"},
      {"# {in}", "# {in}"},
      {"{outX} # {in}", "value # {in}"},
      // The comment is where the line as given had its '#', in Geant4's
      // reading: an alias shorter than its braces draws a later one in.
      {"{in} # {nest}", "X # X{in}"},
      {"{In}", ""},  // names are case-sensitive
  };
  OutputCapture capture;
  for (const Case& c : cases) {
    EXPECT_EQ(ui->SolveAlias(c.command), c.solved) << c.command;
  }
  ui->ListAlias();
  EXPECT_NE(capture.Out().find("  bare : bare\n  empty : \n  in : X\n  nest : {in}{in}\n"),
            std::string::npos);
  for (const char* name : {"in", "outX", "nest", "empty", "unclosed", "bare"}) {
    ui->RemoveAlias(name);
  }
  EXPECT_EQ(capture.Err(), "Alias <In> not found -- command ignored\n");
  ui->RemoveAlias("bare");
  EXPECT_NE(capture.Err().find("Alias <bare> does not exist. Command ignored.\n"),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// Directories and messengers

TEST_F(UITest, DirectoryIsTheGuidanceOfItsTreeNode)
{
  RecordingExceptionHandler handler;
  {
    G4UIdirectory directory("/h4a/dir/");
    directory.SetGuidance("A directory.");
    EXPECT_EQ(directory.GetCommandType(), G4UIcommand::CmdDirectory);
    G4UIcommandTree* tree = UI()->GetTree()->FindCommandTree("/h4a/dir/");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetGuidance(), &directory);
    EXPECT_EQ(tree->GetTitle(), "A directory.");
    EXPECT_EQ(UI()->FindCommand("/h4a/dir/"), nullptr);
    // Without the final '/' the path names the directory's parent.
    EXPECT_EQ(UI()->GetTree()->FindCommandTree("/h4a/dir"), UI()->GetTree()->GetTree("/h4a/"));
  }
  EXPECT_EQ(UI()->GetTree()->FindCommandTree("/h4a/dir/"), nullptr);
  EXPECT_EQ(handler.Count(), 0u);

  // A path without the final '/' is mended with a warning, but the tree has
  // already filed the directory as a command under the unmended path. It
  // lives as long as the process: its removal would look for the mended
  // path, find nothing and leave the tree pointing at freed memory.
  static const G4UIdirectory* unslashed = new G4UIdirectory("/h4a/unslashed");
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "UI2032");
  EXPECT_EQ(handler.Reports()[0].description,
            "G4UIcommand Warning : \n  </h4a/unslashed> must be a directory.  '/' is appended.");
  EXPECT_EQ(unslashed->GetCommandPath(), "/h4a/unslashed/");
  EXPECT_EQ(UI()->FindCommand("/h4a/unslashed"), unslashed);
  EXPECT_EQ(UI()->GetTree()->FindCommandTree("/h4a/unslashed/"), nullptr);
}

TEST_F(UITest, CommandWithoutMessengerIsFatal)
{
  RecordingExceptionHandler handler;
  G4UIcmdWithAString orphan("/h4a/orphan", nullptr);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "UI2031");
  EXPECT_EQ(handler.Reports()[0].severity, FatalException);
  EXPECT_EQ(handler.Reports()[0].description,
            "A UI command </h4a/orphan> is defined without vaild messenger.");
}

TEST_F(UITest, MessengerDirectoryIsCreatedOrReusedAndCommandsMadeInIt)
{
  auto owner = std::make_unique<RecordingMessenger>("/h4a/msg", "Messenger directory.");
  ASSERT_NE(owner->BaseDir(), nullptr);
  EXPECT_EQ(owner->BaseDir()->GetCommandPath(), "/h4a/msg/");
  {
    RecordingMessenger reuser("/h4a/msg/", "Ignored.");
    EXPECT_EQ(reuser.BaseDir(), nullptr);
    std::unique_ptr<G4UIcmdWithAString> relative(
        reuser.CreateCommand<G4UIcmdWithAString>("rel", "Relative command."));
    EXPECT_EQ(relative->GetCommandPath(), "/h4a/msg/rel");
    EXPECT_EQ(relative->GetGuidanceLine(0), "Relative command.");
    EXPECT_EQ(UI()->ApplyCommand("/h4a/msg/rel go"), fCommandSucceeded);
    ASSERT_EQ(reuser.calls.size(), 1u);
    const G4UIcommandTree* tree = UI()->GetTree()->FindCommandTree("/h4a/msg/");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetGuidance(), owner->BaseDir());

    // An absolute name is not taken: the command's path is empty, which
    // makes it the guidance of the root directory until it goes.
    std::unique_ptr<G4UIcmdWithAString> absolute(
        reuser.CreateCommand<G4UIcmdWithAString>("/h4a/abs", "Absolute command."));
    EXPECT_EQ(absolute->GetCommandPath(), "");
    EXPECT_EQ(UI()->GetTree()->GetGuidance(), absolute.get());
  }
  EXPECT_EQ(UI()->GetTree()->GetGuidance(), nullptr);
  // With its last command gone the directory left the tree, though the
  // owner's G4UIdirectory lives on; deleting it later finds nothing to undo.
  EXPECT_EQ(UI()->GetTree()->FindCommandTree("/h4a/msg/"), nullptr);
  owner.reset();
  EXPECT_EQ(UI()->GetTree()->FindCommandTree("/h4a/msg/"), nullptr);
}

TEST(StandinUIMessenger, ConversionHelpers)
{
  RecordingMessenger m;
  EXPECT_EQ(m.BtoS(true), "true");
  EXPECT_EQ(m.BtoS(false), "0");
  EXPECT_EQ(m.ItoS(-42), "-42");
  EXPECT_EQ(m.DtoS(1234567.0), "1.23457e+06");
  EXPECT_EQ(m.StoI("17 apples"), 17);
  EXPECT_EQ(m.StoL("12345678901"), 12345678901L);
  EXPECT_DOUBLE_EQ(m.StoD("2.5e-1"), 0.25);
  for (const char* yes : {"y", "YES", "1", "t", "True"}) {
    EXPECT_TRUE(m.StoB(yes)) << yes;
  }
  for (const char* no : {"n", "0", "false", "on", ""}) {
    EXPECT_FALSE(m.StoB(no)) << no;
  }
}

// ---------------------------------------------------------------------------
// Conversions with units, precision, and the units table

TEST(StandinUIConversions, DoublePrecisionSwitchAndUnits)
{
  EXPECT_EQ(G4UIcommand::ConvertToString(1. / 3.), "0.333333");
  G4UImanager::UseDoublePrecisionStr(true);
  EXPECT_EQ(G4UIcommand::ConvertToString(1. / 3.), "0.33333333333333331");
  G4UImanager::UseDoublePrecisionStr(false);

  EXPECT_EQ(G4UIcommand::ConvertToString(25. * CLHEP::mm, "cm"), "2.5 cm");
  EXPECT_EQ(G4UIcommand::ConvertToString(G4ThreeVector(10., 20., 30.), "cm"), "1 2 3 cm");
  EXPECT_DOUBLE_EQ(G4UIcommand::ConvertToDimensionedDouble("90 deg"), CLHEP::pi / 2.);
  const G4ThreeVector v = G4UIcommand::ConvertToDimensioned3Vector("1 2 3 m");
  EXPECT_DOUBLE_EQ(v.z(), 3000.);
  EXPECT_EQ(G4UIcommand::CategoryOf("keV"), "Energy");
  EXPECT_EQ(G4UIcommand::UnitsList("Angle"), "rad mrad deg radian milliradian degree");

  RecordingExceptionHandler handler;
  EXPECT_EQ(G4UIcommand::ConvertToDimensionedDouble("2 furlong"), 0.);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "InvalidUnit");
  EXPECT_EQ(handler.Reports()[0].severity, FatalException);
}

TEST(StandinUIConversions, DefaultUnitSetsTheCandidatesOfAUnitParameter)
{
  G4UIparameter unit("unit", 's', true);
  unit.SetDefaultUnit("deg");
  EXPECT_EQ(unit.GetDefaultValue(), "deg");
  EXPECT_EQ(unit.GetParameterCandidates(), "rad mrad deg radian milliradian degree");

  RecordingExceptionHandler handler;
  G4UIparameter length("length", 'd', true);
  length.SetDefaultUnit("cm");
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "INTERCOM2010");
  EXPECT_EQ(handler.Reports()[0].severity, FatalException);
  EXPECT_NE(handler.Reports()[0].description.find("<length> is defined as double."),
            std::string::npos);
}

TEST(StandinUnitsTable, LookupsByNameOrSymbol)
{
  using namespace CLHEP;
  struct Case
  {
    const char* unit;
    G4double value;
    const char* category;
  };
  const Case cases[] = {
      {"mm", mm, "Length"},
      {"cm", cm, "Length"},
      {"centimeter", cm, "Length"},
      {"m", m, "Length"},
      {"um", micrometer, "Length"},
      {"deg", deg, "Angle"},
      {"degree", deg, "Angle"},
      {"rad", 1., "Angle"},
      {"mrad", 1.e-3, "Angle"},
      {"MeV", 1., "Energy"},
      {"keV", keV, "Energy"},
      {"meV", 1.e-9 * MeV, "Energy"},
      {"g", gram, "Mass"},
      {"kg", kilogram, "Mass"},
      {"g/cm3", gram / cm3, "Volumic Mass"},
      {"cm3", cm3, "Volume"},
      {"L", 1.e3 * cm3, "Volume"},
      {"s", second, "Time"},
      {"min", 60 * second, "Time"},
      {"y", 365 * 24 * 3600 * second, "Time"},
      {"km/s", km / s, "Velocity"},
      {"GeV/c", GeV, "Momentum"},
      {" eV*cm2/g", eV * cm2 / g, "Energy*Surface/Mass"},  // Geant4's symbol, blank and all
      {"V/m", volt / m, "Electric field"},
      {"g/mol", g / mole, "Molar mass"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(G4UnitDefinition::IsUnitDefined(c.unit)) << c.unit;
    EXPECT_DOUBLE_EQ(G4UnitDefinition::GetValueOf(c.unit), c.value) << c.unit;
    EXPECT_EQ(G4UnitDefinition::GetCategory(c.unit), c.category) << c.unit;
  }

  RecordingExceptionHandler handler;
  EXPECT_FALSE(G4UnitDefinition::IsUnitDefined("CM"));  // case matters
  EXPECT_EQ(handler.Count(), 0u);
  EXPECT_EQ(G4UnitDefinition::GetValueOf("furlong"), 0.);
  EXPECT_EQ(G4UnitDefinition::GetCategory("furlong"), "None");
  ASSERT_EQ(handler.Count(), 2u);
  EXPECT_EQ(handler.Reports()[0].origin, "G4UnitDefinition::GetValueOf()");
  EXPECT_EQ(handler.Reports()[1].origin, "G4UnitDefinition::GetCategory()");
  for (const ExceptionReport& report : handler.Reports()) {
    EXPECT_EQ(report.code, "InvalidUnit");
    EXPECT_EQ(report.severity, FatalException);
    EXPECT_EQ(report.description, "The unit 'furlong' does not exist in the Units Table!");
  }
}

TEST(StandinUnitsTable, HoldsGeant4sCategoriesInItsOrder)
{
  const std::vector<std::string> expected = {"Length",
                                             "Surface",
                                             "Volume",
                                             "Angle",
                                             "Solid angle",
                                             "Time",
                                             "Frequency",
                                             "Velocity",
                                             "Electric charge",
                                             "Energy",
                                             "Momentum",
                                             "Energy/Length",
                                             "Mass",
                                             "Volumic Mass",
                                             "Mass/Surface",
                                             "Surface/Mass",
                                             "Energy*Surface/Mass",
                                             "Power",
                                             "Force",
                                             "Pressure",
                                             "Electric current",
                                             "Electric potential",
                                             "Electric field",
                                             "Magnetic flux",
                                             "Magnetic flux density",
                                             "Temperature",
                                             "Amount of substance",
                                             "Molar mass",
                                             "Activity",
                                             "Dose"};
  std::vector<std::string> names;
  std::size_t units = 0;
  for (G4UnitsCategory* category : G4UnitDefinition::GetUnitsTable()) {
    names.push_back(category->GetName());
    units += category->GetUnitsList().size();
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(units, 109u);
  EXPECT_EQ(G4UIcommand::UnitsList("Time"),
            "s ms us ns ps min h d y second millisecond microsecond nanosecond picosecond minute "
            "hour day year");

  // Each category's names and symbols are padded to its widest.
  OutputCapture capture;
  G4UnitDefinition::PrintUnitsTable();
  EXPECT_EQ(
      capture.Out().rfind("\n          ----- The Table of Units ----- \n\n  category: Length\n"
                          "    parsec ( pc) = 3.08568e+19\n kilometer ( km) = 1e+06\n",
                          0),
      0u);
  EXPECT_NE(capture.Out().find("\n  category: Angle\n     radian ( rad) = 1\n"), std::string::npos);
}

TEST(StandinUnitsTable, UserUnitsJoinTheTableWhichOwnsThem)
{
  G4UnitDefinition::ClearUnitsTable();
  EXPECT_TRUE(G4UnitDefinition::IsUnitDefined("cm"));  // a lookup builds the table anew

  RecordingExceptionHandler handler;
  new G4UnitDefinition("furlong", "fur", "Length", 201168. * CLHEP::mm);
  new G4UnitDefinition("centimetre", "cm", "Length", 1.);  // no check: the first "cm" is found
  new G4UnitDefinition("smoot", "smoot", "Smoots", 1702.);
  EXPECT_EQ(handler.Count(), 0u);
  EXPECT_DOUBLE_EQ(G4UnitDefinition::GetValueOf("fur"), 201168.);
  EXPECT_DOUBLE_EQ(G4UnitDefinition::GetValueOf("cm"), 10.);
  EXPECT_DOUBLE_EQ(G4UnitDefinition::GetValueOf("centimetre"), 1.);
  EXPECT_EQ(G4UnitDefinition::GetUnitsTable().back()->GetName(), "Smoots");
  EXPECT_EQ(G4UnitDefinition::GetUnitsTable().front()->GetUnitsList().back()->GetName(),
            "centimetre");

  // Right after a clear, a unit made before any lookup is refused, and when
  // the handler lets it live it starts a table of its own.
  G4UnitDefinition::ClearUnitsTable();
  new G4UnitDefinition("furlong", "fur", "Length", 201168.);
  ASSERT_EQ(handler.Count(), 1u);
  EXPECT_EQ(handler.Reports()[0].code, "UnitsTable0000");
  EXPECT_EQ(handler.Reports()[0].severity, FatalException);
  EXPECT_TRUE(G4UnitDefinition::IsUnitDefined("fur"));
  EXPECT_FALSE(G4UnitDefinition::IsUnitDefined("cm"));

  // Back to the built-in units for the tests that follow.
  G4UnitDefinition::ClearUnitsTable();
  EXPECT_TRUE(G4UnitDefinition::IsUnitDefined("cm"));
  EXPECT_FALSE(G4UnitDefinition::IsUnitDefined("fur"));
}
