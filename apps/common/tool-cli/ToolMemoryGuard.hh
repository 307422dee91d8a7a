// The last guard of every tool against memory it can't have. The library
// skips a slice whose reading runs out of memory, with a report; an
// allocation that fails anywhere else (std::bad_alloc, std::length_error)
// and that nothing caught ends the tool here, once the stack has unwound (so
// that the files in progress are removed as on any failure), with one
// report line, "<tool>: FatalException: <tool>: Out of memory: ...", and the
// status the tool gives for it, never with an abort.
#ifndef TOOLMEMORYGUARD_HH
#define TOOLMEMORYGUARD_HH

#include <functional>
#include <string>

// What `work` returns, or `status` after the report.
int RunWithMemoryGuard(const std::string& tool, int status, const std::function<int()>& work);

#endif
