// What every tool does first: an interrupt (SIGINT, SIGTERM, SIGHUP) removes
// the output files the tool was writing under their temporary names, so that
// no partial file is left, and then ends the tool by that signal (its exit
// status says it was killed by it). The final names keep what they held.
//
// SIGXFSZ is ignored: a write past the file-size limit (ulimit -f) then
// fails with EFBIG ("File too large") and goes the way of any failed write
// (a report naming the file and the reason, the temporary file removed, the
// tool's status for it) instead of killing the tool silently. Only the tools
// do this; the library leaves a host's signal dispositions as they are.
#ifndef TOOLSIGNALS_HH
#define TOOLSIGNALS_HH

void InstallOutputCleanup();

#endif
