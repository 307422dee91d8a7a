#include "ConvertProgress.hh"

#include <array>
#include <cmath>
#include <cstdio>

#include "HostOutput.hh"

namespace
{
using Stage = DicomConversionProgress::Stage;

std::string TwoDigits(long value)
{
  return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string SlicesText(const DicomConversionProgress& progress, bool merged)
{
  const std::string counts =
      std::to_string(progress.slicesDone) + " of " + std::to_string(progress.slicesTotal);
  if (progress.stage == Stage::MergedWrite) {
    return "writing ALL.tvox and ALL.tvoxb: " + counts + " slices";
  }
  return "slice " + counts + (merged ? " read" : "");
}
}  // namespace

ConvertProgress::ConvertProgress(ToolProgressLine& line, bool merged)
    : line_(line), merged_(merged), stageStart_(Clock::now())
{
}

void ConvertProgress::Update(const DicomConversionProgress& progress)
{
  const Clock::time_point now = Clock::now();
  const bool newStage = progress.stage != stage_;
  if (newStage) {
    stage_ = progress.stage;
    stageStart_ = now;
  }
  if (!newStage && lastDrawn_ && now - *lastDrawn_ < kRedrawInterval) {
    return;
  }
  lastDrawn_ = now;
  const double elapsed = std::chrono::duration<double>(now - stageStart_).count();
  line_.Show(ProgressText(progress, merged_,
                          SecondsLeft(elapsed, progress.slicesDone, progress.slicesTotal)));
}

void ConvertProgress::Finish()
{
  line_.Finish();
}

std::string ProgressText(const DicomConversionProgress& progress, bool merged,
                         std::optional<double> secondsLeft)
{
  std::string text = kHostPrefix + SlicesText(progress, merged);
  // A merged run writes each slice's blocks into ALL.tvox and ALL.tvoxb as
  // it reads the slice, but its bytes are shown from the merged write on
  // alone: that stage counts from zero what it writes itself (the blocks
  // copied to their places and the heads), so a count shown while the
  // slices are read would go back when it starts.
  if (!merged || progress.stage == Stage::MergedWrite) {
    text += ", " + ByteCountText(progress.bytesWritten) + " written";
  }
  if (secondsLeft) {
    text += ", " + DurationText(*secondsLeft) + " left";
    if (merged && progress.stage == Stage::Slices) {
      text += " to read";
    }
  }
  return text;
}

std::optional<double> SecondsLeft(double elapsed, int done, int total)
{
  if (done <= 0 || total < done) {
    return std::nullopt;
  }
  return elapsed * static_cast<double>(total - done) / static_cast<double>(done);
}

std::string ByteCountText(std::uint64_t bytes)
{
  if (bytes < 1000) {
    return std::to_string(bytes) + " B";
  }
  const std::array<const char*, 4> units = {"kB", "MB", "GB", "TB"};
  auto value = static_cast<double>(bytes) / 1000.;
  std::size_t unit = 0;
  while (value >= 999.95 && unit + 1 < units.size()) {
    value /= 1000.;
    ++unit;
  }
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f %s", value, units[unit]);
  return text.data();
}

std::string DurationText(double seconds)
{
  if (seconds < 1.) {
    return "less than a second";
  }
  const auto whole = static_cast<long>(std::lround(seconds));
  if (whole < 60) {
    return "about " + std::to_string(whole) + " s";
  }
  if (whole < 3600) {
    return "about " + std::to_string(whole / 60) + " min " + TwoDigits(whole % 60) + " s";
  }
  return "about " + std::to_string(whole / 3600) + " h " + TwoDigits(whole / 60 % 60) + " min";
}
