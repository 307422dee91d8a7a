// The parts of a DICOM data set that a reader of nested objects (an RT
// Structure Set) asks for, as a tree: the values of the tags it names, and
// the items of the sequences it names, each item a tree of its own.
//
// The file is framed by the converter's element reader: a preamble with
// "DICM" and file meta information, or a bare data set in implicit VR
// little-endian; the transfer syntax sets the data set's VR and byte order.
// The caller names which sequences are read at the top and, for each of
// those, which are read inside its items (`Schema`): every other sequence
// is skipped whole, with the element reader's nesting guard, and a named
// tag met where the schema does not expect it is skipped as well, so the
// tree is never deeper than the schema. Values of tags the caller does not
// keep are passed over without being held; kept values are read whole
// (their length checked against the file first). A data set may end
// anywhere between two elements; it may not end inside one.
#ifndef DicomItemTree_h
#define DicomItemTree_h 1

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct DicomItemNode
{
  std::map<unsigned int, std::string> values;  // a tag's value, its padding left on
  std::map<unsigned int, std::vector<DicomItemNode>> sequences;

  // The value of `tag`, or null.
  const std::string* Value(unsigned int tag) const;
  // The items of sequence `tag` (none when it is absent).
  const std::vector<DicomItemNode>& Items(unsigned int tag) const;
};

namespace DicomItemTree
{
struct Schema
{
  // Sequence tag → the sequences read inside its items; 0 is the data set.
  std::map<unsigned int, std::set<unsigned int>> sequences;
  // The values kept, at any level.
  std::set<unsigned int> values;
  // Kept values larger than this in all are refused (a bound on memory).
  std::size_t largestKeptBytes = std::size_t{1} << 30;
};

struct Result
{
  DicomItemNode root;
  std::string transferSyntaxUID;
  std::string problem;  // empty when the data set was read to its end
};

// Reads the open file from its first byte; `fileName` names it in problems.
Result Read(std::FILE* file, const Schema& schema, const std::string& fileName);
}  // namespace DicomItemTree

#endif
