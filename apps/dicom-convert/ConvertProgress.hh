// The progress line of a conversion on a terminal: what the library's
// progress callback says (slice k of N, bytes written) and the time left,
// redrawn at most a few times a second so that a fast run is not slowed.
#ifndef CONVERTPROGRESS_HH
#define CONVERTPROGRESS_HH

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "DicomConversion.hh"
#include "ToolProgressLine.hh"

class ConvertProgress
{
 public:
  using Clock = std::chrono::steady_clock;
  // The shortest time between two redraws.
  static constexpr Clock::duration kRedrawInterval = std::chrono::milliseconds(250);

  // A run's progress from now on; `merged`: its slices are read into
  // ALL.tvox and ALL.tvoxb, which a last stage completes.
  ConvertProgress(ToolProgressLine& line, bool merged);

  // The library's progress callback.
  void Update(const DicomConversionProgress& progress);
  // The run ended: the line is erased, so that the reports and the summary
  // that follow start on a clean line.
  void Finish();

 private:
  ToolProgressLine& line_;
  bool merged_;
  DicomConversionProgress::Stage stage_ = DicomConversionProgress::Stage::Slices;
  Clock::time_point stageStart_;
  std::optional<Clock::time_point> lastDrawn_;
};

// The line's text for a point of the run, with the time left when known.
std::string ProgressText(const DicomConversionProgress& progress, bool merged,
                         std::optional<double> secondsLeft);
// The time left of a stage from its elapsed time: the rest at the pace so far.
std::optional<double> SecondsLeft(double elapsed, int done, int total);
// "512 B", "12.3 kB", "1.5 MB", "2.0 GB" (powers of 1000).
std::string ByteCountText(std::uint64_t bytes);
// "less than a second", "about 42 s", "about 3 min 05 s", "about 1 h 02 min".
std::string DurationText(double seconds);

#endif
