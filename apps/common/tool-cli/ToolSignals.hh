// What every tool does first: an interrupt (SIGINT, SIGTERM, SIGHUP) removes
// the output files the tool was writing under their temporary names, so that
// no partial file is left, and then ends the tool by that signal (its exit
// status says it was killed by it). The final names keep what they held.
#ifndef TOOLSIGNALS_HH
#define TOOLSIGNALS_HH

void InstallOutputCleanup();

#endif
