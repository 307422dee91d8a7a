// One parameter of a UI command: its name, type ('b' bool, 'i' int,
// 'l' long, 'd' double, 's' string), whether it may be omitted and what
// replaces it then, and the range or candidate list a given value must meet.
#ifndef G4UIPARAMETER_HH
#define G4UIPARAMETER_HH

#include "G4String.hh"
#include "G4Types.hh"

class G4UIparameter
{
 public:
  G4UIparameter() = default;
  G4UIparameter(char theType);
  G4UIparameter(const char* theName, char theType, G4bool theOmittable);
  ~G4UIparameter() = default;

  G4UIparameter(const G4UIparameter&) = delete;
  G4UIparameter& operator=(const G4UIparameter&) = delete;

  // Checks a given value: its type (fParameterUnreadable), then the range
  // (fParameterOutOfRange), then the candidates (fParameterOutOfCandidates);
  // 0 when it passes.
  G4int CheckNewValue(const char* newValue);
  void List();

  void SetDefaultValue(const char* theDefaultValue) { defaultValue = theDefaultValue; }
  void SetDefaultValue(G4int theDefaultValue);
  void SetDefaultValue(G4long theDefaultValue);
  void SetDefaultValue(G4double theDefaultValue);
  // For a string parameter that names a unit: the unit becomes the default
  // and the units of its category the candidates. Any other type is a
  // FatalException ("INTERCOM2010").
  void SetDefaultUnit(const char* theDefaultUnit);
  const G4String& GetDefaultValue() const { return defaultValue; }

  char GetParameterType() const { return parameterType; }
  void SetParameterRange(const char* theRange) { rangeExpression = theRange; }
  const G4String& GetParameterRange() const { return rangeExpression; }
  void SetParameterName(const char* pName) { parameterName = pName; }
  const G4String& GetParameterName() const { return parameterName; }
  // A blank-separated list of the accepted values.
  void SetParameterCandidates(const char* theString) { parameterCandidate = theString; }
  const G4String& GetParameterCandidates() const { return parameterCandidate; }
  void SetOmittable(G4bool om) { omittable = om; }
  G4bool IsOmittable() const { return omittable; }
  void SetCurrentAsDefault(G4bool val) { currentAsDefaultFlag = val; }
  G4bool GetCurrentAsDefault() const { return currentAsDefaultFlag; }
  void SetGuidance(const char* theGuidance) { parameterGuidance = theGuidance; }
  const G4String& GetParameterGuidance() const { return parameterGuidance; }

 private:
  G4bool TypeCheck(const G4String& newValue) const;
  G4bool RangeCheck(const G4String& newValue) const;
  G4bool CandidateCheck(const G4String& newValue) const;

  G4String parameterName;
  G4String parameterGuidance;
  G4String defaultValue;
  G4String rangeExpression;
  G4String parameterCandidate;
  char parameterType = '\0';
  G4bool omittable = false;
  G4bool currentAsDefaultFlag = false;
};

#endif
