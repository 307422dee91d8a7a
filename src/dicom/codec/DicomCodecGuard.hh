// A decode that can't take the converter down: the codec runs in a child
// process that writes the frame's pixels into memory shared with the parent,
// under a time limit.
//
// CharLS and OpenJPEG can loop without end on some damaged streams, and a
// codec may abort or crash on others. In the child either ends there: the
// parent kills a child that overruns its limit, reaps every child it starts
// and reports both cases as a decode that failed, so the slice is skipped.
//
// fork in a multi-threaded host: the child holds only the thread that forked,
// so it runs nothing but the decode and ends with _exit (no atexit handlers,
// no stdio flush, no static destructors of the parent's objects). A lock that
// another thread held at the fork stays held in the child; a decode that
// waits on one overruns its limit and is reported like any other hang.
#ifndef DicomCodecGuard_h
#define DicomCodecGuard_h 1

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "globals.hh"

namespace DicomCodecGuard
{
// Decodes into `out` (exactly the bytes asked for); false, with why set,
// when the stream can't be decoded.
using Work = std::function<G4bool(unsigned char* out, std::string& why)>;

// The time a stream of this size is given: 5 s and 1 s more per MiB, far
// beyond what a healthy slice takes (milliseconds for 512 x 512).
std::chrono::milliseconds LimitFor(std::size_t streamBytes);

// Runs `work` in a child process. True with `out` holding `bytes` bytes when
// it succeeded; false with why set when it refused the stream, overran
// `limit` (and was killed) or ended abnormally.
G4bool Run(std::size_t bytes, std::chrono::milliseconds limit, const Work& work,
           std::vector<unsigned char>& out, std::string& why);
}  // namespace DicomCodecGuard

#endif
