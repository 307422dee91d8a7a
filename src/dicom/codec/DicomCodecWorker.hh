// One long-lived child process that runs a fixed piece of work (a codec's
// decode) on each request the parent sends it, so that a codec that loops,
// aborts or crashes takes down the child, never the converter.
//
// Parent and child talk over a Unix socket pair (closed on exec): a request
// goes down as its length and bytes, the result comes back as its state,
// reason and bytes. The child is forked from the parent, holds only the
// thread that forked, closes every descriptor but its socket and the
// standard three, and runs nothing but the work: it ends with _exit (no
// atexit handlers, no stdio flush, no static destructors of the parent's
// objects) when its socket closes. A lock another thread held at the fork
// stays held in the child; a decode that waits on one overruns its limit
// and is reported like any other hang. The child is killed when the parent
// dies, and SIGKILLed and reaped when this object goes: no zombie is left.
// The parent's signal dispositions are not touched (writes to the socket
// never raise SIGPIPE).
#ifndef DicomCodecWorker_h
#define DicomCodecWorker_h 1

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "globals.hh"

class DicomCodecWorker
{
 public:
  // Turns a request into `out`; false, with why set, when it can't.
  using Work = std::function<G4bool(const std::vector<char>& request,
                                    std::vector<unsigned char>& out, std::string& why)>;
  using Clock = std::chrono::steady_clock;

  // How a wait for a result ended.
  enum class Reply
  {
    Done,      // the work succeeded: out holds its bytes
    Refused,   // the work failed: why says why
    TimedOut,  // the deadline passed first (the child is still running)
    Ended      // the child ended or its socket broke: why says how
  };

  // Forks the child. Null, with why set, when no child could be started.
  static std::unique_ptr<DicomCodecWorker> Start(const Work& work, std::string& why);
  ~DicomCodecWorker();
  DicomCodecWorker(const DicomCodecWorker&) = delete;
  DicomCodecWorker& operator=(const DicomCodecWorker&) = delete;

  // Hands the child a request; false when the child is gone.
  G4bool Send(const std::vector<char>& request);
  // The descriptor that becomes readable when a result (or the child's end)
  // is there.
  int Socket() const { return socket_; }
  // Reads the result of the request sent, waiting until `deadline`.
  Reply Receive(Clock::time_point deadline, std::vector<unsigned char>& out, std::string& why);
  // SIGKILLs the child without waiting for its end (several children end
  // side by side when each is killed before any is reaped).
  void Kill() const;
  // SIGKILLs the child and reaps it; why then says how it ended when it had
  // ended on its own before.
  void Stop(std::string* why = nullptr);

 private:
  DicomCodecWorker(pid_t pid, int socket) : pid_(pid), socket_(socket) {}

  pid_t pid_;
  int socket_;
};

#endif
