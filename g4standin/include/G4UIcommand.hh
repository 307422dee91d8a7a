// A UI command: a path in the command tree, its parameters, the application
// states in which it may be given, and the messenger that carries it out.
// The static conversions are the toolkit's text <-> number helpers.
#ifndef G4UICOMMAND_HH
#define G4UICOMMAND_HH

#include <cstddef>
#include <vector>

#include "G4ApplicationState.hh"
#include "G4Exception.hh"
#include "G4String.hh"
#include "G4ThreeVector.hh"
#include "G4Types.hh"
#include "G4UIcommandStatus.hh"
#include "G4UIparameter.hh"

class G4Tokenizer;
class G4UImessenger;

class G4UIcommand
{
 public:
  enum CommandType
  {
    BaseClassCmd,
    WithoutParameterCmd,
    WithABoolCmd,
    WithAnIntegerCmd,
    WithALongIntCmd,
    WithADoubleCmd,
    WithADoubleAndUnitCmd,
    With3VectorCmd,
    With3VectorAndUnitCmd,
    WithAStringCmd,
    CmdDirectory = -1
  };

  G4UIcommand() = default;
  // Registers the command with the UI manager under its path; the
  // destructor takes it out again and deletes the parameters.
  G4UIcommand(const char* theCommandPath, G4UImessenger* theMessenger, G4bool tBB = true);
  virtual ~G4UIcommand();

  G4UIcommand(const G4UIcommand&) = delete;
  G4UIcommand& operator=(const G4UIcommand&) = delete;

  G4bool operator==(const G4UIcommand& right) const;
  G4bool operator!=(const G4UIcommand& right) const;

  // Reads the parameters from the text, fills in omitted ones, checks them
  // and hands the result to the messenger. Returns 0 or a
  // G4UIcommandStatus code (plus the parameter's index).
  virtual G4int DoIt(const G4String& parameterList);
  G4String GetCurrentValue();
  void AvailableForStates(G4ApplicationState s1);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3,
                          G4ApplicationState s4);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3,
                          G4ApplicationState s4, G4ApplicationState s5);
  G4bool IsAvailable();
  virtual void List();

  static G4String ConvertToString(G4bool boolVal);
  static G4String ConvertToString(G4int intValue);
  static G4String ConvertToString(G4long longValue);
  static G4String ConvertToString(G4double doubleValue);
  static G4String ConvertToString(G4double doubleValue, const char* unitName);
  static G4String ConvertToString(const G4ThreeVector& vec);
  static G4String ConvertToString(const G4ThreeVector& vec, const char* unitName);

  static G4bool ConvertToBool(const char* st);
  static G4int ConvertToInt(const char* st);
  static G4long ConvertToLongInt(const char* st);
  static G4double ConvertToDouble(const char* st);
  static G4double ConvertToDimensionedDouble(const char* st);
  static G4ThreeVector ConvertTo3Vector(const char* st);
  static G4ThreeVector ConvertToDimensioned3Vector(const char* st);
  static G4double ValueOf(const char* unitName);
  static G4String CategoryOf(const char* unitName);
  static G4String UnitsList(const char* unitCategory);

  void SetRange(const char* rs) { rangeExpression = rs; }
  const G4String& GetRange() const { return rangeExpression; }
  std::size_t GetGuidanceEntries() const { return commandGuidance.size(); }
  const G4String& GetGuidanceLine(G4int i) const
  {
    return commandGuidance[static_cast<std::size_t>(i)];
  }
  const G4String& GetCommandPath() const { return commandPath; }
  const G4String& GetCommandName() const { return commandName; }
  std::size_t GetParameterEntries() const { return parameter.size(); }
  G4UIparameter* GetParameter(G4int i) const { return parameter[static_cast<std::size_t>(i)]; }
  std::vector<G4ApplicationState>* GetStateList() { return &availabelStateList; }
  G4UImessenger* GetMessenger() const { return messenger; }
  // The command takes ownership of the parameter.
  void SetParameter(G4UIparameter* const newParameter) { parameter.push_back(newParameter); }
  void SetGuidance(const char* aGuidance) { commandGuidance.emplace_back(aGuidance); }
  const G4String GetTitle() const
  {
    return commandGuidance.empty() ? G4String("...Title not available...") : commandGuidance[0];
  }
  void SetToBeBroadcasted(G4bool val) { toBeBroadcasted = val; }
  G4bool ToBeBroadcasted() const { return toBeBroadcasted; }
  void SetToBeFlushed(G4bool val) { toBeFlushed = val; }
  G4bool ToBeFlushed() const { return toBeFlushed; }
  void SetWorkerThreadOnly(G4bool val = true) { workerThreadOnly = val; }
  G4bool IsWorkerThreadOnly() const { return workerThreadOnly; }
  void CommandFailed(G4int errCode, G4ExceptionDescription& ed)
  {
    commandFailureCode = errCode;
    failureDescription = ed.str();
  }
  void CommandFailed(G4ExceptionDescription& ed)
  {
    commandFailureCode = 1;
    failureDescription = ed.str();
  }
  G4int IfCommandFailed() { return commandFailureCode; }
  const G4String& GetFailureDescription() { return failureDescription; }
  void ResetFailure()
  {
    commandFailureCode = 0;
    failureDescription = "";
  }
  CommandType GetCommandType() const { return commandType; }
  // Without a messenger the command must be a directory (else a
  // FatalException "UI2031"); a directory's path missing its final '/' gets
  // one, with a warning "UI2032".
  void SetCommandType(CommandType typ);
  void SetDefaultSortFlag(G4bool val) { ifSort = val; }

 protected:
  G4int CheckNewValue(const char* newValue);

  G4bool toBeBroadcasted = false;
  G4bool toBeFlushed = false;
  G4bool workerThreadOnly = false;
  G4int commandFailureCode = 0;
  G4String failureDescription = "";
  G4bool ifSort = false;

 private:
  void G4UIcommandCommonConstructorCode(const char* theCommandPath);
  G4int ReadParameter(std::size_t index, G4Tokenizer& tokens, G4String& value);
  G4int CurrentValueOfParameter(std::size_t index, G4String& value);
  G4bool RangeCheck(const G4String& newValue) const;

  CommandType commandType = BaseClassCmd;
  G4UImessenger* messenger = nullptr;
  G4String commandPath;
  G4String commandName;
  G4String rangeExpression;
  std::vector<G4UIparameter*> parameter;
  std::vector<G4String> commandGuidance;
  std::vector<G4ApplicationState> availabelStateList;
};

#endif
