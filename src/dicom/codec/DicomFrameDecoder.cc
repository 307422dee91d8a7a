#include "dicom/codec/DicomFrameDecoder.hh"

#include <algorithm>
#include <utility>

DicomFrameDecoder::DicomFrameDecoder(unsigned workers) : workers(std::max(1U, workers)) {}

DicomFrameDecoder::~DicomFrameDecoder() = default;

DicomDecoderPool& DicomFrameDecoder::Pool()
{
  if (!pool) {
    // Frames decoded side by side take a core each; a lone frame may have
    // them all.
    const G4int threads = upcoming ? 1 : 0;
    pool = std::make_unique<DicomDecoderPool>(
        [threads](const std::vector<char>& request, std::vector<unsigned char>& pixels,
                  std::string& why) {
          return DicomCodecBridge::DecodeRequest(request, threads, pixels, why);
        },
        workers);
  }
  return *pool;
}

G4bool DicomFrameDecoder::Decode(const G4String& uid, const DicomCodecBridge::Frame& frame,
                                 const std::vector<char>& stream,
                                 std::vector<unsigned char>& pixels, std::string& why)
{
  Expected asked{DicomCodecBridge::Request(uid, frame, stream),
                 DicomDecoderPool::LimitFor(stream.size()),
                 0,
                 {}};
  // The first call reads the first upcoming files, this frame's among them.
  TopUp();
  const auto found =
      std::find_if(expected.begin(), expected.end(),
                   [&asked](const Expected& entry) { return entry.request == asked.request; });
  if (found != expected.end()) {
    // The frames expected before this one were not asked for.
    for (auto skipped = expected.begin(); skipped != found; ++skipped) {
      if (skipped->ticket) {
        Pool().Discard(*skipped->ticket);
        Forget(*skipped);
      }
    }
    asked = std::move(*found);
    expected.erase(expected.begin(), found + 1);
    if (asked.ticket) {
      Forget(asked);
    }
  }
  if (!asked.ticket) {
    asked.ticket = Pool().Submit(std::move(asked.request), asked.limit);
  }
  // The frames after this one are decoded while it is waited for.
  TopUp();
  DicomDecoderPool::Result result = Pool().Take(*asked.ticket);
  pixels = std::move(result.out);
  why = std::move(result.why);
  return result.done;
}

void DicomFrameDecoder::DecodeAhead(Upcoming source)
{
  Stop();
  upcoming = std::move(source);
}

void DicomFrameDecoder::Stop()
{
  upcoming = {};
  expected.clear();
  submitted = 0;
  submittedBytes = 0;
  pool.reset();
}

// Two frames per worker in flight or waiting to be taken: the workers stay
// busy while the reader tabulates and writes, and the memory held is a few
// frames' (at most kAheadBytes, unless one frame per worker needs more).
// The files read ahead for them are as many at most per call.
void DicomFrameDecoder::TopUp()
{
  constexpr std::size_t kAheadBytes = std::size_t{32} << 20;
  const std::size_t window = 2 * static_cast<std::size_t>(workers);
  std::size_t filesRead = 0;
  while (submitted < window) {
    const auto waiting = std::find_if(expected.begin(), expected.end(),
                                      [](const Expected& entry) { return !entry.ticket; });
    if (waiting != expected.end()) {
      if (submitted >= workers && submittedBytes + waiting->bytes > kAheadBytes) {
        return;
      }
      Submit(*waiting);
      continue;
    }
    if (filesRead++ == window || !ReadUpcoming()) {
      return;
    }
  }
}

G4bool DicomFrameDecoder::ReadUpcoming()
{
  if (!upcoming) {
    return false;
  }
  std::vector<Job> jobs;
  if (!upcoming(jobs)) {
    upcoming = {};
    return false;
  }
  for (const Job& job : jobs) {
    std::vector<char> request = DicomCodecBridge::Request(job.uid, job.frame, job.stream);
    const std::size_t bytes = request.size() + DicomCodecBridge::FrameBytes(job.frame);
    expected.push_back(
        {std::move(request), DicomDecoderPool::LimitFor(job.stream.size()), bytes, {}});
  }
  return true;
}

void DicomFrameDecoder::Submit(Expected& entry)
{
  // The request is kept: it is what a later Decode is matched against.
  entry.ticket = Pool().Submit(entry.request, entry.limit);
  ++submitted;
  submittedBytes += entry.bytes;
}

void DicomFrameDecoder::Forget(const Expected& entry)
{
  --submitted;
  submittedBytes -= entry.bytes;
}
