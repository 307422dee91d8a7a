#include "G4UIcommand.hh"

#include <algorithm>

#include "G4StateManager.hh"
#include "G4Tokenizer.hh"
#include "G4UImanager.hh"
#include "G4UImessenger.hh"
#include "G4UIparameter.hh"
#include "G4UIrangeExpression.hh"
#include "G4ios.hh"

namespace
{
G4int StatusFor(G4int base, std::size_t parameterIndex)
{
  return base + static_cast<G4int>(parameterIndex);
}

// A token that opens a double quote takes the following words, each after
// one blank, until a word closes the quote; the quotes stay in the token.
// A lone '"' opens a quote but does not close it. False when the text ends
// inside the quote.
G4bool CompleteQuotedToken(G4Tokenizer& tokens, G4String& token)
{
  while (token.back() != '"' || token.size() == 1) {
    const G4String next = tokens();
    if (next.empty()) {
      return false;
    }
    token += " ";
    token += next;
  }
  return true;
}

// For a string that is the command's last parameter: appends the remaining
// words, each after one blank, up to a comment. A word that starts with '#'
// ends the text; a '#' inside a word keeps the part before it.
void AppendRestOfLine(G4Tokenizer& tokens, G4String& token)
{
  for (G4String next = tokens(); !next.empty(); next = tokens()) {
    const std::size_t hash = next.find('#');
    if (hash == 0) {
      return;
    }
    token += " ";
    token += next.substr(0, hash);
    if (hash != std::string::npos) {
      return;
    }
  }
}
}  // namespace

G4UIcommand::G4UIcommand(const char* theCommandPath, G4UImessenger* theMessenger, G4bool tBB)
    : toBeBroadcasted(tBB),
      messenger(theMessenger),
      // Every state but Quit.
      availabelStateList{G4State_PreInit,    G4State_Init,      G4State_Idle,
                         G4State_GeomClosed, G4State_EventProc, G4State_Abort}
{
  G4UIcommandCommonConstructorCode(theCommandPath);
}

void G4UIcommand::G4UIcommandCommonConstructorCode(const char* theCommandPath)
{
  commandPath = theCommandPath;
  commandName = commandPath.substr(commandPath.rfind('/') + 1);
  // Geant4 crashes on a command made after its UI manager was deleted; this
  // stand-in files such a command nowhere.
  G4UImanager* uiManager = G4UImanager::GetUIpointer();
  if (uiManager != nullptr) {
    uiManager->AddNewCommand(this);
  }
}

G4UIcommand::~G4UIcommand()
{
  // At program exit the manager may already be gone.
  G4UImanager* uiManager = G4UImanager::GetUIpointer();
  if (uiManager != nullptr) {
    uiManager->RemoveCommand(this);
  }
  for (G4UIparameter* p : parameter) {
    delete p;
  }
}

G4bool G4UIcommand::operator==(const G4UIcommand& right) const
{
  return commandPath == right.GetCommandPath();
}

G4bool G4UIcommand::operator!=(const G4UIcommand& right) const
{
  return commandPath != right.GetCommandPath();
}

// Only a directory may have no messenger. A directory's path that lacks the
// final '/' gets one here, after the constructor has filed the command in
// the tree under the old path: the tree keeps it there, as a command.
void G4UIcommand::SetCommandType(CommandType typ)
{
  if (messenger == nullptr) {
    if (typ != CmdDirectory) {
      G4ExceptionDescription ed;
      // Geant4's wording, misspelling included.
      ed << "A UI command <" << commandPath << "> is defined without vaild messenger.";
      G4Exception("G4UIcommand::SetCommandType", "UI2031", FatalException, ed);
    }
    else if (commandPath.empty() || commandPath.back() != '/') {
      G4ExceptionDescription ed;
      ed << "G4UIcommand Warning : \n"
         << "  <" << commandPath << "> must be a directory."
         << "  '/' is appended.";
      G4Exception("G4UIcommand::SetCommandType", "UI2032", JustWarning, ed);
      commandPath += "/";
    }
  }
  commandType = typ;
}

G4int G4UIcommand::DoIt(const G4String& parameterList)
{
  G4String correctParameters;
  G4Tokenizer tokens(parameterList);
  for (std::size_t i = 0; i < parameter.size(); ++i) {
    if (i > 0) {
      correctParameters += " ";
    }
    G4String value;
    const G4int status = ReadParameter(i, tokens, value);
    if (status != fCommandSucceeded) {
      return status;
    }
    correctParameters += value;
  }

  if (CheckNewValue(correctParameters) != 0) {
    return fParameterOutOfRange + 99;
  }
  // Geant4 calls through the missing messenger and crashes; this stand-in
  // refuses the command instead.
  if (messenger == nullptr) {
    G4ExceptionDescription ed;
    ed << "UI command <" << commandPath << "> has no messenger to carry it out.";
    G4Exception("G4UIcommand::DoIt", "UI2031", JustWarning, ed);
    return fCommandNotFound;
  }
  messenger->SetNewValue(this, correctParameters);
  return fCommandSucceeded;
}

// Reads parameter number index from the tokens into value; returns 0 or the
// status code for that parameter.
G4int G4UIcommand::ReadParameter(std::size_t index, G4Tokenizer& tokens, G4String& value)
{
  G4UIparameter* par = parameter[index];
  G4String token = tokens();
  if (!token.empty() && token[0] == '"') {
    if (!CompleteQuotedToken(tokens, token)) {
      return StatusFor(fParameterUnreadable, index);
    }
  }
  else if (index == parameter.size() - 1 && par->GetParameterType() == 's') {
    AppendRestOfLine(tokens, token);
  }

  // Omitted ("" or "!"): the current value, the default, or an error.
  // Values taken this way are not checked.
  if (token.empty() || token == "!") {
    if (!par->IsOmittable()) {
      return StatusFor(fParameterUnreadable, index);
    }
    if (par->GetCurrentAsDefault()) {
      return CurrentValueOfParameter(index, value);
    }
    value = par->GetDefaultValue();
    return fCommandSucceeded;
  }

  const G4int status = par->CheckNewValue(token);
  if (status != 0) {
    return StatusFor(status, index);
  }
  value = token;
  return fCommandSucceeded;
}

// Word number index (a quoted text counting as one word) of the messenger's
// current value.
G4int G4UIcommand::CurrentValueOfParameter(std::size_t index, G4String& value)
{
  const G4String current = GetCurrentValue();
  G4Tokenizer tokens(current);
  for (std::size_t i = 0; i <= index; ++i) {
    value = tokens();
    if (!value.empty() && value[0] == '"' && !CompleteQuotedToken(tokens, value)) {
      return StatusFor(fParameterUnreadable, index);
    }
  }
  return fCommandSucceeded;
}

G4int G4UIcommand::CheckNewValue(const char* newValue)
{
  if (!rangeExpression.empty() && !RangeCheck(newValue)) {
    return fParameterOutOfRange;
  }
  return 0;
}

// The command's range refers to its parameters by name. The parameter
// text is split again as DoIt joined it (a quoted text is one word).
G4bool G4UIcommand::RangeCheck(const G4String& newValue) const
{
  G4UIrangeExpression::NamedValues values;
  G4Tokenizer tokens(newValue);
  for (const G4UIparameter* par : parameter) {
    G4String word = tokens();
    if (!word.empty() && word[0] == '"') {
      CompleteQuotedToken(tokens, word);
    }
    switch (par->GetParameterType()) {
      case 'b':
      case 'B':
        values.emplace_back(par->GetParameterName(), ConvertToBool(word) ? 1. : 0.);
        break;
      case 'i':
      case 'I':
      case 'l':
      case 'L':
        values.emplace_back(par->GetParameterName(), static_cast<G4double>(ConvertToLongInt(word)));
        break;
      case 'd':
      case 'D':
        values.emplace_back(par->GetParameterName(), ConvertToDouble(word));
        break;
      default:
        // Strings cannot take part in a range; an expression that names one
        // fails to evaluate and is reported there.
        break;
    }
  }
  if (G4UIrangeExpression::Holds(rangeExpression, values)) {
    return true;
  }
  G4cerr << "command refused (" << commandPath << "): parameter out of range: " << rangeExpression
         << G4endl;
  return false;
}

G4String G4UIcommand::GetCurrentValue()
{
  return messenger != nullptr ? messenger->GetCurrentValue(this) : G4String();
}

void G4UIcommand::AvailableForStates(G4ApplicationState s1)
{
  availabelStateList = {s1};
}

void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2)
{
  availabelStateList = {s1, s2};
}

void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2,
                                     G4ApplicationState s3)
{
  availabelStateList = {s1, s2, s3};
}

void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2,
                                     G4ApplicationState s3, G4ApplicationState s4)
{
  availabelStateList = {s1, s2, s3, s4};
}

void G4UIcommand::AvailableForStates(G4ApplicationState s1, G4ApplicationState s2,
                                     G4ApplicationState s3, G4ApplicationState s4,
                                     G4ApplicationState s5)
{
  availabelStateList = {s1, s2, s3, s4, s5};
}

G4bool G4UIcommand::IsAvailable()
{
  const G4ApplicationState current = G4StateManager::GetStateManager()->GetCurrentState();
  return std::find(availabelStateList.begin(), availabelStateList.end(), current) !=
         availabelStateList.end();
}

void G4UIcommand::List()
{
  G4cout << G4endl << G4endl;
  if (commandType != CmdDirectory) {
    G4cout << "Command " << commandPath << G4endl;
  }
  if (workerThreadOnly) {
    G4cout << "    ---- available only in worker thread" << G4endl;
  }
  G4cout << "Guidance :" << G4endl;
  for (const G4String& line : commandGuidance) {
    G4cout << line << G4endl;
  }
  if (!rangeExpression.empty()) {
    G4cout << " Range of parameters : " << rangeExpression << G4endl;
  }
  for (G4UIparameter* par : parameter) {
    par->List();
  }
  G4cout << G4endl;
}
