// The body of a sub-phantom file ("phantom.tvoxp", docs/file-formats.md)
// read into a TextPhantom grid, after its head: one "first last" line per
// voxel row, then per row with inside voxels a line of their material
// indices and later a line of their densities. Its figures can be taken
// without the grid, the file read as two streams of lines side by side.
#ifndef SUBPHANTOMREADER_HH
#define SUBPHANTOMREADER_HH

#include <cstddef>
#include <memory>
#include <string_view>

#include "PhantomParser.hh"
#include "PhantomStatistics.hh"
#include "TextPhantom.hh"

// The lines of a sub-phantom's body, read one after another from the head's
// last line on.
class SubPhantomLines
{
 public:
  virtual ~SubPhantomLines() = default;
  // Moves past the end of the current line and takes the whole next line;
  // false when the file ends first (a last line end begins no line). The
  // line stays valid until the next call.
  virtual bool NextLine(std::string_view& line) = 0;
  // Another reader of the same lines, from the same place on.
  virtual std::unique_ptr<SubPhantomLines> Copy() const = 0;
  // Warns through the parser about words after the current line, whose
  // number is `line`.
  virtual void WarnAboutTrailingData(PhantomParser& parser, const char* lastValue,
                                     std::size_t line) = 0;
};

// Whether the text after a head (the cursor just past it) is a sub-phantom's
// body: always for a file named as one; otherwise when its first line holds
// exactly two words, where a text phantom's holds a row of voxelsX indices
// (voxelsX = 2 can't tell: a text phantom).
bool IsSubPhantomBody(WordCursor cursor, std::size_t voxelsX, bool namedAsSubPhantom);

// Reads the body into the phantom whose head the parser has read; what the
// file holds wrongly is reported through the parser (false).
bool ReadSubPhantomBody(PhantomParser& parser, TextPhantom& phantom);

// Reads the body from `lines` (which begin where the parser's cursor stands)
// into the phantom's unplaced rows and into `statistics`, holding no grid:
// the reports are ReadSubPhantomBody's, the figures ComputeStatistics's of
// the phantom it would read, added in the same order.
bool ReadSubPhantomFigures(PhantomParser& parser, SubPhantomLines& lines, TextPhantom& phantom,
                           PhantomStatistics& statistics);

#endif
