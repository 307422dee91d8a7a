// How bad a G4Exception is. Without an exception handler the first four
// abort the program, JustWarning prints and goes on, IgnoreTheIssue does
// neither; an installed handler decides for all of them.
#ifndef G4EXCEPTIONSEVERITY_HH
#define G4EXCEPTIONSEVERITY_HH

enum G4ExceptionSeverity
{
  FatalException,
  FatalErrorInArgument,
  RunMustBeAborted,
  EventMustBeAborted,
  JustWarning,
  IgnoreTheIssue
};

#endif
