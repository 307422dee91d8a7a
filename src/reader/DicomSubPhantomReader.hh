// The body of a sub-phantom file ("phantom.tvoxp", docs/file-formats.md)
// read into a phantom's grid, after its head: one "first last" line per
// voxel row, then per row with inside voxels a line of their material
// indices and later a line of their densities. The voxels the file does not
// hold get DicomVoxelPhantom::kOutsideSolid and density 0. Its voxels can be
// visited without the grid, the file read as two streams of lines side by
// side.
//
// A row range that the grid can't hold (first after last, last past the
// row, one of the two -1 alone), a row whose value line holds a count of
// values that its range can't give (more than last - first + 1, or fewer
// than its two ends), a density line whose count differs from its index
// line and an index of kOutsideSolid or more refuse the file. A row listing
// fewer values than its range (a concave solid) is kept in unplacedRows,
// with one JustWarning report for the file.
#ifndef DicomSubPhantomReader_h
#define DicomSubPhantomReader_h 1

#include <cstddef>
#include <memory>
#include <string_view>

#include "DicomVoxelPhantom.hh"
#include "reader/DicomPhantomParser.hh"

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
  virtual void WarnAboutTrailingData(DicomPhantomParser& parser, const char* lastValue,
                                     std::size_t line) = 0;
};

// Whether the text after a head (the cursor just past it) is a sub-phantom's
// body: always for a file named as one; otherwise when its first line holds
// exactly two words, where a text phantom's holds a row of voxelsX indices
// (voxelsX = 2 can't tell: a text phantom).
bool IsSubPhantomBody(WordCursor cursor, std::size_t voxelsX, bool namedAsSubPhantom);

// Reads the body into the phantom whose head the parser has read; what the
// file holds wrongly is reported through the parser (false).
bool ReadSubPhantomBody(DicomPhantomParser& parser, DicomVoxelPhantom& phantom);

// Reads the body from `lines` (which begin where the parser's cursor stands)
// into the phantom's unplaced rows, holding no grid: the inside voxels go to
// `visitor`, those of placed rows row by row, then those of unplaced rows;
// the reports are ReadSubPhantomBody's.
bool VisitSubPhantomBody(DicomPhantomParser& parser, SubPhantomLines& lines,
                         DicomVoxelPhantom& phantom, DicomVoxelVisitor& visitor);

#endif
