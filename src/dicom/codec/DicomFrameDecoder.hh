// Decoding compressed frames in the decoding processes (DicomDecoderPool),
// ahead of the reader that asks for them, in parallel, while the reader
// still takes its frames one at a time and in its own order.
//
// Without a source of upcoming frames each Decode waits for its own frame.
// Given one (DecodeAhead), the decoder keeps up to two frames per worker
// submitted ahead (fewer when they would hold more than 32 MiB, never fewer
// than one per worker); a Decode whose request (syntax, frame and stream, byte
// for byte) is one of them takes that result, and the expected frames
// before it, which the reader did not ask for, are dropped. A request that
// was not expected is decoded on its own: what was expected only saves
// time, and never changes a result. Workers are started at the first
// frame and all ended by Stop() and the decoder's destruction.
#ifndef DicomFrameDecoder_h
#define DicomFrameDecoder_h 1

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dicom/codec/DicomCodecBridge.hh"
#include "dicom/codec/DicomDecoderPool.hh"
#include "globals.hh"

class DicomFrameDecoder
{
 public:
  // One frame to decode.
  struct Job
  {
    G4String uid;
    DicomCodecBridge::Frame frame;
    std::vector<char> stream;
  };
  // Appends the frames of the next file the reader will read (none for a
  // file without compressed frames); false once there are no more files.
  using Upcoming = std::function<G4bool(std::vector<Job>& jobs)>;

  explicit DicomFrameDecoder(unsigned workers = DicomDecoderPool::DefaultWorkers());
  ~DicomFrameDecoder();
  DicomFrameDecoder(const DicomFrameDecoder&) = delete;
  DicomFrameDecoder& operator=(const DicomFrameDecoder&) = delete;

  // Decodes one frame's stream into its pixels (DicomCodecBridge). False,
  // with why set, when the codec refuses it, or hangs or crashes on it.
  G4bool Decode(const G4String& uid, const DicomCodecBridge::Frame& frame,
                const std::vector<char>& stream, std::vector<unsigned char>& pixels,
                std::string& why);
  // From now on frames are decoded ahead, as `upcoming` gives them.
  void DecodeAhead(Upcoming upcoming);
  // Forgets the upcoming frames and ends every worker.
  void Stop();

 private:
  struct Expected
  {
    std::vector<char> request;
    std::chrono::milliseconds limit;
    // The memory the entry holds once submitted: its request and pixels.
    std::size_t bytes;
    std::optional<DicomDecoderPool::Ticket> ticket;
  };

  DicomDecoderPool& Pool();
  void TopUp();
  G4bool ReadUpcoming();
  void Submit(Expected& expected);
  void Forget(const Expected& entry);

  unsigned workers;
  std::unique_ptr<DicomDecoderPool> pool;
  Upcoming upcoming;
  std::deque<Expected> expected;
  std::size_t submitted = 0;
  std::size_t submittedBytes = 0;
};

#endif
