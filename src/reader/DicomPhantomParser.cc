/*
 * Reads the head of a text phantom and reports what is wrong with it, naming the file. ReadHead
 * gives the head reader a CursorWords for the words and the parser itself for the checks on their
 * values. A check returns true to go on, or false once it has reported the problem; a word that
 * could not be read at all is reported by ReadHead instead. Everything shares one cursor, so the
 * line and the bytes left in a message are those at the moment of the check.
 */
#include "reader/DicomPhantomParser.hh"

#include <limits>
#include <optional>
#include <sstream>

#include "phantom/DicomPhantomHead.hh"
#include "phantom/DicomPhantomHeadReader.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
constexpr const char* kOrigin = DicomOrigin::kReadVoxelPhantom;
constexpr const char* kAxes[] = {"X", "Y", "Z"};

// A material line holds at least an index digit, a blank, a name and a line end.
constexpr std::size_t kMinimumBytesPerMaterial = 4;

// Every voxel needs at least two characters per block (a digit and a
// separator), so a file of B bytes can back at most B / 4 voxels.
constexpr std::size_t kMinimumBytesPerVoxel = 4;

// The head's words as the tools read them: every number fills its whole word
// and is finite, the index is a number and the material count is unsigned.
class CursorWords
{
 public:
  using Count = std::uint64_t;
  using Index = std::uint64_t;
  using VoxelCount = std::int64_t;

  // Keeps a reference, so reading here moves the parser's own cursor on.
  explicit CursorWords(WordCursor& cursor) : cursor_(cursor) {}

  template <typename T>
  bool Read(T& value)
  {
    // A word that parses but is not finite counts as unread, just like one that does not parse.
    return cursor_.NextNumber(value, word_) && IsFinite(value);
  }

  // Takes any word as a name; only the end of the file, an empty word, fails.
  bool ReadName(G4String& name)
  {
    word_ = cursor_.NextWord();
    name = G4String(std::string(word_));
    return !word_.empty();
  }

  // An empty text later makes FailOnValueAt report a truncated file instead of a malformed one.
  std::string FailedText() const { return std::string(word_); }

 private:
  WordCursor& cursor_;
  std::string_view word_;
};
}  // namespace

// Returns false in every case, so that a check can end with the report as its result.
bool DicomPhantomParser::Fail(const char* code, const std::string& message) const
{
  std::ostringstream description;
  description << fileName_ << ": " << message;
  DicomReport::Issue(kOrigin, code, FatalException, description.str().c_str());
  return false;
}

// Unlike Fail it has no result: reading goes on after it.
void DicomPhantomParser::Warn(const char* code, const std::string& message) const
{
  std::ostringstream description;
  description << fileName_ << ": " << message;
  DicomReport::Issue(kOrigin, code, JustWarning, description.str().c_str());
}

bool DicomPhantomParser::FailOnValue(const std::string& what, std::string_view word) const
{
  return FailOnValueAt(what, word, word.empty() ? 0 : cursor_.CurrentLine());
}

// Takes the line from the caller, so it also serves a word that was not read through this parser's
// cursor.
bool DicomPhantomParser::FailOnValueAt(const std::string& what, std::string_view word,
                                       std::size_t line) const
{
  std::ostringstream message;
  if (word.empty()) {
    message << "the file ends before " << what;
    return Fail("Truncated phantom file", message.str());
  }
  message << what << " at line " << line << " is '" << Shorten(word)
          << "', which is not a valid number";
  return Fail("Malformed phantom file", message.str());
}

// Needs the cursor right after the head, and counts of at least 1, as VoxelCount demands, because
// it divides by the slice size.
bool DicomPhantomParser::CheckVoxelsFit(const DicomVoxelPhantom& phantom)
{
  const std::size_t bytesLeft = cursor_.BytesLeft();
  const std::size_t limit = bytesLeft / kMinimumBytesPerVoxel;
  const std::size_t slice = phantom.voxelsX * phantom.voxelsY;  // both below 2^31: no overflow
  // Dividing avoids the product of all three counts, which could overflow. With 4000 bytes left
  // the limit is 1000 voxels: a 20 x 20 slice gives 1000 / 400 = 2, so 2 layers pass and 3 are
  // refused.
  if (slice <= limit && phantom.voxelsZ <= limit / slice) {
    return true;
  }
  std::ostringstream message;
  message << "the head promises " << phantom.voxelsX << " x " << phantom.voxelsY << " x "
          << phantom.voxelsZ << " voxels, but the rest of the file (" << bytesLeft
          << " bytes) can hold at most " << limit;
  return Fail("Truncated phantom file", message.str());
}

// Does not test the index; the caller has already found it unusable. It comes in 64 bits, so the
// message shows the value as read. The outside mark itself gets its own wording, as it would fit
// the voxels but has another meaning there.
bool DicomPhantomParser::FailOnIndex(std::size_t voxel, std::size_t count,
                                     std::uint64_t index) const
{
  std::ostringstream message;
  message << "material index " << voxel << " of " << count << " is " << index;
  if (index == DicomVoxelPhantom::kOutsideSolid) {
    message << ", which marks voxels outside a sub-phantom's solid";
  }
  else {
    message << ", past the largest index a phantom holds (" << DicomVoxelPhantom::kOutsideSolid - 1
            << ")";
  }
  return Fail("Malformed phantom file", message.str());
}

// A word of 40 characters stays whole; one of 41 becomes its first 40 and three dots.
std::string DicomPhantomParser::Shorten(std::string_view word)
{
  constexpr std::size_t kShown = 40;
  return word.size() <= kShown ? std::string(word) : std::string(word.substr(0, kShown)) + "...";
}

// Fills the phantom only once the whole head has been accepted; on failure it is left untouched.
bool DicomPhantomParser::ReadHead(DicomVoxelPhantom& phantom)
{
  CursorWords words(cursor_);
  DicomPhantomHead head;
  if (const auto stop = DicomPhantomHeadReader::Read(words, *this, head)) {
    // A refused value was already reported by the check that refused it, so only an unreadable one
    // is reported here.
    return stop->refused ? false : FailOnValue(UnreadValue(*stop), stop->text);
  }
  phantom.materialNames.assign(head.materialNames.begin(), head.materialNames.end());
  // The casts keep the values, since VoxelCount lets through only 1 to 2^31 - 1.
  phantom.voxelsX = static_cast<std::size_t>(head.voxels[0]);
  phantom.voxelsY = static_cast<std::size_t>(head.voxels[1]);
  phantom.voxelsZ = static_cast<std::size_t>(head.voxels[2]);
  phantom.xMin = head.extents[0];
  phantom.xMax = head.extents[1];
  phantom.yMin = head.extents[2];
  phantom.yMax = head.extents[3];
  phantom.zMin = head.extents[4];
  phantom.zMax = head.extents[5];
  return true;
}

std::string DicomPhantomParser::UnreadValue(const DicomPhantomHeadStop& stop)
{
  using Field = DicomPhantomHeadStop::Field;
  // The item is a material's position or, for voxel counts and extents, an axis: a voxel count
  // with item 1 is the one along Y.
  const std::string item = std::to_string(stop.item);
  switch (stop.field) {
    case Field::MaterialCount:
      return "the material count";
    case Field::MaterialIndex:
      return "the index of material line " + item;
    case Field::MaterialName:
      return "the name of material " + item;
    case Field::VoxelCount:
      return std::string("the voxel count along ") + kAxes[stop.item];
    // What remains is an extent, where `upper` tells the two ends of the axis apart.
    default:
      return std::string("the ") + kAxes[stop.item] + (stop.upper ? " maximum" : " minimum");
  }
}

bool DicomPhantomParser::Count(std::uint64_t count) const
{
  if (count > DicomVoxelPhantom::kMaximumMaterials) {
    std::ostringstream message;
    message << "the material count " << count << " is more than the "
            << DicomVoxelPhantom::kMaximumMaterials << " materials a phantom may name";
    return Fail("Malformed phantom file", message.str());
  }
  // Bounds the count by what the file can back: with 100 bytes left, at most 25 materials pass.
  if (count > cursor_.BytesLeft() / kMinimumBytesPerMaterial) {
    std::ostringstream message;
    message << "the material count " << count << " is more than the rest of the file ("
            << cursor_.BytesLeft() << " bytes) can hold";
    return Fail("Malformed phantom file", message.str());
  }
  return true;
}

bool DicomPhantomParser::Material(std::size_t i, std::uint64_t index, const G4String& /*name*/)
{
  if (index != i && !warnedAboutIndex_) {
    std::ostringstream message;
    message << "material line " << i << " (line " << cursor_.CurrentLine() << ") carries index "
            << index << "; materials are numbered by their position";
    Warn("Unexpected material index", message.str());
    warnedAboutIndex_ = true;
  }
  return true;
}

// The count is signed so that a negative one is reported as written. The lower bound also keeps
// CheckVoxelsFit from dividing by zero.
bool DicomPhantomParser::VoxelCount(std::size_t axis, std::int64_t count) const
{
  if (count < 1 || count > std::numeric_limits<std::int32_t>::max()) {
    std::ostringstream message;
    message << "the voxel count along " << kAxes[axis] << " is " << count << " (line "
            << cursor_.CurrentLine() << "); it must be between 1 and "
            << std::numeric_limits<std::int32_t>::max();
    return Fail("Malformed phantom file", message.str());
  }
  return true;
}

bool DicomPhantomParser::Extent(std::size_t axis, const DicomPhantomHead& head) const
{
  const double lower = head.extents[2 * axis];
  const double upper = head.extents[2 * axis + 1];
  // Written as a negation so that equal ends, and any comparison with a NaN, are refused as well.
  if (!(lower < upper)) {
    std::ostringstream message;
    message << "the " << kAxes[axis] << " extent runs from " << lower << " to " << upper
            << " (line " << cursor_.CurrentLine() << "): the phantom has no size along "
            << kAxes[axis];
    return Fail("Malformed phantom file", message.str());
  }
  return true;
}

// To be called right after the last value was read. White space up to the end is no data;
// otherwise one word is consumed to be named.
void DicomPhantomParser::WarnAboutTrailingData(const char* lastValue)
{
  if (cursor_.AtEnd()) {
    return;
  }
  const std::string_view word = cursor_.NextWord();
  // The line is asked for after the word is read, so it is that word's line.
  WarnAboutTrailingWord(lastValue, word, cursor_.CurrentLine());
}

// Reads nothing itself: FileLines calls it too, with a word and a line it found in its own buffer.
void DicomPhantomParser::WarnAboutTrailingWord(const char* lastValue, std::string_view word,
                                               std::size_t line) const
{
  std::ostringstream message;
  message << "data after the " << lastValue << ", starting with '" << Shorten(word) << "' at line "
          << line << ", is ignored";
  Warn("Unexpected data in phantom file", message.str());
}
