/*
 * Turns a DICOM data set into a tree that holds only the values and sequence items the schema
 * names. Read looks for the "DICM" mark, picks the starting framing and hands the input to a
 * TreeReader, which walks the top-level elements and descends by ReadElement, ReadItems and
 * ReadItem calling one another. A deflated transfer syntax ends that first pass, and a second
 * TreeReader goes on over the inflated bytes into the same Result. A failure sets the problem text
 * and travels up as false.
 */
#include "structures/DicomItemTree.hh"

#include <cstring>
#include <sstream>

#include "DicomByteOrder.hh"
#include "dicom/DicomElementReader.hh"
#include "dicom/codec/DicomInflatedDataSet.hh"
#include "io/DicomInputFile.hh"

namespace
{
using Framing = DicomElementReader::Framing;
using Header = DicomElementReader::ElementHeader;

// This UID is a prefix of the two below it, so FramingOf has to compare it whole.
const char* const kImplicitLittleSyntax = "1.2.840.10008.1.2";
const char* const kBigEndianSyntax = "1.2.840.10008.1.2.2";
const char* const kDeflatedSyntax = "1.2.840.10008.1.2.1.99";
constexpr unsigned int kMetaGroupLength = 0x00020000;
// Stands for the top level as a parent in the schema's map of sequences.
constexpr unsigned int kDataSet = 0;

// A UI value without the zero byte or blank that pads it to an even length.
std::string Unpadded(std::string text)
{
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

class TreeReader
{
 public:
  TreeReader(DicomInputFile& file, const DicomItemTree::Schema& schema, const std::string& name,
             DicomItemTree::Result& result)
      : input(file), reader(file), schema(schema), fileName(name), result(result)
  {
  }

  // The elements of the data set up to its end. False at a failure, with
  // the problem set; true also when the data set continues deflated, with
  // `deflatedFrom` set to where the deflate stream starts.
  bool ReadDataSet(Framing& framing, std::int64_t& deflatedFrom)
  {
    // Stays -1 until Group Length is read, so a deflated data set without one fails the test
    // against the position below.
    std::int64_t metaEnd = -1;
    while (!AtEnd()) {
      Header header{};
      if (!reader.ReadHeader(framing, header)) {
        return Failed();
      }
      if (!ReadElement(framing, header, kDataSet, result.root, 1)) {
        return false;
      }
      if (header.tag == kMetaGroupLength) {
        // Group Length counts the bytes after its own value. With the mark, its value ends at byte
        // 132 + 8 + 4 = 144, so a length of 200 puts the end of the meta information at 344.
        const std::string* length = result.root.Value(kMetaGroupLength);
        if (length != nullptr && length->size() >= 4) {
          metaEnd = input.Position() + DicomByteOrder::Decode<std::uint32_t>(length->data(), true);
        }
      }
      if (header.tag == DicomTags::kTransferSyntax) {
        // Absent when the element was framed as a sequence and skipped.
        const std::string* syntax = result.root.Value(DicomTags::kTransferSyntax);
        result.transferSyntaxUID = syntax != nullptr ? Unpadded(*syntax) : std::string();
        if (result.transferSyntaxUID == kDeflatedSyntax) {
          deflatedFrom = metaEnd;
          // Further meta elements may follow this one, so the end may lie ahead of the position
          // but not behind it; Read skips the gap.
          return metaEnd >= input.Position() || Problem(
                                                    "its deflated data set has no Group "
                                                    "Length (0002,0000) that says where it "
                                                    "starts");
        }
        framing = FramingOf(result.transferSyntaxUID);
      }
    }
    return true;
  }

  // Returns false in every case, so that callers can write "condition || Problem(...)" and pass
  // the failure straight up.
  bool Problem(const std::string& what)
  {
    result.problem = fileName + ": " + what;
    return false;
  }

 private:
  // The pair is implicit VR, then little-endian. A UID that is neither of the two tested, such as
  // a compressed syntax, gives explicit VR little-endian.
  static Framing FramingOf(const std::string& uid)
  {
    if (uid == kImplicitLittleSyntax) {
      return {true, true};
    }
    return {false, uid.compare(0, std::strlen(kBigEndianSyntax), kBigEndianSyntax) != 0};
  }

  bool AtEnd() const { return input.Size() >= 0 && input.Position() >= input.Size(); }

  // Call it straight after the reader or input call that failed: it words the reader's last
  // failure and the position reached.
  bool Failed()
  {
    std::ostringstream what;
    switch (reader.GetFailure()) {
      case DicomElementReader::Failure::TooDeep:
        what << "sequences nested more than " << DicomElementReader::kMaxNestingDepth
             << " levels deep (at byte " << input.Position() << ")";
        break;
      case DicomElementReader::Failure::BrokenFraming:
        what << "a sequence holds other than whole items (at byte " << input.Position()
             << "), so its data elements can't be framed";
        break;
      default:
        what << "it ends inside a data element (after byte " << input.Position() << ")";
        break;
    }
    return Problem(what.str());
  }

  // The same tag can be expected under one parent and not under another. An expected tag with an
  // explicit VR other than SQ goes the way of an ordinary element.
  bool IsSequence(const Header& header, unsigned int parent) const
  {
    const auto expected = schema.sequences.find(parent);
    if (expected == schema.sequences.end() || expected->second.count(header.tag) == 0) {
      return false;
    }
    // Implicit VR names no VR: the schema's tag says it is a sequence.
    return !header.explicitVR || (header.vr[0] == 'S' && header.vr[1] == 'Q');
  }

  // One element inside `node`, which lies in sequence `parent` (kDataSet
  // for the data set itself), at nesting level `depth`.
  bool ReadElement(Framing framing, const Header& header, unsigned int parent, DicomItemNode& node,
                   int depth)
  {
    if (IsSequence(header, parent)) {
      // The lookup creates the entry, so an empty sequence is present with no items, and a
      // sequence repeated in one node appends to the items already there.
      return ReadItems(framing, header, node.sequences[header.tag], depth + 1);
    }
    bool skipped = false;
    if (!reader.SkipIfNested(framing, header, depth, skipped)) {
      return Failed();
    }
    if (skipped) {
      return true;
    }
    // Tested before anything is skipped or allocated, since the length comes from the file and
    // sizes the buffer below.
    if (!input.Fits(header.length)) {
      std::ostringstream what;
      what << "its element " << DicomTags::Text(header.tag) << " of " << header.length
           << " bytes runs past the end of the file (at byte " << input.Position() << ")";
      return Problem(what.str());
    }
    if (schema.values.count(header.tag) == 0) {
      return input.Skip(header.length) || Failed();
    }
    // Counted over all levels and before the buffer exists: with a limit of 100, a value of 41
    // bytes after 60 kept ones makes 101 and is refused.
    keptBytes += header.length;
    if (keptBytes > schema.largestKeptBytes) {
      std::ostringstream what;
      what << "its values take more than " << schema.largestKeptBytes << " bytes";
      return Problem(what.str());
    }
    std::vector<char> value(static_cast<std::size_t>(header.length) + 1);
    if (!reader.ReadValue(header, value)) {
      return Failed();
    }
    // The buffer's extra byte is left out of the kept string. A tag repeated in one node keeps its
    // last value.
    node.values[header.tag].assign(value.data(), header.length);
    return true;
  }

  // The items of a sequence whose header was just read.
  bool ReadItems(Framing framing, const Header& sequence, std::vector<DicomItemNode>& items,
                 int depth)
  {
    // A schema may name a sequence inside itself, so the nesting then follows the file and this
    // bounds the recursion.
    if (depth > DicomElementReader::kMaxNestingDepth) {
      return Problem("sequences nested too deeply");
    }
    const bool defined = sequence.length != DicomTags::kUndefinedLength;
    if (defined && !input.Fits(sequence.length)) {
      return Problem(SequenceText(sequence) + " runs past the end of the file");
    }
    // Meaningful only for a defined length; an undefined one ends at its delimiter instead.
    const std::int64_t end = input.Position() + (defined ? sequence.length : 0);
    for (;;) {
      if (defined && input.Position() >= end) {
        return input.Position() == end ||
               Problem(SequenceText(sequence) + " holds other than whole items");
      }
      Header item{};
      if (!reader.ReadHeader(framing, item)) {
        return Failed();
      }
      if (!defined && item.tag == DicomTags::kSequenceDelimitation) {
        return true;
      }
      if (item.tag != DicomTags::kItem) {
        return Problem(SequenceText(sequence) + " holds other than items");
      }
      items.emplace_back();
      if (!ReadItem(framing, sequence.tag, item.length, items.back(), depth)) {
        return false;
      }
      // An item's own length can overrun its sequence: with the end at 1050, an item header at
      // 1040 and a length of 10 stop at 1058.
      if (defined && input.Position() > end) {
        return Problem(SequenceText(sequence) + " holds an item that runs past its end");
      }
    }
  }

  bool ReadItem(Framing framing, unsigned int sequence, std::uint32_t length, DicomItemNode& item,
                int depth)
  {
    const bool defined = length != DicomTags::kUndefinedLength;
    if (defined && !input.Fits(length)) {
      return Problem("an item of " + DicomTags::Text(sequence) + " runs past the end of the file");
    }
    const std::int64_t end = input.Position() + (defined ? length : 0);
    for (;;) {
      if (defined && input.Position() >= end) {
        // Elements must end exactly on the item's end: with the end at 200, one of 12 bytes
        // starting at 190 stops at 202 and is refused.
        return input.Position() == end || Problem("an item of " + DicomTags::Text(sequence) +
                                                  " holds other than whole "
                                                  "elements");
      }
      Header header{};
      if (!reader.ReadHeader(framing, header)) {
        return Failed();
      }
      if (!defined && header.tag == DicomTags::kItemDelimitation) {
        return true;
      }
      // The sequence's tag goes down as the parent, which selects what the schema expects here.
      // The depth was already raised on entering the sequence.
      if (!ReadElement(framing, header, sequence, item, depth)) {
        return false;
      }
    }
  }

  static std::string SequenceText(const Header& sequence)
  {
    return "the sequence " + DicomTags::Text(sequence.tag);
  }

  DicomInputFile& input;
  DicomElementReader reader;
  const DicomItemTree::Schema& schema;
  const std::string& fileName;
  DicomItemTree::Result& result;
  std::size_t keptBytes = 0;
};
}  // namespace

const std::string* DicomItemNode::Value(unsigned int tag) const
{
  const auto found = values.find(tag);
  return found == values.end() ? nullptr : &found->second;
}

const std::vector<DicomItemNode>& DicomItemNode::Items(unsigned int tag) const
{
  // One shared empty list, so that an absent sequence can still be returned by reference.
  static const std::vector<DicomItemNode> none;
  const auto found = sequences.find(tag);
  return found == sequences.end() ? none : found->second;
}

namespace DicomItemTree
{
Result Read(std::FILE* file, const Schema& asked, const std::string& fileName)
{
  // The framing of the data set follows from these two, whatever is asked.
  Schema schema = asked;
  schema.values.insert({kMetaGroupLength, DicomTags::kTransferSyntax});
  Result result;
  DicomInputFile input(file);
  char preamble[132];
  // A file shorter than 132 bytes also counts as unmarked, and is then read from its start as a
  // bare data set.
  const bool marked =
      input.Read(preamble, sizeof preamble) && std::memcmp(preamble + 128, "DICM", 4) == 0;
  Framing framing{false, true};
  if (!marked) {
    if (!input.Rewind()) {
      result.problem = fileName + ": it can't be read again from its first byte";
      return result;
    }
    framing.implicit = true;
  }
  std::int64_t deflatedFrom = -1;
  {
    TreeReader reader(input, schema, fileName, result);
    // A negative start means the data set was read to its end without a deflated part, so the
    // result is complete.
    if (!reader.ReadDataSet(framing, deflatedFrom) || deflatedFrom < 0) {
      return result;
    }
    // The difference can't be negative, as ReadDataSet has checked it; the unsigned cast relies on
    // that.
    if (!input.Skip(static_cast<std::uint64_t>(deflatedFrom - input.Position()))) {
      reader.Problem("it ends inside its file meta information");
      return result;
    }
  }
  std::string why;
  const std::shared_ptr<DicomInflatedDataSet> inflated = DicomInflatedDataSet::Inflate(file, why);
  if (!inflated) {
    result.problem = fileName + ": its deflated data set can't be inflated (" + why + ")";
    return result;
  }
  DicomInputFile inflatedInput(inflated->File());
  TreeReader reader(inflatedInput, schema, fileName, result);
  Framing explicitLittle{false, true};
  std::int64_t again = -1;
  // The return value isn't needed, because a failure is already in the result's problem.
  reader.ReadDataSet(explicitLittle, again);
  return result;
}
}  // namespace DicomItemTree
