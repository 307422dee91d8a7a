#include "ToolCommandLine.hh"

#include <cstdlib>
#include <iostream>

#include "G4ios.hh"

bool ReportUsageError(const std::string& tool, const std::string& message)
{
  G4cerr << tool << ": usage error: " << message << G4endl;
  return false;
}

bool ParseCountWithin(const char* text, long lowest, long largest, long& count)
{
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < lowest || value > largest) {
    return false;
  }
  count = value;
  return true;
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
