// The output files in progress of the process, under their temporary names,
// kept where a signal handler can reach them: a fixed table of paths that
// RemoveAll walks without allocating or locking (async-signal-safe), so that
// a run interrupted by SIGINT or SIGTERM leaves no temporary file behind.
// Threads writing at once each take slots of their own (every slot field is
// atomic), and a signal handler in any thread reads only slots in use.
//
// Each entry also keeps the first write error of its file's descriptor:
// the writers that reach a descriptor directly (placed writes, a C standard
// I/O file over it) note their failures here, and the file that owns the
// descriptor finds them when it is to be committed.
#ifndef DicomTemporaryFiles_h
#define DicomTemporaryFiles_h 1

#include <string>

#include <signal.h>

namespace DicomTemporaryFiles
{
// Files in progress at once; a file past this many can't be created.
constexpr int kCapacity = 64;

// Enters a temporary file (made absolute, so that a change of the working
// directory can't misdirect its removal) and its descriptor. Returns its
// entry, or -1 when the table is full or the path too long (errno says which).
int Enter(const std::string& path, int descriptor);
// The file of `entry` has been renamed or removed: it leaves the table.
void Leave(int entry);
// The descriptor of `entry` is closed: errors of later descriptors of the
// same number belong to other files.
void ForgetDescriptor(int entry);

// Notes `error` (an errno value) against the file whose descriptor failed;
// only the first error of a file is kept, and descriptors of no entry are
// ignored.
void NoteError(int descriptor, int error);
// The first error noted for `entry`; 0 for none (or no entry).
int ErrorOf(int entry);

// Removes every file in the table (at a signal, or at exit after a report
// that ended the process mid-write). Safe to call from a signal handler.
void RemoveAll() noexcept;

// SIGINT, SIGTERM and SIGHUP remove the files in the table and then take
// the action they had before (by default, ending the process so that the
// exit status says it was killed by that signal). A host calls it once at
// start (through InstallDicomOutputCleanup, or ToolSignals for a tool, whose
// own copy of this table is cleaned before the library's).
void InstallSignalCleanup();

// Holds off those signals in the calling thread while alive (one that comes
// meanwhile is delivered when it goes): a file created and then entered is
// then never found by the cleanup between the two, made but not yet listed.
class CleanupSignalsHeld
{
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t before;
};
}  // namespace DicomTemporaryFiles

#endif
