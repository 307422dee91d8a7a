/*
 * Spreads decode requests over a fixed set of slots, each holding at most one child process and
 * one running request. A ticket moves from the queue to a busy slot and then to the finished
 * results, or straight from the queue to a failure there when no child could take it. Submit reads
 * no results: they are collected, and limits enforced, while a caller is inside Take, which
 * alternates Dispatch and WaitForAny until its ticket is settled. No lock guards this state, so
 * calls must not overlap.
 */
#include "dicom/codec/DicomDecoderPool.hh"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <thread>
#include <utility>

#include <poll.h>
#include <sched.h>

namespace
{
using Clock = DicomCodecWorker::Clock;

std::string SecondsText(std::chrono::milliseconds limit)
{
  std::ostringstream text;
  text << static_cast<double>(limit.count()) / 1000.0 << " s";
  return text.str();
}

DicomDecoderPool::Result Failure(std::string why)
{
  return {false, {}, std::move(why)};
}

DicomDecoderPool::Result Overran(std::chrono::milliseconds limit)
{
  return Failure("the codec did not finish within " + SecondsText(limit));
}
}  // namespace

std::chrono::milliseconds DicomDecoderPool::LimitFor(std::size_t streamBytes)
{
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // The division drops a part MiB: 3.5 MiB counts as 3 and gets 8000 ms, and a stream under 1 MiB
  // gets 5000 ms.
  return std::chrono::milliseconds(5000 + 1000 * static_cast<long long>(streamBytes / kMiB));
}

// The cores this process may run on (taskset, a batch system's share), not
// all the machine's.
unsigned DicomDecoderPool::DefaultWorkers()
{
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
  return std::max(1U, std::thread::hardware_concurrency());
}

// At least one slot must exist: with none, Dispatch could place nothing and Take would loop
// without end on a queued ticket. No process starts here.
DicomDecoderPool::DicomDecoderPool(Work work, unsigned workers)
    : work(std::move(work)), slots(std::max(1U, workers))
{
}

DicomDecoderPool::~DicomDecoderPool()
{
  Stop();
}

DicomDecoderPool::Ticket DicomDecoderPool::Submit(std::vector<char> request,
                                                  std::chrono::milliseconds limit)
{
  const Ticket ticket = next++;
  queued.push_back({ticket, std::move(request), limit});
  Dispatch();
  return ticket;
}

DicomDecoderPool::Result DicomDecoderPool::Take(Ticket ticket)
{
  for (;;) {
    const auto found = finished.find(ticket);
    if (found != finished.end()) {
      Result result = std::move(found->second);
      finished.erase(found);
      return result;
    }
    // A ticket that is neither queued, running nor finished would never be settled, so waiting for
    // it would not end.
    if (!Known(ticket)) {
      return Failure("the decode was not asked for");
    }
    Dispatch();
    // Dispatch can itself file a failure for this ticket, so the results are checked again before
    // blocking.
    if (finished.count(ticket) == 0) {
      WaitForAny();
    }
  }
}

void DicomDecoderPool::Discard(Ticket ticket)
{
  queued.erase(std::remove_if(queued.begin(), queued.end(),
                              [ticket](const Job& job) { return job.ticket == ticket; }),
               queued.end());
  finished.erase(ticket);
  for (Slot& slot : slots) {
    if (slot.busy && slot.ticket == ticket) {
      // The worker is freed at once, even from a codec that hangs.
      slot = Slot();
    }
  }
}

void DicomDecoderPool::Stop()
{
  // All are killed first because resetting a slot, below, waits for its child's end.
  for (const Slot& slot : slots) {
    if (slot.worker) {
      slot.worker->Kill();
    }
  }
  for (Slot& slot : slots) {
    slot = Slot();
  }
  queued.clear();
  finished.clear();
}

G4bool DicomDecoderPool::Known(Ticket ticket) const
{
  const G4bool running = std::any_of(slots.begin(), slots.end(), [ticket](const Slot& slot) {
    return slot.busy && slot.ticket == ticket;
  });
  return running || finished.count(ticket) > 0 ||
         std::any_of(queued.begin(), queued.end(),
                     [ticket](const Job& job) { return job.ticket == ticket; });
}

// Queued requests go to free workers: a running one first, a new one only
// when none is free.
void DicomDecoderPool::Dispatch()
{
  while (!queued.empty()) {
    auto free = std::find_if(slots.begin(), slots.end(),
                             [](const Slot& slot) { return !slot.busy && slot.worker; });
    if (free == slots.end()) {
      free = std::find_if(slots.begin(), slots.end(), [](const Slot& slot) { return !slot.busy; });
    }
    if (free == slots.end()) {
      return;
    }
    Job job = std::move(queued.front());
    queued.pop_front();
    // On false the other requests stay queued; each later Dispatch tries again, so Take still gets
    // through them.
    if (!Hand(*free, job)) {
      return;
    }
  }
}

// A worker found gone before it was handed the request (killed while idle)
// is started again once; false when no worker can be started.
G4bool DicomDecoderPool::Hand(Slot& slot, Job& job)
{
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string why;
    if (!slot.worker) {
      slot.worker = DicomCodecWorker::Start(work, why);
    }
    if (!slot.worker) {
      finished[job.ticket] = Failure(why);
      return false;
    }
    if (slot.worker->Send(job.request)) {
      slot.busy = true;
      slot.ticket = job.ticket;
      slot.limit = job.limit;
      // The limit runs from the end of the send, so time spent queued is not charged to the
      // request.
      slot.deadline = Clock::now() + job.limit;
      return true;
    }
    slot.worker.reset();
  }
  finished[job.ticket] = Failure("the codec's process ended before it was given the stream");
  // True although this request failed: processes could be started, so Dispatch goes on to the next
  // one.
  return true;
}

// Waits until a running request ends or reaches its limit, and settles
// every request that has.
void DicomDecoderPool::WaitForAny()
{
  std::vector<pollfd> watched;
  std::vector<Slot*> watchedSlots;
  Clock::time_point first = Clock::time_point::max();
  for (Slot& slot : slots) {
    if (slot.busy) {
      watched.push_back({slot.worker->Socket(), POLLIN, 0});
      watchedSlots.push_back(&slot);
      first = std::min(first, slot.deadline);
    }
  }
  if (watched.empty()) {
    return;
  }
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()).count();
  // The cast to milliseconds rounds down, so one is added: with 5.4 ms left, poll waits 6 and does
  // not wake just before the deadline.
  const int ready = poll(watched.data(), watched.size(),
                         static_cast<int>(std::clamp<long long>(left + 1, 0, 60000)));
  if (ready < 0) {
    // A signal to the waiting process: the caller waits again.
    return;
  }
  const Clock::time_point now = Clock::now();
  for (std::size_t k = 0; k < watched.size(); ++k) {
    Slot& slot = *watchedSlots[k];
    // Readiness comes before the deadline, so a result already there is collected even if its
    // limit has just passed. A child's end also sets revents, and Collect sorts out which it was.
    if (watched[k].revents != 0) {
      Collect(slot);
    }
    else if (now >= slot.deadline) {
      slot.worker.reset();
      Finish(slot, Overran(slot.limit));
    }
  }
}

void DicomDecoderPool::Collect(Slot& slot)
{
  Result result{false, {}, {}};
  switch (slot.worker->Receive(slot.deadline, result.out, result.why)) {
    case DicomCodecWorker::Reply::Done:
      result.done = true;
      break;
    case DicomCodecWorker::Reply::Refused:
      break;
    case DicomCodecWorker::Reply::TimedOut:
      // A late reply left in the socket would be read as the next request's, so this worker can't
      // be reused.
      slot.worker.reset();
      result = Overran(slot.limit);
      break;
    case DicomCodecWorker::Reply::Ended:
      slot.worker.reset();
      // Part of the pixels may have arrived before the socket broke.
      result.out.clear();
      break;
  }
  Finish(slot, std::move(result));
}

void DicomDecoderPool::Finish(Slot& slot, Result result)
{
  // A worker still in the slot stays there, ready for the next request.
  finished[slot.ticket] = std::move(result);
  slot.busy = false;
}
