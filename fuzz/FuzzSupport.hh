// What every fuzz target shares: an exception handler that lets the library
// go on after a report (a report is the wanted answer to bad input, not a
// fault), silenced G4cout and G4cerr, and a private working directory, since
// the library reads and writes in the current directory.
#ifndef FUZZSUPPORT_HH
#define FUZZSUPPORT_HH

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "G4VExceptionHandler.hh"

namespace fuzz
{
// Returns false from every report, so that execution goes on as it does in
// a host whose handler does not abort.
class ContinuingExceptionHandler : public G4VExceptionHandler
{
 public:
  G4bool Notify(const char* originOfException, const char* exceptionCode,
                G4ExceptionSeverity severity, const char* description) override;
};

// Installs the handler, silences G4cout and G4cerr (FUZZ_VERBOSE=1 keeps
// them) and makes a fresh temporary directory that is removed when the
// process ends. Call once, from LLVMFuzzerInitialize.
void SetUpFuzzing(const char* targetName);

// Works in the private directory while alive and goes back afterwards, so
// that the fuzzer's own relative paths (corpus, artifacts) keep their meaning.
class InWorkDirectory
{
 public:
  InWorkDirectory();
  ~InWorkDirectory();
  InWorkDirectory(const InWorkDirectory&) = delete;
  InWorkDirectory& operator=(const InWorkDirectory&) = delete;
};

void WriteFile(const std::string& name, std::string_view bytes);
void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// Removes every entry of the working directory whose name is not one of
// `keep`, so that files written by one input never reach the next one and
// a long run does not fill the disk.
void RemoveFilesExcept(std::initializer_list<std::string_view> keep);

// A fault the sanitizers can't see: output that looks valid but is wrong.
[[noreturn]] void Fault(const char* what);
}  // namespace fuzz

#endif
