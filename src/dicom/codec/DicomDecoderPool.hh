// A small pool of decoding processes (DicomCodecWorker), one per core by
// default: requests are submitted as they are known, run in parallel, and
// taken back one by one in whatever order the caller wants them.
//
// Each request runs under its own time limit, counted from when a worker
// starts on it. A worker that overruns it is killed; one that crashes or
// ends is reaped; both cost only their request, which fails with the reason,
// and a new worker is started for the requests after it. Workers are
// started when requests need them (never more than the requests in flight)
// and all stopped, killed and reaped by Stop() and the pool's destruction:
// no child and no thread outlives it. The waiting is done in the caller's
// thread (poll on the workers' sockets), inside Take.
#ifndef DicomDecoderPool_h
#define DicomDecoderPool_h 1

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dicom/codec/DicomCodecWorker.hh"
#include "globals.hh"

class DicomDecoderPool
{
 public:
  using Work = DicomCodecWorker::Work;
  using Ticket = std::uint64_t;

  struct Result
  {
    G4bool done;
    std::vector<unsigned char> out;
    std::string why;
  };

  // The time a stream of this size is given: 5 s and 1 s more per MiB, far
  // beyond what a healthy slice takes (milliseconds for 512 x 512).
  static std::chrono::milliseconds LimitFor(std::size_t streamBytes);
  // One worker per core this process may run on (at least one).
  static unsigned DefaultWorkers();

  // Runs `work` (copied into each worker as it is forked) in at most
  // `workers` processes (at least one).
  DicomDecoderPool(Work work, unsigned workers);
  ~DicomDecoderPool();
  DicomDecoderPool(const DicomDecoderPool&) = delete;
  DicomDecoderPool& operator=(const DicomDecoderPool&) = delete;

  // Queues a request and hands it to a free worker if there is one.
  Ticket Submit(std::vector<char> request, std::chrono::milliseconds limit);
  // The result of a submitted request, waiting for it (and meanwhile
  // collecting the others' and starting queued ones). A ticket not
  // submitted, or already taken or discarded, gives a failure.
  Result Take(Ticket ticket);
  // Forgets a request: queued, it is not run; running, its worker is ended
  // (and started again for the next request).
  void Discard(Ticket ticket);
  // Ends every worker (a running request is lost) and forgets every request.
  void Stop();

 private:
  struct Job
  {
    Ticket ticket;
    std::vector<char> request;
    std::chrono::milliseconds limit;
  };
  struct Slot
  {
    std::unique_ptr<DicomCodecWorker> worker;
    G4bool busy = false;
    Ticket ticket = 0;
    std::chrono::milliseconds limit{0};
    DicomCodecWorker::Clock::time_point deadline;
  };

  void Dispatch();
  G4bool Hand(Slot& slot, Job& job);
  void WaitForAny();
  void Collect(Slot& slot);
  void Finish(Slot& slot, Result result);
  G4bool Known(Ticket ticket) const;

  Work work;
  std::vector<Slot> slots;
  std::deque<Job> queued;
  std::map<Ticket, Result> finished;
  Ticket next = 1;
};

#endif
