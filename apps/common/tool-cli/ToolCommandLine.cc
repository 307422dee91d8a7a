#include "ToolCommandLine.hh"

#include <iostream>

#include "G4ios.hh"

bool ReportUsageError(const std::string& tool, const std::string& message)
{
  G4cerr << tool << ": usage error: " << message << G4endl;
  return false;
}

bool TakeOperand(const std::string& tool, const std::string& argument, std::string& operand,
                 const std::string& what)
{
  if (!argument.empty() && argument[0] == '-') {
    return ReportUsageError(tool, "unknown option " + argument);
  }
  if (!operand.empty()) {
    return ReportUsageError(tool, "more than one " + what + " given (" + argument + ")");
  }
  operand = argument;
  return true;
}

std::optional<int> StatusWithoutWork(bool commandLineGood, bool help, UsagePrinter printUsage)
{
  if (!commandLineGood) {
    printUsage(std::cerr);
    return kUsageErrorStatus;
  }
  if (help) {
    printUsage(std::cout);
    return 0;
  }
  return std::nullopt;
}
