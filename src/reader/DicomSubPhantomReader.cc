#include "reader/DicomSubPhantomReader.hh"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/DicomReportNames.hh"

namespace
{
constexpr const char* kMalformed = "Malformed phantom file";
constexpr const char* kTruncated = "Truncated phantom file";

// A row line holds at least two one-digit numbers, a blank and its end.
constexpr std::size_t kMinimumBytesPerRow = 4;
// The grid is laid out whatever the file's size (a row outside the solid
// takes six bytes of it, whatever nx), so its size is capped instead: 2^29
// voxels, 3 GiB of indices and densities, more than a whole-body CT.
constexpr std::uint64_t kMaximumVoxels = std::uint64_t{1} << 29;

bool IsBlank(std::string_view text)
{
  return WordCursor(text).AtEnd();
}

std::size_t CountWords(std::string_view line, std::size_t enough)
{
  WordCursor words(line);
  std::size_t count = 0;
  while (count < enough && !words.AtEnd()) {
    words.NextWord();
    ++count;
  }
  return count;
}

// Reads every word of the line as a T; false at the first that is not one,
// `bad` then holding it.
template <typename T>
bool ReadLineValues(std::string_view line, std::vector<T>& values, std::string_view& bad)
{
  values.clear();
  WordCursor words(line);
  T value{};
  while (!words.AtEnd()) {
    if (!words.NextNumber(value, bad) || !IsFinite(value)) {
      return false;
    }
    values.push_back(value);
  }
  return true;
}

// The lines of a body in memory, read by a word cursor: the parser's own,
// or a copy of it.
class CursorLines : public SubPhantomLines
{
 public:
  explicit CursorLines(WordCursor& cursor) : cursor_(&cursor) {}
  CursorLines(const CursorLines& other) : own_(*other.cursor_), cursor_(&own_) {}
  CursorLines& operator=(const CursorLines&) = delete;

  bool NextLine(std::string_view& line) override { return cursor_->NextLine(line); }
  std::unique_ptr<SubPhantomLines> Copy() const override
  {
    return std::make_unique<CursorLines>(*this);
  }
  // The parser's cursor is the one that has read the last line.
  void WarnAboutTrailingData(DicomPhantomParser& parser, const char* lastValue,
                             std::size_t) override
  {
    parser.WarnAboutTrailingData(lastValue);
  }

 private:
  WordCursor own_{std::string_view()};
  WordCursor* cursor_;
};

struct RowRange
{
  std::int64_t first = -1;
  std::int64_t last = -1;

  bool Empty() const { return first < 0; }
  std::size_t Span() const { return static_cast<std::size_t>(last - first + 1); }
};

class SubPhantomBody
{
 public:
  // With `visitor`, the inside voxels go to it as they are read and no grid
  // is laid out; without, the body is read into the phantom's grid.
  SubPhantomBody(DicomPhantomParser& parser, SubPhantomLines& lines, DicomVoxelPhantom& phantom,
                 DicomVoxelVisitor* visitor)
      : parser_(parser),
        lines_(lines),
        phantom_(phantom),
        visitor_(visitor),
        line_(parser.Cursor().CurrentLine())
  {
  }

  bool Read()
  {
    phantom_.subPhantom = true;
    if (!(CheckHeadLineEnds() && CheckGridSize() && ReadRowRanges())) {
      return false;
    }
    // A visitor's voxels take each index line again beside its density line.
    std::unique_ptr<SubPhantomLines> indexLines = visitor_ ? lines_.Copy() : nullptr;
    if (!((visitor_ || AllocateGrid()) && ReadIndexLines() && ReadDensityLines(indexLines.get()))) {
      return false;
    }
    if (visitor_) {
      VisitUnplacedRows();
    }
    WarnAboutUnplacedRows();
    lines_.WarnAboutTrailingData(parser_, "last density line", line_);
    return true;
  }

 private:
  std::string RowName(std::size_t row) const
  {
    return "row " + std::to_string(row % phantom_.voxelsY) + " of slice " +
           std::to_string(row / phantom_.voxelsY);
  }

  std::string AtLine() const { return " (line " + std::to_string(line_) + ")"; }

  // Takes the next line, `what` and `tail` of the row (the report text made
  // only when the file ends first: this runs once per line).
  bool NextLine(std::string_view& line, std::size_t row, const char* what, const char* tail = "")
  {
    if (!lines_.NextLine(line)) {
      return parser_.Fail(kTruncated, std::string("the file ends before the ") + what + tail +
                                          " of " + RowName(row));
    }
    ++line_;
    return true;
  }

  bool CheckHeadLineEnds()
  {
    const std::string_view rest = parser_.Cursor().RestOfLine();
    if (IsBlank(rest)) {
      return true;
    }
    return parser_.Fail(kMalformed, "the Z extent line" + AtLine() + " goes on with '" +
                                        DicomPhantomParser::Shorten(rest) + "'");
  }

  // Refuses a grid whose rows the rest of the file can't back, or that is
  // too large to lay out, before anything is allocated.
  bool CheckGridSize() const
  {
    const std::uint64_t rows = std::uint64_t{phantom_.voxelsY} * phantom_.voxelsZ;
    const std::size_t bytesLeft = parser_.Cursor().BytesLeft();
    std::ostringstream message;
    message << "the head promises " << phantom_.voxelsX << " x " << phantom_.voxelsY << " x "
            << phantom_.voxelsZ << " voxels, ";
    if (rows > bytesLeft / kMinimumBytesPerRow) {
      message << "but the rest of the file (" << bytesLeft << " bytes) can hold at most "
              << bytesLeft / kMinimumBytesPerRow << " row lines";
      return parser_.Fail(kTruncated, message.str());
    }
    if (rows > kMaximumVoxels || phantom_.voxelsX > kMaximumVoxels / rows) {
      message << "more than the " << kMaximumVoxels << " that a sub-phantom is read with";
      return parser_.Fail(kMalformed, message.str());
    }
    return true;
  }

  bool ReadRowRanges()
  {
    rows_.resize(phantom_.voxelsY * phantom_.voxelsZ);
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      std::string_view line;
      if (!NextLine(line, row, "range")) {
        return false;
      }
      WordCursor words(line);
      std::string_view word;
      RowRange& range = rows_[row];
      if (!words.NextNumber(range.first, word) || !words.NextNumber(range.last, word) ||
          !words.AtEnd()) {
        return parser_.Fail(kMalformed, "the range of " + RowName(row) + AtLine() + " is '" +
                                            DicomPhantomParser::Shorten(line) +
                                            "', not two whole numbers");
      }
      if (!CheckRange(row, range)) {
        return false;
      }
    }
    return true;
  }

  bool CheckRange(std::size_t row, const RowRange& range) const
  {
    std::string problem;
    if (range.first == -1 && range.last == -1) {
      return true;
    }
    if (range.first < 0 || range.last < 0) {
      problem = "only -1 -1 marks a row without inside voxels";
    }
    else if (range.first > range.last) {
      problem = "its first voxel comes after its last";
    }
    else if (static_cast<std::uint64_t>(range.last) >= phantom_.voxelsX) {
      problem = "a row has " + std::to_string(phantom_.voxelsX) + " voxels";
    }
    else {
      return true;
    }
    return parser_.Fail(kMalformed, RowName(row) + AtLine() + " runs from " +
                                        std::to_string(range.first) + " to " +
                                        std::to_string(range.last) + ": " + problem);
  }

  bool AllocateGrid()
  {
    try {
      phantom_.materialIndices.assign(phantom_.VoxelCount(), DicomVoxelPhantom::kOutsideSolid);
      phantom_.densities.assign(phantom_.VoxelCount(), 0.0f);
    }
    catch (const std::bad_alloc&) {
      return parser_.Fail(DicomCode::kOutOfMemory, "there is no memory for the " +
                                                       std::to_string(phantom_.VoxelCount()) +
                                                       " voxels of the grid");
    }
    return true;
  }

  // A row's count of values can't be more than its range holds, nor fewer
  // than its two ends (one when they are the same voxel).
  bool CheckValueCount(std::size_t row, std::size_t count) const
  {
    const RowRange& range = rows_[row];
    const std::size_t fewest = range.first == range.last ? 1 : 2;
    if (count >= fewest && count <= range.Span()) {
      return true;
    }
    std::ostringstream message;
    message << "the material index line of " << RowName(row) << AtLine() << " holds " << count
            << " values, but its range " << range.first << " to " << range.last << " holds at most "
            << range.Span() << " inside voxels and at least " << fewest;
    return parser_.Fail(kMalformed, message.str());
  }

  template <typename T>
  bool ReadValueLine(std::size_t row, const char* what, std::vector<T>& values)
  {
    std::string_view line;
    if (!NextLine(line, row, what, " line")) {
      return false;
    }
    std::string_view bad;
    if (!ReadLineValues(line, values, bad)) {
      return parser_.Fail(kMalformed, std::string("a ") + what + " of " + RowName(row) + AtLine() +
                                          " is '" + DicomPhantomParser::Shorten(bad) +
                                          "', which is not a valid number");
    }
    return true;
  }

  // A line of material indices, each below kOutsideSolid (the mark of the
  // voxels outside the solid, and past what the voxels hold).
  bool ReadIndexLine(std::size_t row, std::vector<std::uint16_t>& indices)
  {
    if (!ReadValueLine(row, "material index", read_)) {
      return false;
    }
    indices.clear();
    for (const std::uint32_t index : read_) {
      if (index >= DicomVoxelPhantom::kOutsideSolid) {
        return parser_.Fail(kMalformed,
                            "a material index of " + RowName(row) + AtLine() + " is " +
                                std::to_string(index) +
                                (index == DicomVoxelPhantom::kOutsideSolid
                                     ? ", which marks voxels outside the solid"
                                     : ", past the largest index a phantom holds (65534)"));
      }
      indices.push_back(static_cast<std::uint16_t>(index));
    }
    return true;
  }

  bool ReadIndexLines()
  {
    std::vector<std::uint16_t> indices;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      if (rows_[row].Empty()) {
        continue;
      }
      if (!ReadIndexLine(row, indices) || !CheckValueCount(row, indices.size())) {
        return false;
      }
      valueCounts_.push_back(indices.size());
      if (!Placed(row, indices.size())) {
        AddUnplacedRow(row, indices);
      }
      else if (!visitor_) {
        CopyIntoGrid(row, indices, phantom_.materialIndices);
      }
    }
    return true;
  }

  // `indexLines`, for a visitor: the index lines, read beside the density
  // lines from the last row range line on.
  bool ReadDensityLines(SubPhantomLines* indexLines)
  {
    std::vector<float> densities;
    std::vector<std::uint16_t> indices;
    std::size_t withValues = 0;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      if (rows_[row].Empty()) {
        continue;
      }
      if (!ReadValueLine(row, "density", densities)) {
        return false;
      }
      const std::size_t expected = valueCounts_[withValues++];
      if (densities.size() != expected) {
        std::ostringstream message;
        message << "the density line of " << RowName(row) << AtLine() << " holds "
                << densities.size() << " values, but its material index line " << expected;
        return parser_.Fail(kMalformed, message.str());
      }
      if (indexLines) {
        ReadCheckedIndexLine(*indexLines, indices);
      }
      // Unplaced rows come in row order, as their density lines do.
      if (!Placed(row, densities.size())) {
        phantom_.unplacedRows[unplacedDensityRows_++].densities = densities;
      }
      else if (visitor_) {
        VisitRow(indices, densities);
      }
      else {
        CopyIntoGrid(row, densities, phantom_.densities);
      }
    }
    return true;
  }

  // The next index line, which ReadIndexLines has checked.
  void ReadCheckedIndexLine(SubPhantomLines& indexLines, std::vector<std::uint16_t>& indices)
  {
    std::string_view text;
    std::string_view bad;
    indexLines.NextLine(text);
    ReadLineValues(text, read_, bad);
    indices.assign(read_.begin(), read_.end());
  }

  // A row's voxels, in increasing X as the grid holds them.
  void VisitRow(const std::vector<std::uint16_t>& indices, const std::vector<float>& densities)
  {
    for (std::size_t i = 0; i < indices.size(); ++i) {
      visitor_->Voxel(indices[i], densities[i]);
    }
  }

  // After the placed rows' voxels, as a reader of the grid meets them.
  void VisitUnplacedRows()
  {
    for (const DicomUnplacedRow& row : phantom_.unplacedRows) {
      VisitRow(row.materialIndices, row.densities);
    }
  }

  bool Placed(std::size_t row, std::size_t count) const { return count == rows_[row].Span(); }

  // Puts the values of a placed row in the grid.
  template <typename T>
  void CopyIntoGrid(std::size_t row, const std::vector<T>& values, std::vector<T>& grid) const
  {
    const std::size_t offset = row * phantom_.voxelsX + static_cast<std::size_t>(rows_[row].first);
    std::copy(values.begin(), values.end(), grid.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  void AddUnplacedRow(std::size_t row, std::vector<std::uint16_t> indices)
  {
    DicomUnplacedRow unplaced;
    unplaced.layer = row / phantom_.voxelsY;
    unplaced.row = row % phantom_.voxelsY;
    unplaced.first = static_cast<std::size_t>(rows_[row].first);
    unplaced.last = static_cast<std::size_t>(rows_[row].last);
    unplaced.materialIndices = std::move(indices);
    phantom_.unplacedRows.push_back(std::move(unplaced));
    if (firstUnplacedLine_ == 0) {
      firstUnplacedLine_ = line_;
    }
  }

  void WarnAboutUnplacedRows() const
  {
    if (phantom_.unplacedRows.empty()) {
      return;
    }
    std::size_t voxels = 0;
    for (const DicomUnplacedRow& row : phantom_.unplacedRows) {
      voxels += row.materialIndices.size();
    }
    const DicomUnplacedRow& first = phantom_.unplacedRows.front();
    std::ostringstream message;
    message << phantom_.unplacedRows.size() << " rows (the first: row " << first.row << " of slice "
            << first.layer << ", its values on line " << firstUnplacedLine_
            << ") list fewer inside voxels than their range holds, as a solid that is not "
               "convex along X gives: the file doesn't say which voxels of the range they are, "
               "so their "
            << voxels << " voxels are counted but not placed (the grid shows those rows outside)";
    parser_.Warn("Sub-phantom rows not placed", message.str());
  }

  DicomPhantomParser& parser_;
  SubPhantomLines& lines_;
  DicomVoxelPhantom& phantom_;
  DicomVoxelVisitor* visitor_;
  std::vector<std::uint32_t> read_;
  // The number of the line last taken.
  std::size_t line_;
  std::vector<RowRange> rows_;
  // The number of values of each row with inside voxels, from its index line.
  std::vector<std::size_t> valueCounts_;
  std::size_t unplacedDensityRows_ = 0;
  std::size_t firstUnplacedLine_ = 0;
};
}  // namespace

bool IsSubPhantomBody(WordCursor cursor, std::size_t voxelsX, bool namedAsSubPhantom)
{
  if (namedAsSubPhantom) {
    return true;
  }
  if (!IsBlank(cursor.RestOfLine())) {
    return false;
  }
  std::string_view line;
  return cursor.NextLine(line) && CountWords(line, 3) == 2 && voxelsX != 2;
}

bool ReadSubPhantomBody(DicomPhantomParser& parser, DicomVoxelPhantom& phantom)
{
  CursorLines lines(parser.Cursor());
  return SubPhantomBody(parser, lines, phantom, nullptr).Read();
}

bool VisitSubPhantomBody(DicomPhantomParser& parser, SubPhantomLines& lines,
                         DicomVoxelPhantom& phantom, DicomVoxelVisitor& visitor)
{
  return SubPhantomBody(parser, lines, phantom, &visitor).Read();
}
