// The element framing of a DICOM file: tags, VRs, lengths, and the skipping
// of sequences and items.
//
// Reading rules. Every element starts with its tag (group, element); in
// explicit VR a two-letter VR follows, then a 16-bit length, or, for the
// long-form VRs (OB, OW, OF, SQ, UT, UN, OD, OL, OV, SV, UC, UR, UV), two
// reserved bytes and a 32-bit length; in implicit VR a 32-bit length follows
// the tag. The file meta information (group 0x0002) is explicit VR
// little-endian whatever the data set uses, and items and delimiters (group
// 0xFFFE) carry a 32-bit length and no VR in every encoding.
//
// Sequences are skipped, never read: one routine (SkipNested) walks the
// three kinds of nested content. A sequence of defined length holds items up
// to its end; a sequence of undefined length holds items up to a Sequence
// Delimitation; an item of undefined length holds elements, framed as the
// data set's, up to an Item Delimitation, and sequences among them are
// skipped one level deeper. The content of a UN element of undefined length
// is implicit VR little-endian. Nesting deeper than kMaxNestingDepth levels
// is refused, so a hostile file can't exhaust the stack.
//
// A sequence whose content matters (the functional groups of an Enhanced
// image) is read instead: ReadSequence walks the same framing and hands
// every element value inside it, at any depth, to a callback with the index
// of the sequence's own item it lies in (nested sequences keep the index of
// their enclosing item). The nesting limit and the framing checks are those
// of skipping. In implicit VR a sequence is known by its tag only: the
// functional groups' own sequences are read as sequences there.
//
// A failure leaves its kind in GetFailure(): the end of the file, nesting
// too deep, or framing that can't be walked on (an item that is not an
// item, one that runs past its sequence's end).
#ifndef DicomElementReader_h
#define DicomElementReader_h 1

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "globals.hh"
#include "io/DicomInputFile.hh"

namespace DicomTags
{
constexpr unsigned int kTransferSyntax = 0x00020010;
constexpr unsigned int kImageType = 0x00080008;
constexpr unsigned int kSOPClassUID = 0x00080016;
constexpr unsigned int kSOPInstanceUID = 0x00080018;
constexpr unsigned int kModality = 0x00080060;
constexpr unsigned int kSeriesDescription = 0x0008103E;
constexpr unsigned int kSliceThickness = 0x00180050;
constexpr unsigned int kSpacingBetweenSlices = 0x00180088;
constexpr unsigned int kGantryTilt = 0x00181120;
constexpr unsigned int kSliceLocationVector = 0x00182005;
constexpr unsigned int kStudyInstanceUID = 0x0020000D;
constexpr unsigned int kSeriesInstanceUID = 0x0020000E;
constexpr unsigned int kImagePosition = 0x00200032;
constexpr unsigned int kImageOrientation = 0x00200037;
constexpr unsigned int kFrameOfReferenceUID = 0x00200052;
constexpr unsigned int kSliceLocation = 0x00201041;
constexpr unsigned int kSamplesPerPixel = 0x00280002;
constexpr unsigned int kPhotometricInterpretation = 0x00280004;
constexpr unsigned int kNumberOfFrames = 0x00280008;
constexpr unsigned int kFrameIncrementPointer = 0x00280009;
constexpr unsigned int kRows = 0x00280010;
constexpr unsigned int kColumns = 0x00280011;
constexpr unsigned int kPixelSpacing = 0x00280030;
constexpr unsigned int kBitsAllocated = 0x00280100;
constexpr unsigned int kBitsStored = 0x00280101;
constexpr unsigned int kHighBit = 0x00280102;
constexpr unsigned int kPixelRepresentation = 0x00280103;
constexpr unsigned int kPixelPaddingValue = 0x00280120;
constexpr unsigned int kPixelPaddingRangeLimit = 0x00280121;
constexpr unsigned int kRescaleIntercept = 0x00281052;
constexpr unsigned int kRescaleSlope = 0x00281053;
constexpr unsigned int kPlanePositionSequence = 0x00209113;
constexpr unsigned int kPlaneOrientationSequence = 0x00209116;
constexpr unsigned int kPixelMeasuresSequence = 0x00289110;
constexpr unsigned int kPixelValueTransformationSequence = 0x00289145;
constexpr unsigned int kGridFrameOffsetVector = 0x3004000C;
constexpr unsigned int kSharedFunctionalGroups = 0x52009229;
constexpr unsigned int kPerFrameFunctionalGroups = 0x52009230;
constexpr unsigned int kPixelData = 0x7FE00010;
constexpr unsigned int kItem = 0xFFFEE000;
constexpr unsigned int kItemDelimitation = 0xFFFEE00D;
constexpr unsigned int kSequenceDelimitation = 0xFFFEE0DD;
constexpr std::uint32_t kUndefinedLength = 0xFFFFFFFFu;

// A tag as reports name it: "(GGGG,EEEE)", in capital hexadecimal digits.
G4String Text(unsigned int tag);
}  // namespace DicomTags

class DicomElementReader
{
 public:
  static constexpr G4int kMaxNestingDepth = 64;

  struct Framing
  {
    G4bool implicit;
    G4bool little;
  };
  struct ElementHeader
  {
    unsigned int tag;
    char vr[2];
    G4bool explicitVR;
    std::uint32_t length;
  };
  enum class Failure
  {
    None,
    EndOfFile,
    TooDeep,
    BrokenFraming
  };
  enum class Nested
  {
    DefinedSequence,
    UndefinedSequence,
    UndefinedItem
  };

  explicit DicomElementReader(DicomInputFile& file) : input(file) {}

  // Tag, VR and length of the next element.
  G4bool ReadHeader(Framing framing, ElementHeader& header);
  // Skips the element's value when it is nested content (a sequence, an
  // item, an element of undefined length); skipped tells whether it was.
  G4bool SkipIfNested(Framing framing, const ElementHeader& header, G4int depth, G4bool& skipped);
  // Reads a value into the buffer; a value too long for it is kept cut,
  // and the kept text always ends with a zero byte.
  G4bool ReadValue(const ElementHeader& header, std::vector<char>& value);
  // Skips nested content of the given kind (length: of a defined-length
  // sequence) at nesting level depth.
  G4bool SkipNested(Nested kind, std::uint32_t length, Framing framing, G4int depth);

  // Encapsulated Pixel Data, from the first byte after its header: the Basic
  // Offset Table item (skipped), then fragment items, whose bytes are
  // appended to `stream` in their order, up to the Sequence Delimitation.
  // Every item has a defined length that the file holds.
  G4bool ReadFragments(Framing framing, std::vector<char>& stream);
  // Where the fragments lie, for an image of several frames: the Basic
  // Offset Table's bytes, and for each fragment the offset of its item tag
  // from the first fragment's (what the table counts in) and where its
  // bytes start in the stream.
  struct FragmentLayout
  {
    std::vector<char> offsetTable;
    std::vector<std::uint64_t> itemOffsets;
    std::vector<std::size_t> starts;
  };
  G4bool ReadFragments(Framing framing, std::vector<char>& stream, FragmentLayout& layout);

  // Reads the content of the sequence whose header was just read.
  using TakeValue = std::function<void(std::size_t item, unsigned int tag, const char* value)>;
  G4bool ReadSequence(Framing framing, const ElementHeader& header, G4int depth,
                      std::vector<char>& value, const TakeValue& take);

  Failure GetFailure() const { return failure; }
  std::int64_t Position() const { return input.Position(); }

 private:
  G4bool ReadBytes(void* target, std::size_t count);
  G4bool SkipBytes(std::uint64_t count);
  G4bool AppendBytes(std::vector<char>& target, std::uint32_t count);
  G4bool ReadItemHeader(Framing framing, unsigned int& tag, std::uint32_t& length);
  G4bool SkipElement(Framing framing, const ElementHeader& header, G4int depth);
  G4bool Fail(Failure kind);
  // One sequence's items (item: the index given to their values; unset:
  // each item's own index) and one item's elements.
  struct Reading
  {
    Framing framing;
    std::vector<char>& value;
    const TakeValue& take;
  };
  G4bool ReadItems(const Reading& reading, std::uint32_t length, G4int depth,
                   const std::size_t* item);
  G4bool ReadItemElements(const Reading& reading, std::uint32_t length, G4int depth,
                          std::size_t item);

  DicomInputFile& input;
  Failure failure = Failure::None;
};

#endif
